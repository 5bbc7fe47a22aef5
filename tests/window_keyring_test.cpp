// The remembered password in the desktop keyring: a real gnome-keyring-daemon, unlocked, on a
// private session bus, with secret-tool as the other program that finds the secret; and the
// same bus without any Secret Service.
#include "desktop/account_passwords.h"
#include "desktop/keyring.h"
#include "settings/account_password_file.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/keyring_daemon.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settle.h"
#include "tests/support/window_parts.h"
#include "views/account_dlg.h"
#include "views/settings_dlg.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

using test::AppFixture;
using test::IsMonitoring;
using test::KeyringDaemon;
using test::OpenSettingsDialog;
using test::PasswordEdit;
using test::PrivateSessionBus;
using test::ReadFile;
using test::RememberBox;
using test::RunEventsFor;
using test::ScopedEnv;
using test::Settle;
using test::StopButton;
using test::UserNameEdit;
using test::WaitUntil;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kUnavailable = "系统密钥环不可用，密码未保存";

AppSettings KeyringSettings(const AppFixture& h) {
    return {.apiBase = h.service.baseUrl(), .passwordStore = PasswordStore::Keyring};
}

class KeyringTest : public testing::Test {
protected:
    // Starts anew as the program would: a new window on the files the last one left.
    void restart(const AppSettings& settings) {
        h.dialog.reset();
        h.dialog = std::make_unique<CZarvoDlg>(settings);
        h.dialog->OnInitDialog();
        Settle(*h.dialog);
    }

    // Types the demo account and starts with 记住我的信息 checked.
    void startRemembering() {
        h.dialog->session().applySettings(KeyringSettings(h));
        h.dialog->OnInitDialog();
        Settle(*h.dialog);
        h.typeAccount("demo", "demo123");
        h.dialog->OnBnClickedStart();
        Settle(*h.dialog);
        ASSERT_TRUE(IsMonitoring(*h.dialog));
    }

    std::optional<std::string> secret() const {
        return test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "demo");
    }

    AppFixture h;
    PrivateSessionBus m_bus{h.workDir.path() / "bus"};
    ScopedEnv m_busAddress{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()};
    // Off KDE, QtKeychain goes to the Secret Service.
    ScopedEnv m_desktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    ScopedEnv m_kdeSession{"KDE_SESSION_VERSION", std::nullopt};
};

class RunningKeyringTest : public KeyringTest {
protected:
    KeyringDaemon m_keyring{m_bus.address(), h.workDir.path() / "keyring"};
};

TEST_F(RunningKeyringTest, PasswordGoesToTheKeyringAndTheNextRunStartsWithIt) {
    startRemembering();
    ASSERT_TRUE(WaitUntil([&] { return secret() == "demo123"; })) << secret().value_or("none");
    const std::string file = ReadFile(kCredentialFile);
    EXPECT_THAT(file, HasSubstr("UserName=demo"));
    EXPECT_THAT(file, Not(HasSubstr("UserPass")));
    EXPECT_THAT(h.boxes.texts(), Not(testing::Contains(kUnavailable)));

    const std::size_t listsBefore = h.requestsFor("/site/task/list.xml");
    restart(KeyringSettings(h));
    ASSERT_TRUE(
        WaitUntil([&] { return IsMonitoring(*h.dialog) && h.dialog->session().isSettled(); }));
    Settle(*h.dialog);
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "demo123");
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), listsBefore + 1);
    EXPECT_THAT(h.boxes.texts(), Not(testing::Contains(kUnavailable)));
}

TEST_F(RunningKeyringTest, PasswordInAnOlderAccountFileMovesToTheKeyringAtStart) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    restart(KeyringSettings(h));
    ASSERT_TRUE(WaitUntil(
        [&] { return secret() == "demo123" && LoadAccount(kCredentialFile).password.empty(); }));
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    const StoredAccount account = LoadAccount(kCredentialFile);
    EXPECT_EQ(account.userName, "demo");
    EXPECT_EQ(account.password, "");
    EXPECT_THAT(ReadFile(kCredentialFile), Not(HasSubstr("UserPass")));
}

