// Colours that follow the user's palette: light or dark, error texts, the tree's background.
#pragma once

#include <QColor>
#include <QPalette>

class QLabel;

namespace zarvo {

// Whether the palette is a dark one: its base (the background of lists and edits) is darker
// than its text.
bool IsDarkPalette(const QPalette& palette);

// A red that reads on the palette's window background: deep on a light one, pale on a dark one.
QColor ErrorTextColor(const QPalette& palette);

// Shows `label`'s text in the error colour of its palette (and bold where `bold`), through the
// palette rather than a style sheet, so that the label keeps the user's style.
void ShowAsError(QLabel& label, bool bold = false);

// The palette of a list whose background is white under a light palette (as the task tree always
// was) and the palette's own under a dark one, where white would hide its text.
QPalette WhiteWhereLight(QPalette palette);

}  // namespace zarvo
