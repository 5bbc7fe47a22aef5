// The file dialog that asks where to save something, opened through the modal guard.
#pragma once

#include <QString>

class QWidget;

namespace zarvo {

// Asks, through RunModal, for the name of a file to save, suggesting `suggestedPath`; a name
// given without `suffix` (".png") gets it. Empty when the user cancelled.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, const QString& suffix);

}  // namespace zarvo