TEST_F(RunningKeyringTest, ClearingTheBoxDeletesTheEntryAndAnExitWithItClearedTheFile) {
    startRemembering();
    ASSERT_TRUE(WaitUntil([&] { return secret().has_value(); }));
    RememberBox(*h.dialog)->click();  // cleared
    ASSERT_TRUE(WaitUntil([&] { return !secret().has_value(); }));
    RememberBox(*h.dialog)->click();  // checked again while monitoring: remembered again
    ASSERT_TRUE(WaitUntil([&] { return secret() == "demo123"; }));

    RememberBox(*h.dialog)->click();
    bool exited = false;
    QObject::connect(h.dialog.get(), &CZarvoDlg::exitConfirmed, [&] { exited = true; });
    h.boxes.setAnswer(QMessageBox::Yes);
    h.dialog->ConfirmExit();
    ASSERT_TRUE(WaitUntil([&] { return exited; }));
    EXPECT_FALSE(secret().has_value());
    EXPECT_FALSE(std::filesystem::exists(kCredentialFile));
}

TEST_F(RunningKeyringTest, SwitchingTheStoreMovesThePasswordOnlyOnceTheOtherSideHasIt) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    const auto settingsFile = h.workDir.path() / "zarvo.conf";
    const auto chooseKeyring = [&](bool keyring) {
        const auto opened = OpenSettingsDialog(*h.dialog, settingsFile);
        CSettingsDlg& dialog = *opened;
        auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("chkKeyring"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "在系统密钥环中保存密码");
        EXPECT_EQ(box->isChecked(), !keyring);
        box->setChecked(keyring);
        dialog.accept();
    };

    chooseKeyring(true);
    EXPECT_EQ(h.dialog->settings().passwordStore, PasswordStore::Keyring);
    EXPECT_THAT(ReadFile(settingsFile), HasSubstr("PasswordStore=keyring"));
    // The file keeps the password until the keyring has confirmed that it holds it.
    EXPECT_EQ(LoadAccount(kCredentialFile).password, "demo123");
    ASSERT_TRUE(WaitUntil([&] { return LoadAccount(kCredentialFile).password.empty(); }));
    EXPECT_EQ(secret(), "demo123");
    EXPECT_EQ(LoadAccount(kCredentialFile).userName, "demo");
    EXPECT_THAT(ReadFile(kCredentialFile), Not(HasSubstr("UserPass")));

    chooseKeyring(false);
    EXPECT_THAT(ReadFile(settingsFile), HasSubstr("PasswordStore=file"));
    ASSERT_TRUE(WaitUntil([&] { return !secret().has_value(); }));
    // The entry goes only once the file holds the password.
    EXPECT_EQ(LoadAccount(kCredentialFile).password, "demo123");
    EXPECT_THAT(h.boxes.texts(), Not(testing::Contains(kUnavailable)));
}

// Further accounts: each has its own entry, under the address it speaks to and its user name.
TEST_F(RunningKeyringTest, EachFurtherAccountHasAnEntryOfItsOwn) {
    AppSettings settings = KeyringSettings(h);
    settings.accounts = {{.userName = "demo2"},
                         {.userName = "ops", .apiBase = "http://other.example/api"}};
    const FurtherAccount& second = settings.accounts[0];
    const FurtherAccount& other = settings.accounts[1];
    int stored = 0;
    StoreAccountPassword(settings, second, "demo456", h.dialog.get(),
                         [&](bool ok) { stored += ok; });
    StoreAccountPassword(settings, other, "s3cret", h.dialog.get(), [&](bool ok) { stored += ok; });
    ASSERT_TRUE(WaitUntil([&] { return stored == 2; }));
    EXPECT_EQ(test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "demo2"), "demo456");
    EXPECT_EQ(test::LookUpSecret(m_bus.address(), "http://other.example/api", "ops"), "s3cret");
    EXPECT_EQ(secret(), std::nullopt);  // the main account's entry is another
    EXPECT_FALSE(std::filesystem::exists(kAccountPasswordFile));

    std::optional<std::string> fetched;
    bool answered = false;
    FetchAccountPassword(settings, second, h.dialog.get(), [&](std::optional<std::string> p) {
        fetched = std::move(p);
        answered = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    EXPECT_EQ(fetched, "demo456");

    bool deleted = false;
    DeleteAccountPassword(settings, second, h.dialog.get(), [&] { deleted = true; });
    ASSERT_TRUE(WaitUntil([&] { return deleted; }));
    EXPECT_EQ(test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "demo2"), std::nullopt);
    EXPECT_EQ(test::LookUpSecret(m_bus.address(), "http://other.example/api", "ops"), "s3cret");
}

