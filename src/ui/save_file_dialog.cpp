#include "ui/save_file_dialog.h"

#include "session/modal_guard.h"

#include <QFileDialog>

namespace zarvo {

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, const QString& suffix) {
    QString path = RunModal(
        [&] { return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter); });
    if (!path.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    return path;
}

}  // namespace zarvo
