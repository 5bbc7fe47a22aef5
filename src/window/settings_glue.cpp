// The remembered account and the start-at-logon entry, wired to the dialog's controls.
#include "desktop/keyring.h"
#include "desktop/logon_start.h"
#include "settings/credential_store.h"
#include "ui/message_box.h"
#include "window/zarvo_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace zarvo {

namespace {

// How long the exit waits for the keyring to delete the remembered password.
constexpr int kKeyringExitWaitMs = 1500;

constexpr const char* kKeyringUnavailableMessage =
    QT_TRANSLATE_NOOP("MainWindow", "系统密钥环不可用，密码未保存");

bool UsesKeyring(const AppSettings& settings) {
    return settings.passwordStore == PasswordStore::Keyring;
}

KeyringEntry EntryFor(const AppSettings& settings, const std::string& userName) {
    return {.service = settings.apiBase, .userName = userName};
}

void SaveNameOnly(const std::string& userName) {
    if (!SaveAccountName(kCredentialFile, userName)) {
        std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
    }
}

}  // namespace

// With the keyring, user.ini keeps the user name only, and the password goes to the keyring.
void CZarvoDlg::SaveUserInfo() {
    if (UsesKeyring(settings())) {
        storeInKeyring(settings(), session().userName(), session().password());
        return;
    }
    if (!SaveAccount(kCredentialFile, session().userName(), session().password(),
                     settings().scrambleKey)) {
        std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
    }
}

// The file is never given the password, even while the keyring is still writing it; should the
// keyring fail, the password lives on in memory for this run only. A password the file holds
// already is moved instead: it stays there until the keyring has it.
void CZarvoDlg::storeInKeyring(const AppSettings& settings, const std::string& userName,
                               const std::string& password) {
    const StoredAccount stored = LoadAccount(kCredentialFile, settings.scrambleKey);
    if (!password.empty() && stored.userName == userName && stored.password == password) {
        moveToKeyring(settings, userName, password);
        return;
    }
    SaveNameOnly(userName);
    WriteKeyringPassword(EntryFor(settings, userName), password, this,
                         [this](KeyringOutcome outcome) {
                             if (outcome != KeyringOutcome::Done) {
                                 warnKeyringUnavailable();
                             }
                         });
}

// Until the keyring answers Done, user.ini keeps the password, so that a keyring that is missing
// or locked costs nothing: the next start finds it in the file and tries the move again. The file
// is rewritten only while it still holds this account and password (nothing else wrote it since).
void CZarvoDlg::moveToKeyring(const AppSettings& settings, const std::string& userName,
                              const std::string& password) {
    WriteKeyringPassword(
        EntryFor(settings, userName), password, this,
        [this, userName, password, key = settings.scrambleKey](KeyringOutcome outcome) {
            if (outcome != KeyringOutcome::Done) {
                warnKeyringUnavailable();
                return;
            }
            const StoredAccount stored = LoadAccount(kCredentialFile, key);
            if (stored.userName == userName && stored.password == password) {
                SaveNameOnly(userName);
            }
        });
}

void CZarvoDlg::warnKeyringUnavailable() {
    if (std::exchange(m_keyringWarned, true)) {
        return;
    }
    MessageBox::show(
        this, {.text = QCoreApplication::translate("MainWindow", kKeyringUnavailableMessage)});
}

void CZarvoDlg::LoadUserInfo() {
    const StoredAccount account = LoadAccount(kCredentialFile, settings().scrambleKey);
    session().setAccount(account.userName, account.password);
    m_chkRemember->setChecked(account.flag != 0);
    UpdateData(false);
}

void CZarvoDlg::LoadPasswordAsync(std::function<void(bool ready)> then) {
    if (!UsesKeyring(settings())) {
        then(true);
        return;
    }
    const StoredAccount account = LoadAccount(kCredentialFile, settings().scrambleKey);
    if (account.userName.empty()) {
        then(false);
        return;
    }
    if (!account.password.empty()) {
        // Written to the file before the keyring was chosen: it moves there now.
        moveToKeyring(settings(), account.userName, account.password);
        then(true);
        return;
    }
    ReadKeyringPassword(
        EntryFor(settings(), account.userName), this,
        [this, userName = account.userName, then = std::move(then)](const KeyringRead& read) {
            // What the user typed meanwhile stands.
            const bool untouched = m_editUserName->text().toStdString() == userName &&
                                   m_editPassword->text().isEmpty();
            if (read.outcome == KeyringOutcome::Done && untouched) {
                session().setPassword(read.password);
                m_editPassword->setText(QString::fromStdString(read.password));
            }
            then(read.outcome == KeyringOutcome::Done && untouched);
        });
}

