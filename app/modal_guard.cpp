/*
 * Announces modal scopes through the one tracker's signals, and completes file names chosen in a
 * save dialog.
 */
#include "app/modal_guard.h"

#include <QFileDialog>

namespace zarvo {

ModalTracker& ModalTracker::instance() {
    static ModalTracker tracker;
    return tracker;
}

ModalTracker::Scope::Scope() {
    emit instance().opened();
}

ModalTracker::Scope::~Scope() {
    emit instance().closed();
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                        const QString& filter, const QString& suffix) {
    QString path = RunModal(
        [&] { return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter); });
    // With ".png", "a" becomes "a.png" while "a.PNG" stays; a cancelled, empty path must not turn
    // into a bare suffix.
    if (!path.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    return path;
}

}  // namespace zarvo