// Switching the store in the settings dialog moves the further accounts' passwords as well, and
// a password leaves its old place only once the new one holds it.
TEST_F(RunningKeyringTest, SwitchingTheStoreMovesTheFurtherAccountsPasswords) {
    AppSettings settings{.apiBase = h.service.baseUrl(), .accounts = {{.userName = "demo2"}}};
    h.dialog->session().applySettings(settings);
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl(), "demo456"));
    const auto settingsFile = h.workDir.path() / "zarvo.conf";
    const auto chooseKeyring = [&](bool keyring) {
        const auto dialog = OpenSettingsDialog(*h.dialog, settingsFile);
        dialog->findChild<QCheckBox*>(QStringLiteral("chkKeyring"))->setChecked(keyring);
        dialog->accept();
    };
    const auto inKeyring = [&] {
        return test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "demo2");
    };
    const auto inFile = [&] {
        return LoadAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl());
    };

    chooseKeyring(true);
    ASSERT_TRUE(WaitUntil([&] { return inKeyring() == "demo456" && !inFile(); }));
    EXPECT_FALSE(std::filesystem::exists(kAccountPasswordFile));
    EXPECT_THAT(ReadFile(settingsFile), Not(HasSubstr("demo456")));

    chooseKeyring(false);
    ASSERT_TRUE(WaitUntil([&] { return inFile() == "demo456" && !inKeyring(); }));
    EXPECT_THAT(h.boxes.texts(), Not(testing::Contains(kUnavailable)));
}

// With the keyring chosen while accounts.ini still holds a further account's password (zarvo.conf
// changed by hand, or shared with a Zarvo that keeps passwords in files), the account starts with
// the file's password, which moves to the keyring.
TEST_F(RunningKeyringTest, AFurtherAccountsPasswordStillInTheFileIsTakenAndMovesToTheKeyring) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl(), "demo456"));
    AppSettings settings = KeyringSettings(h);
    settings.accounts = {{.userName = "demo2"}};
    h.dialog = std::make_unique<CZarvoDlg>(settings);
    h.dialog->OnInitDialog();
    ASSERT_NE(h.dialog->furtherAccount("demo2"), nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] { return h.dialog->furtherAccount("demo2")->session().state().lastRefreshGood(); }));
    ASSERT_TRUE(WaitUntil([&] {
        return test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "demo2") == "demo456";
    }));
    ASSERT_TRUE(WaitUntil(
        [&] { return !LoadAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl()); }));
}

// What an earlier exit could not delete from the keyring, the next start deletes; the account
// remembered since is left alone.
TEST_F(RunningKeyringTest, TheNextStartDeletesWhatTheLastExitCouldNot) {
    std::optional<KeyringOutcome> written;
    WriteKeyringPassword({.service = h.service.baseUrl(), .userName = "gone"}, "old",
                         h.dialog.get(), [&](KeyringOutcome outcome) { written = outcome; });
    ASSERT_TRUE(WaitUntil([&] { return written.has_value(); }));
    ASSERT_EQ(*written, KeyringOutcome::Done);
    ASSERT_TRUE(SaveAccountName(kCredentialFile, "demo"));
    ASSERT_TRUE(
        SaveForgottenEntry(kCredentialFile, {.service = h.service.baseUrl(), .userName = "gone"}));

    restart(KeyringSettings(h));
    ASSERT_TRUE(WaitUntil([&] { return !LoadForgottenEntry(kCredentialFile).has_value(); }));
    EXPECT_EQ(test::LookUpSecret(m_bus.address(), h.service.baseUrl(), "gone"), std::nullopt);
    EXPECT_EQ(LoadStoredUserName(kCredentialFile), "demo");
}

// A Secret Service that takes every call and never answers.
class HungKeyringTest : public KeyringTest {
protected:
    test::HungSecretService m_hung{m_bus.address()};
};

// The exit with 记住我的信息 cleared waits a moment for the keyring, not for ever: it says on
// standard error what it could not delete and keeps that for the next start.
TEST_F(HungKeyringTest, AnExitWaitsForTheKeyringAMomentOnly) {
    ASSERT_TRUE(SaveAccountName(kCredentialFile, "demo"));
    restart(KeyringSettings(h));
    RememberBox(*h.dialog)->setChecked(false);
    bool exited = false;
    QObject::connect(h.dialog.get(), &CZarvoDlg::exitConfirmed, [&] { exited = true; });
    h.boxes.setAnswer(QMessageBox::Yes);
    testing::internal::CaptureStderr();
    const auto began = std::chrono::steady_clock::now();
    h.dialog->ConfirmExit();
    ASSERT_TRUE(WaitUntil([&] { return exited; }));
    const auto waited = std::chrono::steady_clock::now() - began;
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_THAT(said, HasSubstr("demo"));
    EXPECT_THAT(said, HasSubstr("next start"));
    EXPECT_EQ(LoadForgottenEntry(kCredentialFile),
              (ForgottenEntry{.service = h.service.baseUrl(), .userName = "demo"}));
    EXPECT_EQ(LoadStoredUserName(kCredentialFile), "");
}