// The exit waits for the keyring's deletion a moment only: one that does not answer by then
// (or fails) is kept in user.ini, and the next start deletes it.
void CZarvoDlg::ForgetUserInfo(std::function<void()> then) {
    std::string userName = LoadStoredUserName(kCredentialFile);
    const std::optional<ForgottenEntry> earlier = LoadForgottenEntry(kCredentialFile);
    std::error_code ignored;
    std::filesystem::remove(kCredentialFile, ignored);
    if (earlier) {
        SaveForgottenEntry(kCredentialFile, *earlier);  // still to be deleted
    }
    if (userName.empty()) {
        userName = session().userName();
    }
    if (!UsesKeyring(settings()) || userName.empty()) {
        then();
        return;
    }
    const KeyringEntry entry = EntryFor(settings(), userName);
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto finish = [pending] {
        if (*pending) {
            std::exchange(*pending, nullptr)();
        }
    };
    const auto keepForLater = [entry](const char* why) {
        std::fprintf(stderr,
                     "desktop keyring: the password of %s at %s is not deleted (%s); the next "
                     "start deletes it\n",
                     entry.userName.c_str(), entry.service.c_str(), why);
        if (!SaveForgottenEntry(kCredentialFile,
                                {.service = entry.service, .userName = entry.userName})) {
            std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
        }
    };
    DeleteKeyringPassword(entry, this, [pending, finish, keepForLater](KeyringOutcome outcome) {
        if (!*pending) {
            return;  // the exit went on without it
        }
        if (outcome == KeyringOutcome::Unavailable) {
            keepForLater("the keyring is unavailable");
        }
        finish();
    });
    QTimer::singleShot(kKeyringExitWaitMs, this, [pending, finish, keepForLater] {
        if (*pending) {
            keepForLater("the keyring did not answer in time");
            finish();
        }
    });
}

// What an earlier exit could not delete from the keyring goes now, unless it is the account
// remembered since.
void CZarvoDlg::DeleteForgottenEntry() {
    const std::optional<ForgottenEntry> forgotten = LoadForgottenEntry(kCredentialFile);
    if (!forgotten) {
        return;
    }
    const StoredAccount remembered = LoadAccount(kCredentialFile, settings().scrambleKey);
    if (UsesKeyring(settings()) && remembered.userName == forgotten->userName &&
        TrimApiBase(settings().apiBase) == TrimApiBase(forgotten->service)) {
        ClearForgottenEntry(kCredentialFile);
        return;
    }
    DeleteKeyringPassword({.service = forgotten->service, .userName = forgotten->userName}, this,
                          [forgotten = *forgotten](KeyringOutcome outcome) {
                              if (outcome == KeyringOutcome::Unavailable) {
                                  return;  // the next start tries again
                              }
                              if (LoadForgottenEntry(kCredentialFile) == forgotten &&
                                  !ClearForgottenEntry(kCredentialFile)) {
                                  std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
                              }
                          });
}

void CZarvoDlg::OnBnClickedRemember(bool checked) {
    if (!UsesKeyring(settings())) {
        return;  // the file goes at the exit, as it always did
    }
    if (!checked) {
        const std::string userName = LoadStoredUserName(kCredentialFile);
        if (!userName.empty()) {
            DeleteKeyringPassword(EntryFor(settings(), userName), this, [](KeyringOutcome) {});
        }
    } else if (session().isMonitoring() && session().phase() != SessionPhase::Starting &&
               !session().password().empty()) {
        SaveUserInfo();  // the account in use was remembered before the box was cleared
    }
}

void CZarvoDlg::SwitchPasswordStore(const AppSettings& from, const AppSettings& to) {
    if (UsesKeyring(from) == UsesKeyring(to)) {
        return;
    }
    const StoredAccount account = LoadAccount(kCredentialFile, from.scrambleKey);
    if (account.userName.empty()) {
        return;
    }
    if (UsesKeyring(to)) {
        if (!account.password.empty()) {
            moveToKeyring(to, account.userName, account.password);
        }
        return;
    }
    // To the file: the entry is deleted only once the file holds the password.
    const KeyringEntry entry = EntryFor(from, account.userName);
    ReadKeyringPassword(entry, this, [this, entry, key = to.scrambleKey](const KeyringRead& read) {
        if (read.outcome == KeyringOutcome::Unavailable) {
            warnKeyringUnavailable();
        }
        if (read.outcome != KeyringOutcome::Done) {
            return;
        }
        if (!SaveAccount(kCredentialFile, entry.userName, read.password, key)) {
            std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
            return;
        }
        DeleteKeyringPassword(entry, this, [](KeyringOutcome) {});
    });
}

void CZarvoDlg::OnBnClickedAutoRun() {
    MessageBox::show(
        this, {.text = RegisterAtLogon()
                           ? QCoreApplication::translate("SettingsDialog", "开机自动启动设置成功")
                           : QCoreApplication::translate("SettingsDialog",
                                                         "添加失败，可能是权限问题！")});
}

}  // namespace zarvo
