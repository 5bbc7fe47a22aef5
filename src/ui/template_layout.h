// The layout of a dialog built from its template that can grow: the template's size is its
// minimum, and each control keeps its place or follows the right and bottom edges as the
// template says.
#pragma once

#include "res/dialog_templates.h"

#include <QLayout>
#include <QRect>

#include <memory>
#include <vector>

namespace zarvo {

class TemplateLayout : public QLayout {
public:
    // `templateSize` is the layout's size in pixels: the smallest the dialog can be while every
    // text fits the place the template gives it.
    TemplateLayout(QWidget& dialog, QSize templateSize);
    ~TemplateLayout() override;

    // `widget` at `place` (pixels), following the dialog's growth as `growth` says.
    void addControl(QWidget* widget, QRect place, unsigned growth);
    // Widens each text control whose text needs more room than its place (in another language,
    // say), moving the controls right of it along; the minimum grows by as much.
    void fitTexts();

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

private:
    struct Control {
        std::unique_ptr<QLayoutItem> item;
        QRect place;   // as the template gives it
        QRect fitted;  // after fitTexts
        unsigned growth;
    };
    std::vector<Control> m_controls;
    QSize m_templateSize;
    QSize m_minimum;
};

}  // namespace zarvo
