// The remembered account and the start-at-logon entry, wired to the dialog's controls.
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "settings/autostart.h"
#include "settings/credential_store.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zarvo {

void CZarvoDlg::SaveUserInfo() {
    if (!SaveAccount(kCredentialFile, m_session.m_strUserName, m_session.m_strPassword,
                     settings().scrambleKey)) {
        std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
    }
}

// With the keyring in use the file normally yields just the name, and LoadPasswordAsync brings the
// password later.
void CZarvoDlg::LoadUserInfo() {
    const StoredAccount account = LoadAccount(kCredentialFile, settings().scrambleKey);
    m_session.m_strUserName = account.userName;
    m_session.m_strPassword = account.password;
    m_chkRemember->setChecked(account.flag != 0);
    UpdateData(false);
}

// Registers the running program itself, wherever it lies, so that the entry never names a
// program that does not exist, to start in the current working directory, where user.ini is.
void CZarvoDlg::OnBnClickedAutoRun() {
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    const bool registered =
        !error &&
        RegisterAutostart(QCoreApplication::applicationFilePath().toStdString(), workingDirectory);
    MessageBox::show(
        this,
        {registered ? QCoreApplication::translate("SettingsDialog", "开机自动启动设置成功")
                    : QCoreApplication::translate("SettingsDialog", "添加失败，可能是权限问题！"),
         QString(), MessageBox::Buttons::Ok, MessageBox::Icon::None, false});
}

}  // namespace zarvo
