// The settings dialog opened from the main window.
#include "session/modal_guard.h"
#include "views/settings_dlg.h"
#include "window/zarvo_dlg.h"

#include <QLineEdit>

namespace zarvo {

// The dialog is handed the settings in force and the account typed here, for its trial
// connection; it hands back the settings it accepted.
void CZarvoDlg::OnSettings() {
    CSettingsDlg dialog(settings(),
                        {.userName = m_editUserName->text().toStdString(),
                         .password = m_editPassword->text().toStdString()},
                        m_settingsFile.empty() ? DefaultAppSettingsFile() : m_settingsFile, this);
    connect(&dialog, &CSettingsDlg::settingsAccepted, this, &CZarvoDlg::applySettings);
    RunModal([&dialog] { return dialog.exec(); });
}

// The password moves to where the new settings keep it; the session uses the rest from its next
// transfer on.
void CZarvoDlg::applySettings(const AppSettings& accepted) {
    SwitchPasswordStore(settings(), accepted);
    m_session.applySettings(accepted);
}

}  // namespace zarvo
