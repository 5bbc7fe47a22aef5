// Turns the dialog layouts of res/ (src/res) into widgets.
#pragma once

#include "res/dialog_templates.h"

#include <QFont>
#include <QRect>

class QWidget;

namespace zarvo {

// Converts dialog units to pixels with the metrics of the dialog's font, so that a window keeps
// its layout's proportions whatever font the desktop substitutes.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect toPixels(int x, int y, int width, int height) const;
    QSize toPixels(int width, int height) const;

private:
    double m_baseX;
    double m_baseY;
};

// The dialog font of a layout, with fallbacks for desktops that lack the named face.
QFont TemplateFont(const res::DialogTemplate& layout);

// Whether a dialog keeps its template's size, or can grow from it.
enum class DialogFrame {
    Fixed,
    // The template's size is the minimum (more where a text needs it, see TemplateLayout); the
    // controls follow the growth as their templates say.
    Growing,
};

// Sets up `dialog` from `layout`: font, caption, size and one child widget per control, named by
// the control's objectName and carrying its number in the property "controlId", in tab order.
void BuildDialog(QWidget& dialog, const res::DialogTemplate& layout,
                 DialogFrame frame = DialogFrame::Fixed);

// The child of `dialog` built for control number `id`, or null.
QWidget* ControlById(const QWidget& dialog, int id);

}  // namespace zarvo