// A further account whose keyring does not answer waits a while, then says "密码不可用"; it never
// logs in without its password.
TEST_F(HungKeyringTest, AFurtherAccountWhoseKeyringHangsSaysItsPasswordIsUnavailable) {
    AppSettings settings = KeyringSettings(h);
    settings.accounts = {{.userName = "demo2"}};
    h.dialog = std::make_unique<CZarvoDlg>(settings);
    h.dialog->OnInitDialog();
    ASSERT_TRUE(
        WaitUntil([&] { return h.dialog->furtherAccount("demo2")->state().lacksPassword(); }));
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 0u);
    EXPECT_TRUE(StopButton(*h.dialog)->isEnabled());
}

// The bus answers, but nothing on it serves the Secret Service.
TEST_F(KeyringTest, WithoutASecretServiceAFurtherAccountsPasswordIsNotStoredAndThatIsSaid) {
    AppSettings settings = KeyringSettings(h);
    settings.accounts = {{.userName = "demo2"}};
    std::optional<bool> stored;
    StoreAccountPassword(settings, settings.accounts[0], "demo456", h.dialog.get(),
                         [&](bool ok) { stored = ok; });
    ASSERT_TRUE(WaitUntil([&] { return stored.has_value(); }));
    EXPECT_FALSE(*stored);
    EXPECT_FALSE(std::filesystem::exists(kAccountPasswordFile));

    h.dialog->applySettings(
        settings, {.passwords = {{.account = settings.accounts[0], .password = "demo456"}}});
    ASSERT_TRUE(WaitUntil([&] {
        return !h.boxes.texts().empty() && h.boxes.texts().back() == kUnavailable;
    })) << testing::PrintToString(h.boxes.texts());
    EXPECT_EQ(h.dialog->settings().accounts, settings.accounts);
}

// The bus answers, but nothing on it serves the Secret Service.
TEST_F(KeyringTest, WithoutASecretServiceItSaysSoOnceAndMonitorsWithThePasswordInMemory) {
    startRemembering();
    ASSERT_TRUE(WaitUntil([&] {
        return !h.boxes.texts().empty() && h.boxes.texts().back() == kUnavailable;
    })) << testing::PrintToString(h.boxes.texts());
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    EXPECT_EQ(h.dialog->session().password(), "demo123");
    const StoredAccount account = LoadAccount(kCredentialFile);
    EXPECT_EQ(account.userName, "demo");
    EXPECT_EQ(account.password, "");

    // Monitoring goes on, and a second save says nothing more.
    const std::size_t listsBefore = h.requestsFor("/site/task/list.xml");
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), listsBefore + 1);
    h.dialog->OnBnClickedStop();
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    ASSERT_TRUE(IsMonitoring(*h.dialog));
    RunEventsFor(std::chrono::seconds(1));  // long enough for a second answer to arrive
    const std::vector<std::string> texts = h.boxes.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kUnavailable), 1);
    EXPECT_THAT(ReadFile(kCredentialFile), Not(HasSubstr("UserPass")));
}

// Moving the password to a keyring that is not there keeps it in user.ini: the next start still
// starts with it, and tries the move again.
TEST_F(KeyringTest, WithoutASecretServiceAMoveToTheKeyringKeepsThePasswordInTheFile) {
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    h.dialog->session().applySettings({.apiBase = h.service.baseUrl()});
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    const auto settingsFile = h.workDir.path() / "zarvo.conf";
    {
        const auto opened = OpenSettingsDialog(*h.dialog, settingsFile);
        auto* box = opened->findChild<QCheckBox*>(QStringLiteral("chkKeyring"));
        ASSERT_NE(box, nullptr);
        box->setChecked(true);
        opened->accept();
    }
    ASSERT_EQ(h.dialog->settings().passwordStore, PasswordStore::Keyring);
    const auto saidUnavailable = [&] {
        const std::vector<std::string> texts = h.boxes.texts();
        return std::count(texts.begin(), texts.end(), kUnavailable) == 1;
    };
    ASSERT_TRUE(WaitUntil(saidUnavailable));
    EXPECT_EQ(LoadAccount(kCredentialFile).password, "demo123");

    // The next start with the keyring setting starts on its own with the file's password, and
    // its good start, which remembers the account, keeps the password in the file too.
    h.boxes.clear();
    restart(KeyringSettings(h));
    ASSERT_TRUE(WaitUntil(saidUnavailable));
    Settle(*h.dialog);
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "demo123");
    EXPECT_EQ(LoadAccount(kCredentialFile).password, "demo123");
}

