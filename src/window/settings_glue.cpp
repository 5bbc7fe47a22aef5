// The remembered account and the start-at-logon entry, wired to the dialog's controls.
#include "desktop/account_passwords.h"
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

// The typed account's password in the store `store`, under `settings`.
PasswordPlace PlaceIn(PasswordStore store, const AppSettings& settings,
                      const std::string& userName) {
    PasswordPlace place = TypedPasswordPlace(settings, userName);
    place.store = store;
    return place;
}

// The same account's place in user.ini.
PasswordPlace FileOf(PasswordPlace place) {
    place.store = PasswordStore::File;
    return place;
}

void SaveNameOnly(const std::string& userName) {
    if (!SaveAccountName(kCredentialFile, userName)) {
        std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
    }
}

}  // namespace

// With the keyring, user.ini keeps the user name only, and the password goes to the keyring.
void CZarvoDlg::SaveUserInfo() {
    const PasswordPlace place = TypedPasswordPlace(settings(), session().userName());
    if (UsesKeyring(settings())) {
        storeInKeyring(place, session().password());
        return;
    }
    StorePassword(place, session().password(), this, [](bool) {});
}

// The file is never given the password, even while the keyring is still writing it; should the
// keyring fail, the password lives on in memory for this run only. A password the file holds
// already is moved instead: it stays there until the keyring has it.
void CZarvoDlg::storeInKeyring(const PasswordPlace& place, const std::string& password) {
    const StoredAccount stored = LoadAccount(kCredentialFile, place.scrambleKey);
    if (!password.empty() && stored.userName == place.account.userName &&
        stored.password == password) {
        moveToKeyring(place, password);
        return;
    }
    SaveNameOnly(place.account.userName);
    StorePassword(place, password, this, [this](bool written) {
        if (!written) {
            warnKeyringUnavailable();
        }
    });
}

// Until the keyring holds it, user.ini keeps the password, so that a keyring that is missing or
// locked costs nothing: the next start finds it in the file and tries the move again. The file
// lets go of it only while it still holds this account and password (nothing else wrote it).
void CZarvoDlg::moveToKeyring(const PasswordPlace& place, const std::string& password) {
    MovePassword(
        FileOf(place), place, this,
        [this](PasswordMove move) {
            if (move == PasswordMove::NotStored) {
                warnKeyringUnavailable();
            }
        },
        password);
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
        moveToKeyring(TypedPasswordPlace(settings(), account.userName), account.password);
        then(true);
        return;
    }
    LookUpPassword(
        TypedPasswordPlace(settings(), account.userName), this,
        [this, userName = account.userName, then = std::move(then)](const PasswordLookup& read) {
            // What the user typed meanwhile stands.
            const bool untouched = m_editUserName->text().toStdString() == userName &&
                                   m_editPassword->text().isEmpty();
            const bool found = read.outcome == PasswordLookup::Outcome::Found;
            if (found && untouched) {
                session().setPassword(read.password);
                m_editPassword->setText(QString::fromStdString(read.password));
            }
            then(found && untouched);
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
    const PasswordPlace place = TypedPasswordPlace(settings(), userName);
    const ForgottenEntry entry{.service = place.account.address, .userName = userName};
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
        if (!SaveForgottenEntry(kCredentialFile, entry)) {
            std::fprintf(stderr, "cannot write %s\n", kCredentialFile);
        }
    };
    DeletePassword(place, this, [pending, finish, keepForLater](bool answered) {
        if (!*pending) {
            return;  // the exit went on without it
        }
        if (!answered) {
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
    const PasswordPlace place{
        .store = PasswordStore::Keyring,
        .account = AccountIdentity::At(forgotten->userName, forgotten->service)};
    DeletePassword(place, this, [forgotten = *forgotten](bool answered) {
        if (!answered) {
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
            DeletePassword(TypedPasswordPlace(settings(), userName), this, [](bool) {});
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
            moveToKeyring(TypedPasswordPlace(to, account.userName), account.password);
        }
        return;
    }
    // To the file: the entry is deleted only once the file holds the password.
    MovePassword(PlaceIn(PasswordStore::Keyring, from, account.userName),
                 TypedPasswordPlace(to, account.userName), this, [this](PasswordMove move) {
                     if (move == PasswordMove::Unreadable) {
                         warnKeyringUnavailable();
                     }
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
