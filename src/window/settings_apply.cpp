// The settings dialog opened from the main window.
#include "session/modal_guard.h"
#include "sound/alert_sounds.h"
#include "ui/screen_fit.h"
#include "views/settings_dlg.h"
#include "window/account_monitor.h"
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
    dialog.setSoundPlayer(&m_sounds->player());
    connect(&dialog, &CSettingsDlg::settingsAccepted, this,
            [this, &dialog](const AppSettings& accepted) {
                applySettings(accepted, dialog.accountChanges());
            });
    PlaceNewWindow(dialog, this);
    RunModal([&dialog] { return dialog.exec(); });
}

// The passwords move to where the new settings keep them, those typed for further accounts are
// stored, and a further account no longer listed loses its folder and password; the session uses
// the rest from its next transfer on. The monitors follow the accepted list at once: an account
// added or enabled starts while monitoring runs, one removed or disabled stops.
void CZarvoDlg::applySettings(const AppSettings& accepted, const AccountChanges& changes) {
    const AppSettings before = settings();
    SwitchPasswordStore(before, accepted);
    ApplyAccountChanges(
        before, accepted, changes, this,
        [this, keyring = accepted.passwordStore == PasswordStore::Keyring](bool allStored) {
            if (!allStored && keyring) {
                warnKeyringUnavailable();
            }
        });
    typedAccount().applySettings(accepted);
    m_sounds->setSettings(accepted.sound, accepted.soundFile, accepted.repeatSoundMinutes);
    syncFurtherAccounts(accepted, changes);
}

}  // namespace zarvo