// Editing an account and pressing 确定 with the stored password shown as it came does not count
// as typing it: the move to a keyring that is not there leaves the password in accounts.ini.
TEST_F(KeyringTest, AnUnchangedPasswordStaysInTheFileWhenTheKeyringIsNotThere) {
    AppSettings settings{.apiBase = h.service.baseUrl(), .accounts = {{.userName = "demo2"}}};
    h.dialog->session().applySettings(settings);
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl(), "demo456"));
    const auto settingsFile = h.workDir.path() / "zarvo.conf";
    const auto dialog = OpenSettingsDialog(*h.dialog, settingsFile);
    dialog->findChild<QListWidget*>(QStringLiteral("listAccounts"))->setCurrentRow(0);
    dialog->findChild<QPushButton*>(QStringLiteral("btnEditAccount"))->click();
    CAccountDlg* edit = nullptr;
    for (CAccountDlg* open : dialog->findChildren<CAccountDlg*>()) {
        edit = open->isVisible() ? open : edit;
    }
    ASSERT_NE(edit, nullptr);
    auto* password = edit->findChild<QLineEdit*>(QStringLiteral("editAccountPassword"));
    ASSERT_TRUE(WaitUntil([&] { return password->text() == "demo456"; }));
    edit->findChild<QPushButton*>(QStringLiteral("btnAccountOk"))->click();
    ASSERT_FALSE(edit->isVisible());
    EXPECT_TRUE(dialog->accountChanges().passwords.empty());
    dialog->findChild<QCheckBox*>(QStringLiteral("chkKeyring"))->setChecked(true);
    dialog->accept();

    const auto saidUnavailable = [&] {
        const std::vector<std::string> texts = h.boxes.texts();
        return std::count(texts.begin(), texts.end(), kUnavailable) == 1;
    };
    ASSERT_TRUE(WaitUntil(saidUnavailable)) << testing::PrintToString(h.boxes.texts());
    RunEventsFor(std::chrono::milliseconds(200));  // anything else would have answered
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl()), "demo456");
}

// A further account whose password the keyring cannot give never logs in: it says why on
// standard error, shows "密码不可用", and asks the keyring again at the next tick.
TEST_F(KeyringTest, WithoutASecretServiceAFurtherAccountDoesNotLogInWithAnEmptyPassword) {
    AppSettings settings = KeyringSettings(h);
    settings.accounts = {{.userName = "demo2"}};
    h.dialog = std::make_unique<CZarvoDlg>(settings);
    testing::internal::CaptureStderr();
    h.dialog->OnInitDialog();
    ASSERT_TRUE(
        WaitUntil([&] { return h.dialog->furtherAccount("demo2")->state().lacksPassword(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("demo2"));
    EXPECT_THAT(said, HasSubstr("keyring"));
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 0u);
    EXPECT_THAT(h.dialog->furtherAccount("demo2")->branch().root()->toolTip(0).toStdString(),
                HasSubstr("密码不可用"));
    EXPECT_TRUE(h.dialog->furtherAccount("demo2")
                    ->findChild<QTimer*>(QStringLiteral("passwordRetryTimer"))
                    ->isActive());
    EXPECT_THAT(h.boxes.texts(), testing::IsEmpty());
}

TEST_F(KeyringTest, WithoutASecretServiceTheNextRunWaitsForThePassword) {
    ASSERT_TRUE(SaveAccountName(kCredentialFile, "demo"));
    restart(KeyringSettings(h));
    RunEventsFor(std::chrono::milliseconds(500));  // the keyring's answer arrives meanwhile
    Settle(*h.dialog);
    EXPECT_TRUE(test::IsStopped(*h.dialog));
    EXPECT_EQ(UserNameEdit(*h.dialog)->text(), "demo");
    EXPECT_EQ(PasswordEdit(*h.dialog)->text(), "");
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 0u);
    EXPECT_THAT(h.boxes.texts(), testing::IsEmpty());
}

}  // namespace
}  // namespace zarvo
