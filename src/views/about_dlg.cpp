/*
 * Builds the dialog from its template and lets control 1 close it as accepted; where that control
 * is no push button, the cast gives null and nothing is connected.
 */
#include "views/about_dlg.h"

#include "res/dialog_templates.h"
#include "ui/dialog_builder.h"

#include <QPushButton>

namespace zarvo {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("zarvoAboutDialog"));
    BuildDialog(*this, res::AboutDialogTemplate());
    if (auto* ok = qobject_cast<QPushButton*>(ControlById(*this, 1))) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}

}  // namespace zarvo
