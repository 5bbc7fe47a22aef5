/*
 * Turns a dialog template into Qt widgets. The template's font comes first, because the units that
 * scale every coordinate are measured from it. Each control is then created as a child of the
 * dialog, placed, and linked into the tab order in the template's sequence. A fixed dialog keeps
 * the computed size, while any other hands its controls to a TemplateLayout as well. Each widget
 * carries its template id as a dynamic property, by which ControlById finds it again.
 */
#include "ui/dialog_builder.h"

#include "ui/plain_text.h"
#include "ui/report_list.h"
#include "ui/template_layout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace zarvo {

using res::ControlKind;
using res::ControlTemplate;

DialogUnits::DialogUnits(const QFont& font) {
    // The average width of the Latin letters and the font's height make the base units.
    const QFontMetricsF metrics(font);
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = metrics.horizontalAdvance(kLetters) / kLetters.size();
    m_baseY = metrics.height();
}

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height: with a base of 7 by 16, x 8 gives 14 pixels and y 10 gives 20. Each value is rounded by
// itself, so a right or bottom edge can land a pixel away from a neighbour's rounded start.
QRect DialogUnits::toPixels(int x, int y, int width, int height) const {
    return {static_cast<int>(std::lround(x * m_baseX / 4)),
            static_cast<int>(std::lround(y * m_baseY / 8)),
            static_cast<int>(std::lround(width * m_baseX / 4)),
            static_cast<int>(std::lround(height * m_baseY / 8))};
}

QSize DialogUnits::toPixels(int width, int height) const {
    return toPixels(0, 0, width, height).size();
}

QFont TemplateFont(const res::DialogTemplate& layout) {
    QFont font;
    // Qt tries the families in order: the template's own wins where it is installed, and the
    // others stand in for it.
    font.setFamilies({QString::fromUtf8(layout.fontFamily), QStringLiteral("新宋体"),
                      QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Sans Serif")});
    font.setPointSize(layout.fontPointSize);
    font.setBold(layout.fontBold);
    return font;
}

namespace {

// The parent owns the widget returned. Edits, trees and lists ignore the text.
QWidget* CreateControl(const ControlTemplate& control, QWidget& parent) {
    const QString text = QCoreApplication::translate("DialogTemplates", control.text);
    switch (control.kind) {
        case ControlKind::Edit:
            return new QLineEdit(&parent);
        case ControlKind::PasswordEdit: {
            auto* edit = new QLineEdit(&parent);
            edit->setEchoMode(QLineEdit::Password);
            return edit;
        }
        case ControlKind::PushButton:
            return new QPushButton(text, &parent);
        case ControlKind::DefaultPushButton: {
            auto* button = new QPushButton(text, &parent);
            button->setDefault(true);
            return button;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, &parent);
        case ControlKind::StaticText:
            return PlainLabel(new QLabel(text, &parent));
        case ControlKind::StaticIcon: {
            auto* label = new QLabel(&parent);
            // Here the text names the image to load, so translating it would change the picture.
            label->setPixmap(QPixmap(text));
            label->setScaledContents(true);
            return label;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, &parent);
        case ControlKind::Link: {
            auto* link = new QLabel(text, &parent);
            link->setTextFormat(Qt::RichText);
            link->setTextInteractionFlags(Qt::TextBrowserInteraction);
            link->setOpenExternalLinks(true);
            link->setToolTip(QCoreApplication::translate("DialogBuilder", "欢迎反馈：%1")
                                 .arg(QString::fromUtf8(res::kFeedbackUrl)));
            return link;
        }
        case ControlKind::TreeView: {
            auto* tree = new QTreeWidget(&parent);
            tree->setHeaderHidden(true);
            tree->setRootIsDecorated(false);  // buttons and lines, but not at the root
            tree->setFrameShape(QFrame::NoFrame);
            tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
            // A stretched last section would fill the view; left at its content's width, a long
            // row brings up the horizontal scroll bar instead.
            tree->header()->setStretchLastSection(false);
            // Widths come from the first rows; measuring every row of a large account on each
            // layout costs more than it is worth.
            tree->header()->setResizeContentsPrecision(100);
            // Lets the view measure one row and use its height for all, which holds only while
            // every row is equally high.
            tree->setUniformRowHeights(true);
            return tree;
        }
        case ControlKind::ListView:
            return new ReportListView(&parent);
    }
    // BuildDialog uses the result without a check, so a new ControlKind needs its own case above.
    return nullptr;
}

}  // namespace

void BuildDialog(QWidget& dialog, const res::DialogTemplate& layout, DialogFrame frame) {
    const QFont font = TemplateFont(layout);
    dialog.setFont(font);
    dialog.setWindowTitle(QCoreApplication::translate("DialogTemplates", layout.caption));
    const DialogUnits units(font);
    const QSize size = units.toPixels(layout.width, layout.height);
    TemplateLayout* grows = nullptr;
    if (frame == DialogFrame::Fixed) {
        dialog.setFixedSize(size);
    } else {
        grows = new TemplateLayout(dialog, size);
    }

    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : layout.controls) {
        QWidget* widget = CreateControl(control, dialog);
        widget->setObjectName(QString::fromUtf8(control.objectName));
        widget->setProperty("controlId", control.id);
        const QRect place = units.toPixels(control.x, control.y, control.width, control.height);
        widget->setGeometry(place);
        if (grows) {
            grows->addControl(widget, place, control.growth);
        }
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();  // frames sit behind the controls they surround
        }
        if (control.tabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Links neighbours pairwise: stops A, B and C give A to B, then B to C. Controls in
            // between that are no tab stops are skipped.
            if (previousTabStop) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    if (grows) {
        // Runs after the loop, when the layout has been given every control, and before the
        // minimum size is read for the resize.
        grows->fitTexts();
        dialog.resize(grows->minimumSize());
        grows->activate();
    }
}

QWidget* ControlById(const QWidget& dialog, int id) {
    // Direct children are enough, as each control is created with the dialog itself as parent;
    // widgets inside a control are left out.
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A missing property also converts to 0, so without isValid a child that came from no
        // template would match id 0.
        if (child->property("controlId").toInt() == id && child->property("controlId").isValid()) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace zarvo
