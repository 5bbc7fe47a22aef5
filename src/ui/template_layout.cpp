#include "ui/template_layout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace zarvo {

namespace {

// The width a control's text needs: the text, with the room the style puts around it; 0 for
// controls without a text of their own to fit.
int NeededWidth(const QWidget& widget) {
    const QStyle& style = *widget.style();
    const auto textWidth = [&widget](QString text) {
        return widget.fontMetrics().size(Qt::TextShowMnemonic, text).width();
    };
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->textFormat() == Qt::RichText || label->text().isEmpty()
                   ? 0
                   : label->sizeHint().width();
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) {
        return style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
               style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
               textWidth(box->text());
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        return textWidth(button->text()) +
               2 * (style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2 +
                    style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    }
    return 0;
}

bool OverlapVertically(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

TemplateLayout::TemplateLayout(QWidget& dialog, QSize templateSize)
    : QLayout(&dialog), m_templateSize(templateSize), m_minimum(templateSize) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetMinimumSize);
}

TemplateLayout::~TemplateLayout() = default;

void TemplateLayout::addControl(QWidget* widget, QRect place, unsigned growth) {
    addChildWidget(widget);
    m_controls.push_back({.item = std::make_unique<QWidgetItem>(widget),
                          .place = place,
                          .fitted = place,
                          .growth = growth});
    widget->setGeometry(place);
    invalidate();
}

void TemplateLayout::fitTexts() {
    // Controls from left to right: each moves right by as much as the controls left of it on
    // the same rows grew, and grows by what its text lacks. A group box grows with its contents.
    std::vector<Control*> order;
    for (Control& control : m_controls) {
        order.push_back(&control);
    }
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
        return a->place.x() < b->place.x();
    });
    const auto isFrame = [](const Control& control) {
        return qobject_cast<const QGroupBox*>(control.item->widget()) != nullptr;
    };
    for (Control* control : order) {
        int shift = 0;
        for (const Control* left : order) {
            if (left == control || isFrame(*left) || left->place.right() >= control->place.left() ||
                !OverlapVertically(left->place, control->place)) {
                continue;
            }
            shift = std::max(shift, left->fitted.right() - left->place.right());
        }
        const int needed = NeededWidth(*control->item->widget());
        control->fitted = control->place.translated(shift, 0);
        control->fitted.setWidth(std::max(control->place.width(), needed));
    }
    for (Control& frame : m_controls) {
        if (!isFrame(frame)) {
            continue;
        }
        int grown = 0;
        for (const Control& inside : m_controls) {
            if (&inside != &frame && frame.place.contains(inside.place)) {
                grown = std::max(grown, inside.fitted.right() - inside.place.right());
            }
        }
        frame.fitted.setWidth(frame.fitted.width() + grown);
    }
    int wider = 0;
    for (const Control& control : m_controls) {
        wider = std::max(wider, control.fitted.right() - control.place.right());
    }
    m_minimum = m_templateSize + QSize(wider, 0);
    invalidate();
}

QSize TemplateLayout::sizeHint() const {
    return m_minimum;
}

QSize TemplateLayout::minimumSize() const {
    return m_minimum;
}

void TemplateLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int dx = std::max(0, rect.width() - m_minimum.width());
    const int dy = std::max(0, rect.height() - m_minimum.height());
    for (const Control& control : m_controls) {
        QRect place = control.fitted.translated(rect.topLeft());
        if (control.growth & res::kFollowsRight) {
            place.translate(dx, 0);
        }
        if (control.growth & res::kFollowsBottom) {
            place.translate(0, dy);
        }
        if (control.growth & res::kWidens) {
            place.setWidth(place.width() + dx);
        }
        if (control.growth & res::kDeepens) {
            place.setHeight(place.height() + dy);
        }
        control.item->widget()->setGeometry(place);
    }
}

void TemplateLayout::addItem(QLayoutItem* item) {
    // Only controls with their places come in, through addControl; anything else is refused.
    const std::unique_ptr<QLayoutItem> refused(item);
}

QLayoutItem* TemplateLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_controls[static_cast<std::size_t>(index)].item.get()
                                         : nullptr;
}

QLayoutItem* TemplateLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const auto at = m_controls.begin() + index;
    QLayoutItem* item = at->item.release();
    m_controls.erase(at);
    return item;
}

int TemplateLayout::count() const {
    return static_cast<int>(m_controls.size());
}

}  // namespace zarvo
