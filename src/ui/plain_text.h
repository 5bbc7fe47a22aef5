// Text from outside the program (task names and ids, report cells, the account, file paths) is
// shown as it stands, never read as markup. Qt reads markup in a tooltip, and in a label left at
// Qt::AutoText, whenever the text's first line looks like it (Qt::mightBeRichText); QtCharts
// reads its titles and labels as HTML always; a window title drops "[*]" as its modified mark.
#pragma once

#include <QString>

#include <string>

class QLabel;

namespace zarvo {

// A name from the service as the widgets show it, alone or within other text: the rule of
// text/shown_name.h (no override or embedding of its own, isolated when right-to-left).
QString ShownName(const QString& name);
QString ShownName(const std::string& name);

// Sets `label` to show its texts as they stand, and hands it back.
QLabel* PlainLabel(QLabel* label);

// A tooltip showing `text` as it stands: `text` itself where Qt shows it as plain text anyway,
// else rich text of the same characters, spaces and line breaks.
QString PlainToolTip(const QString& text);

// For the titles and labels of a chart, which are HTML.
QString ChartText(const QString& text);

// A window title showing `text` as it stands.
QString PlainWindowTitle(const QString& text);

// A file name to suggest in a save dialog, made from `text`: a '/', a '"' (Qt's own file dialog
// splits names at quotes) or a control character stands as '_', so that the name stays one file
// in the folder suggested, the explicit bidirectional controls are left out, and it is cut to a
// length every file system takes (its characters kept whole).
QString FileNameFrom(const QString& text);

}  // namespace zarvo
