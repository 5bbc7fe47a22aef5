/*
 * Picks colours by comparing lightness, 0 to 255, within the palette each call is handed, and
 * keeps nothing, so a palette that changes later needs the calls repeated.
 */
#include "ui/theme.h"

#include <QLabel>

namespace zarvo {

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < palette.color(QPalette::Text).lightness();
}

QColor ErrorTextColor(const QPalette& palette) {
    // Measured against Window, not Base, since a label's text lies on the window background; 127
    // still counts as dark.
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xEF, 0x9A, 0x9A)
                                                             : QColor(0xB7, 0x1C, 0x1C);
}

void ShowAsError(QLabel& label, bool bold) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ErrorTextColor(palette));
    label.setPalette(palette);
    if (bold) {
        QFont font = label.font();
        font.setBold(true);
        label.setFont(font);
    }
}

QPalette WhiteWhereLight(QPalette palette) {
    if (!IsDarkPalette(palette)) {
        palette.setColor(QPalette::Base, Qt::white);
    }
    return palette;
}

}  // namespace zarvo
