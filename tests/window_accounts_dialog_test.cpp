// The further accounts in the settings dialog, on real widgets: the list and its buttons, the
// account dialog's refusals, and what "确定" leaves on disk (zarvo.conf without any password,
// accounts.ini, the accounts' folders).
#include "settings/account_folder.h"
#include "settings/account_password_file.h"
#include "settings/app_settings.h"
#include "tests/support/app_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/settle.h"
#include "tests/support/window_parts.h"
#include "views/account_dlg.h"
#include "views/settings_dlg.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {

void PrintTo(const FurtherAccount& account, std::ostream* out) {
    *out << "{" << account.userName << " at " << account.apiBase
         << (account.enabled ? "" : ", disabled") << "}";
}

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Works on the settings dialog and on the account dialog alike, as both are QObjects. The caller
// names the widget type, because it cannot be deduced from the object name.
template <typename Widget>
Widget* Field(const QObject& dialog, const char* name) {
    return NamedChild<Widget>(dialog, name);
}

// What a test puts into the account dialog, passed on exactly as written: trimming, and an empty
// address standing for the main account's, are left to the dialog.
struct Entry {
    std::string userName;
    std::string password;
    std::string apiBase;
    // Agrees with the state a new account's check box starts in, so an entry that says nothing of
    // it leaves the box as it was.
    bool enabled = true;
};

// Runs the real settings dialog over the fixture's window, with the configuration folder inside
// the fixture's work directory. A test puts accounts into the session, opens the dialog, drives it
// by widget names, and then compares the window's settings with the files on disk. The helpers
// that click take the dialog as it stands, so a row has to be selected before it is edited, and
// the box's answer set before a deletion is clicked.
class AccountsDialogTest : public testing::Test {
protected:
    // Done in the body because the path comes from h. It has to agree with settingsFile(), which
    // names the same "config" folder.
    AccountsDialogTest() { m_configHome.set((h.workDir.path() / "config").string()); }

    fs::path settingsFile() const { return h.workDir.path() / "config" / "zarvo" / "zarvo.conf"; }
    std::string mainBase() const { return h.service.baseUrl(); }

    // The window's settings with `accounts`, as if read at start-up.
    void useAccounts(std::vector<FurtherAccount> accounts) {
        // Starts from a copy of the current settings, so the address of the demo service and all
        // the rest stay as they are.
        AppSettings settings = h.dialog->settings();
        settings.accounts = std::move(accounts);
        // Goes to the session, not through the window's own applySettings(). A test that needs
        // monitors for these accounts calls h.dialog->applySettings() afterwards, as
        // AFailedSaveAppliesNoAccountChange does.
        h.dialog->session().applySettings(settings);
    }

    // The caller owns the dialog and must keep it as long as it uses any widget or account dialog
    // found in it, since those are its children.
    std::unique_ptr<CSettingsDlg> open() { return OpenSettingsDialog(*h.dialog, settingsFile()); }

    // The account dialog open over `settings`, or null.
    static CAccountDlg* accountDialog(const CSettingsDlg& settings) {
        // An account dialog that was closed may still be a child of the settings dialog, so being
        // visible is what marks the open one. The tests also rely on a closed one staying alive
        // for a while: they ask isVisible() on it after the click that closed it.
        for (CAccountDlg* dialog : settings.findChildren<CAccountDlg*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // Sets all four widgets, so nothing of an earlier entry remains. The dialog judges the values
    // when btnAccountOk is clicked.
    static void fill(CAccountDlg& dialog, const Entry& entry) {
        Field<QLineEdit>(dialog, "editAccountUserName")
            ->setText(QString::fromStdString(entry.userName));
        Field<QLineEdit>(dialog, "editAccountPassword")
            ->setText(QString::fromStdString(entry.password));
        Field<QLineEdit>(dialog, "editAccountApiBase")
            ->setText(QString::fromStdString(entry.apiBase));
        Field<QCheckBox>(dialog, "chkAccountEnabled")->setChecked(entry.enabled);
    }

    // Clicks "添加账号…" and returns the dialog it opened.
    static CAccountDlg& clickAdd(const CSettingsDlg& settings) {
        // click() runs the button's handler before it returns, so the account dialog must open
        // without blocking: with a nested exec() the lookup below would not be reached until the
        // dialog had closed. On a disabled button click() does nothing.
        Field<QPushButton>(settings, "btnAddAccount")->click();
        CAccountDlg* dialog = accountDialog(settings);
        if (!dialog) {
            // An ASSERT_ macro needs a function returning void, and this one returns a reference.
            // GoogleTest reports the exception as a failure of the running test.
            throw std::logic_error("no account dialog opened");
        }
        return *dialog;
    }

    // Adds `entry` through the account dialog, which must take it.
    static void add(const CSettingsDlg& settings, const Entry& entry) {
        CAccountDlg& dialog = clickAdd(settings);
        fill(dialog, entry);
        Field<QPushButton>(dialog, "btnAccountOk")->click();
        // A refusal leaves the dialog open, so being hidden is the sign that the entry was taken.
        // A failure here returns from add() alone; the calling test runs on.
        ASSERT_FALSE(dialog.isVisible()) << "refused: " << entry.userName;
    }

    static std::vector<std::string> listed(const CSettingsDlg& settings) {
        auto* list = Field<QListWidget>(settings, "listAccounts");
        std::vector<std::string> texts;
        for (int row = 0; row < list->count(); ++row) {
            // The text as the user sees it, in row order: the name, then an address of its own in
            // full-width brackets, then "— 未启用" if disabled. Comparing these therefore checks
            // order, address and state together.
            texts.push_back(list->item(row)->text().toStdString());
        }
        return texts;
    }

    // "编辑账号…" and "删除账号" act on the current row, counted from 0.
    static void select(const CSettingsDlg& settings, int row) {
        Field<QListWidget>(settings, "listAccounts")->setCurrentRow(row);
    }

    // Looks the password up by name and address together, and is empty if there is none. Each call
    // reads afresh, so it can be polled by WaitUntil while a save is still under way.
    std::optional<std::string> storedPassword(const std::string& userName,
                                              const std::string& apiBase) const {
        return LoadAccountPassword(h.workDir.path() / kAccountPasswordFile, userName, apiBase);
    }

    // A folder with a report in it, as a session of the account would leave it.
    static fs::path makeFolder(const std::string& userName, const std::string& apiBase) {
        const fs::path folder = AccountFolder(userName, apiBase);
        fs::create_directories(folder);
        // With a file inside, the folder goes only if its contents are removed as well.
        WriteFile(folder / "list.zv", "<list/>");
        return folder;
    }

    // Must stay declared before m_configHome: members are built in this order and destroyed in
    // reverse, so the environment setting is gone before the work directory is.
    AppFixture h;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", std::nullopt};
};

// The list holds no more accounts than are monitored: at the limit "添加账号…" is off and says
// why, and a deletion turns it on again.
TEST_F(AccountsDialogTest, NoMoreAccountsCanBeAddedThanAreMonitored) {
    std::vector<FurtherAccount> accounts;
    // Counting from 1 stops one short of the limit: with a limit of 100 this makes u1 to u99, and
    // "last" below is the hundredth.
    for (int i = 1; i < kMaxFurtherAccounts; ++i) {
        accounts.push_back({.userName = "u" + std::to_string(i)});
    }
    useAccounts(accounts);
    const auto settings = open();
    auto* addButton = Field<QPushButton>(*settings, "btnAddAccount");
    EXPECT_TRUE(addButton->isEnabled());
    EXPECT_TRUE(addButton->toolTip().isEmpty());
    add(*settings, {.userName = "last", .password = "p"});
    EXPECT_EQ(listed(*settings).size(), static_cast<std::size_t>(kMaxFurtherAccounts));
    EXPECT_FALSE(addButton->isEnabled());
    EXPECT_EQ(addButton->toolTip(), "最多可监控 100 个其他账号");
    h.boxes.setAnswer(QMessageBox::Yes);
    // No row is selected first, so this relies on the addition having left a current row. Which
    // account goes does not matter here, just that the list drops below the limit.
    Field<QPushButton>(*settings, "btnDeleteAccount")->click();
    EXPECT_TRUE(addButton->isEnabled());
}

TEST_F(AccountsDialogTest, AddedAccountsAreSavedWithoutTheirPasswordsWhichGoToAccountsIni) {
    const auto settings = open();
    auto* list = Field<QListWidget>(*settings, "listAccounts");
    EXPECT_EQ(list->accessibleName(), "其他账号");
    EXPECT_EQ(Field<QPushButton>(*settings, "btnAddAccount")->text(), "添加账号…");
    EXPECT_EQ(Field<QPushButton>(*settings, "btnEditAccount")->text(), "编辑账号…");
    EXPECT_EQ(Field<QPushButton>(*settings, "btnDeleteAccount")->text(), "删除账号");
    // The list is still empty, so there is no row for either button to act on.
    EXPECT_FALSE(Field<QPushButton>(*settings, "btnEditAccount")->isEnabled());
    EXPECT_FALSE(Field<QPushButton>(*settings, "btnDeleteAccount")->isEnabled());

    CAccountDlg& dialog = clickAdd(*settings);
    EXPECT_EQ(dialog.windowTitle(), "添加账号");
    EXPECT_TRUE(Field<QCheckBox>(dialog, "chkAccountEnabled")->isChecked());
    EXPECT_EQ(Field<QCheckBox>(dialog, "chkAccountEnabled")->text(), "启用(&E)");
    EXPECT_EQ(Field<QLineEdit>(dialog, "editAccountApiBase")->placeholderText(), "与主账号相同");
    EXPECT_EQ(Field<QLineEdit>(dialog, "editAccountPassword")->echoMode(), QLineEdit::Password);
    // Blanks around both values, to tell the trimmed user name from the password, where they
    // count.
    fill(dialog, {.userName = " demo2 ", .password = " demo 456 "});
    Field<QPushButton>(dialog, "btnAccountOk")->click();
    // The address ends in a slash here and is expected without it in the list, in the settings and
    // as the key of the password.
    add(*settings, {.userName = "ops",
                    .password = "s3cret",
                    .apiBase = "http://other.example/api/",
                    .enabled = false});
    EXPECT_THAT(listed(*settings),
                ElementsAre("demo2", "ops（http://other.example/api） — 未启用"));
    EXPECT_TRUE(Field<QPushButton>(*settings, "btnEditAccount")->isEnabled());

    Field<QPushButton>(*settings, "btnOk")->click();
    // demo2 keeps an empty address rather than a copy of the main account's, which is what lets it
    // follow a later change of that address.
    const std::vector<FurtherAccount> expected = {
        {.userName = "demo2"},
        {.userName = "ops", .apiBase = "http://other.example/api", .enabled = false}};
    EXPECT_EQ(h.dialog->settings().accounts, expected);
    // Read back from the file, as the right list in memory does not show that it was written.
    EXPECT_EQ(LoadAppSettings(settingsFile(), nullptr).accounts, expected);
    const std::string conf = ReadFile(settingsFile());
    EXPECT_THAT(conf, HasSubstr("[Account 2]"));
    // Searched without the outer blanks, so a trimmed copy of the password would be found too.
    EXPECT_THAT(conf, Not(HasSubstr("demo 456")));
    EXPECT_THAT(conf, Not(HasSubstr("s3cret")));

    // The user name is trimmed, the password kept as typed.
    ASSERT_TRUE(WaitUntil([&] { return storedPassword("demo2", mainBase()).has_value(); }));
    EXPECT_EQ(storedPassword("demo2", mainBase()), " demo 456 ");
    // The passwords may reach the file after the click has returned, so each is waited for before
    // its value is compared.
    ASSERT_TRUE(
        WaitUntil([&] { return storedPassword("ops", "http://other.example/api").has_value(); }));
    EXPECT_EQ(storedPassword("ops", "http://other.example/api"), "s3cret");
    // The mask leaves the read, write and execute bits of owner, group and others; the result has
    // to be 0600.
    EXPECT_EQ(fs::status(kAccountPasswordFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // storedPassword() has just returned this password, so it is in the file, but not as plain
    // text.
    EXPECT_THAT(ReadFile(kAccountPasswordFile), Not(HasSubstr("s3cret")));
}

// One entry the account dialog has to refuse. The rows count on the test's setup, where demo2 is
// listed and demo is the main account.
struct RefusalCase {
    // Also the last part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string label;
    Entry entry;             // "<main>" in the address stands for the main account's
    const char* errorLabel;  // the label beside the field refused
    std::string error;       // its text
};

// Keeps the message of a failed case to its label instead of a dump of the structure.
void PrintTo(const RefusalCase& given, std::ostream* out) {
    *out << given.label;
}

// Takes WithParamInterface and not TestWithParam, which would bring in testing::Test a second time
// beside the one from AccountsDialogTest.
class AccountRefusalTest : public AccountsDialogTest,
                           public testing::WithParamInterface<RefusalCase> {};

TEST_P(AccountRefusalTest, IsSaidBesideItsFieldAndTheDialogStaysOpen) {
    useAccounts({{.userName = "demo2"}});
    h.typeAccount("demo", "demo123");  // the main account
    const auto settings = open();
    CAccountDlg& dialog = clickAdd(*settings);
    Entry entry = GetParam().entry;
    // The demo service's address is known once it runs, and the table of cases is built without
    // it, so the marker is replaced here.
    if (entry.apiBase == "<main>") {
        entry.apiBase = mainBase();
    }
    fill(dialog, entry);
    Field<QPushButton>(dialog, "btnAccountOk")->click();
    EXPECT_TRUE(dialog.isVisible());
    // All three labels are looked at, so an error shown beside a second field fails the test as
    // well. For "EmptyPassword" the password's label must show and the other two must not.
    for (const char* name :
         {"labelAccountUserNameError", "labelAccountPasswordError", "labelAccountApiBaseError"}) {
        auto* label = Field<QLabel>(dialog, name);
        // isVisibleTo() asks whether the label itself is hidden within the dialog, whatever the
        // state of the windows above it.
        EXPECT_EQ(label->isVisibleTo(&dialog), name == std::string(GetParam().errorLabel)) << name;
        if (name == std::string(GetParam().errorLabel)) {
            EXPECT_EQ(label->text().toStdString(), GetParam().error);
        }
    }
    EXPECT_THAT(listed(*settings), ElementsAre("demo2"));
    // Put right, it is taken.
    Field<QLineEdit>(dialog, "editAccountUserName")->setText(QStringLiteral("fixed"));
    // Name, password and address are all replaced, so the same steps put every row of the table
    // right, whichever field was refused.
    Field<QLineEdit>(dialog, "editAccountPassword")->setText(QStringLiteral("pw"));
    Field<QLineEdit>(dialog, "editAccountApiBase")->clear();
    Field<QPushButton>(dialog, "btnAccountOk")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_THAT(listed(*settings), ElementsAre("demo2", "fixed"));
}

// Each row has one thing wrong and the rest acceptable, so the label that shows can be traced to
// that field. The blank name gets the same answer as the empty one, since it is empty once
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AccountRefusalTest,
    testing::Values(RefusalCase{"EmptyUserName",
                                {.userName = "", .password = "pw"},
                                "labelAccountUserNameError",
                                "请填写用户名"},
                    RefusalCase{"BlankUserName",
                                {.userName = "   ", .password = "pw"},
                                "labelAccountUserNameError",
                                "请填写用户名"},
                    RefusalCase{"ControlCharacter",
                                {.userName = "a\tb", .password = "pw"},
                                "labelAccountUserNameError",
                                "用户名不能包含控制字符"},
                    RefusalCase{"EmptyPassword",
                                {.userName = "x", .password = ""},
                                "labelAccountPasswordError",
                                "请填写密码"},
                    RefusalCase{"Listed",
                                {.userName = "demo2", .password = "pw"},
                                "labelAccountUserNameError",
                                "这个账号已经在列表中"},
                    // An empty address is the main account's: written out, it is the same account.
                    RefusalCase{"ListedUnderTheMainAddress",
                                {.userName = "demo2", .password = "pw", .apiBase = "<main>"},
                                "labelAccountUserNameError",
                                "这个账号已经在列表中"},
                    RefusalCase{"TheMainAccount",
                                {.userName = "demo", .password = "pw"},
                                "labelAccountUserNameError",
                                "这个账号已经在列表中"},
                    RefusalCase{"BadAddress",
                                {.userName = "x", .password = "pw", .apiBase = "ftp://x.example"},
                                "labelAccountApiBaseError",
                                "服务地址必须以 http:// 或 https:// 开头"}),
    [](const testing::TestParamInfo<RefusalCase>& param_info) { return param_info.param.label; });

// The same name at another address is another account.
TEST_F(AccountsDialogTest, SameNameAtAnotherAddressIsAnotherAccount) {
    // With no address of its own, this demo2 belongs to the main account's service, so the pair of
    // name and address differs from the one added below.
    useAccounts({{.userName = "demo2"}});
    const auto settings = open();
    add(*settings, {.userName = "demo2", .password = "pw", .apiBase = "http://other.example"});
    EXPECT_THAT(listed(*settings), ElementsAre("demo2", "demo2（http://other.example）"));
}

TEST_F(AccountsDialogTest, EditShowsTheAccountWithItsStoredPasswordAndRenamingMovesIt) {
    useAccounts({{.userName = "demo2"}, {.userName = "ops"}});
    // Stored under the main account's address, because that is the one an account with an empty
    // address uses.
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", mainBase(), "demo456"));
    const fs::path oldFolder = makeFolder("demo2", mainBase());
    const auto settings = open();
    select(*settings, 0);
    Field<QPushButton>(*settings, "btnEditAccount")->click();
    CAccountDlg* dialog = accountDialog(*settings);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "编辑账号");
    EXPECT_EQ(Field<QLineEdit>(*dialog, "editAccountUserName")->text(), "demo2");
    EXPECT_TRUE(Field<QCheckBox>(*dialog, "chkAccountEnabled")->isChecked());
    auto* password = Field<QLineEdit>(*dialog, "editAccountPassword");
    // The stored password comes into the field after the dialog has opened; the test waits for it
    // before typing over it.
    ASSERT_TRUE(WaitUntil([&] { return password->text() == "demo456"; }));
    // Its own entry is no second entry; another's is.
    Field<QLineEdit>(*dialog, "editAccountUserName")->setText(QStringLiteral("ops"));
    // Refused, as ops is another row at the same address. The dialog stays open, and the edit goes
    // on in it.
    Field<QPushButton>(*dialog, "btnAccountOk")->click();
    EXPECT_TRUE(dialog->isVisible());
    Field<QLineEdit>(*dialog, "editAccountUserName")->setText(QStringLiteral("demo3"));
    password->setText(QStringLiteral("demo789"));
    Field<QCheckBox>(*dialog, "chkAccountEnabled")->setChecked(false);
    Field<QPushButton>(*dialog, "btnAccountOk")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_THAT(listed(*settings), ElementsAre("demo3 — 未启用", "ops"));

    Field<QPushButton>(*settings, "btnOk")->click();
    // The edited account keeps its place in the list instead of moving to the end.
    EXPECT_EQ(h.dialog->settings().accounts,
              (std::vector<FurtherAccount>{{.userName = "demo3", .enabled = false},
                                           {.userName = "ops"}}));
    // The new entry and the removal of the old one are waited for separately, so the test does not
    // depend on both being seen at once.
    ASSERT_TRUE(WaitUntil([&] { return storedPassword("demo3", mainBase()) == "demo789"; }));
    ASSERT_TRUE(WaitUntil([&] { return !storedPassword("demo2", mainBase()); }));
    // A folder belongs to a name and address, so after the renaming no account is left for this
    // one.
    EXPECT_FALSE(fs::exists(oldFolder));
}

TEST_F(AccountsDialogTest, DeleteAsksThenTakesTheFolderAndThePasswordOnOk) {
    useAccounts({{.userName = "demo2"}, {.userName = "ops"}});
    // The file lists them, as it did when they were read: the save takes out what was deleted.
    ASSERT_TRUE(SaveAppSettings(settingsFile(), h.dialog->settings()));
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", mainBase(), "demo456"));
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "ops", mainBase(), "s3cret"));
    const fs::path deleted = makeFolder("demo2", mainBase());
    const fs::path kept = makeFolder("ops", mainBase());
    // Bears the same file name as the reports in the accounts' folders but lies in the working
    // directory, so a deletion reaching beyond its folder would show.
    WriteFile("list.zv", "<main/>");  // the main account's own files stay

    const auto settings = open();
    select(*settings, 0);
    // The answer is set before the click, because the question is asked and answered while click()
    // runs.
    h.boxes.setAnswer(QMessageBox::No);
    Field<QPushButton>(*settings, "btnDeleteAccount")->click();
    // Exactly one box so far: the question itself, with no other message beside it.
    ASSERT_EQ(h.boxes.boxes().size(), 1u);
    EXPECT_EQ(h.boxes.boxes().back().text, "删除账号 demo2 及其下载的数据？");
    EXPECT_EQ(h.boxes.boxes().back().buttons, MessageBox::Buttons::YesNo);
    EXPECT_THAT(listed(*settings), ElementsAre("demo2", "ops"));

    h.boxes.setAnswer(QMessageBox::Yes);
    Field<QPushButton>(*settings, "btnDeleteAccount")->click();
    EXPECT_THAT(listed(*settings), ElementsAre("ops"));
    // Nothing goes before "确定".
    EXPECT_TRUE(fs::exists(deleted));
    Field<QPushButton>(*settings, "btnOk")->click();
    EXPECT_EQ(LoadAppSettings(settingsFile(), nullptr).accounts,
              std::vector<FurtherAccount>{{.userName = "ops"}});
    // The password's removal is waited for first; by then the folder is expected to be gone as
    // well.
    ASSERT_TRUE(WaitUntil([&] { return !storedPassword("demo2", mainBase()); }));
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(storedPassword("ops", mainBase()), "s3cret");
    EXPECT_TRUE(fs::exists(kept / "list.zv"));
    EXPECT_EQ(ReadFile("list.zv"), "<main/>");
}

// A save that fails applies nothing of the accounts: the deleted account keeps its password and
// its folder and goes on monitoring, as the file still lists it; an address or a store chosen
// there is not taken either. The other settings hold for this run.
TEST_F(AccountsDialogTest, AFailedSaveAppliesNoAccountChange) {
    useAccounts({{.userName = "demo2"}});
    h.dialog->applySettings(h.dialog->settings());  // the monitors follow the settings read
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", mainBase(), "demo456"));
    const fs::path folder = makeFolder("demo2", mainBase());
    // The settings folder cannot be made: a file stands where it belongs.
    fs::create_directories(settingsFile().parent_path().parent_path());
    // A plain file named "zarvo" blocks the folder for any user, whereas taking away write
    // permission would not stop a test run as root.
    WriteFile(settingsFile().parent_path(), "not a folder");
    const auto settings = open();
    select(*settings, 0);
    h.boxes.setAnswer(QMessageBox::Yes);
    Field<QPushButton>(*settings, "btnDeleteAccount")->click();
    add(*settings, {.userName = "ops", .password = "s3cret"});
    // Changes an address and a plain setting along with the accounts, to show which of them
    // survive the failed save: the address must go back, the 7 minutes must hold.
    Field<QLineEdit>(*settings, "editApiBase")->setText(QStringLiteral("http://moved.example"));
    Field<QSpinBox>(*settings, "spinTaskListMinutes")->setValue(7);
    Field<QPushButton>(*settings, "btnOk")->click();
    RunEventsFor(std::chrono::milliseconds(200));  // anything started would have answered

    EXPECT_THAT(h.boxes.texts(), Contains(HasSubstr("无法保存设置文件")));
    // Neither half of the edit is taken: demo2 is still there and ops is not.
    EXPECT_EQ(h.dialog->settings().accounts, std::vector<FurtherAccount>{{.userName = "demo2"}});
    EXPECT_EQ(h.dialog->settings().apiBase, mainBase());
    EXPECT_EQ(h.dialog->settings().taskListMinutes, 7);
    EXPECT_EQ(storedPassword("demo2", mainBase()), "demo456");
    EXPECT_FALSE(storedPassword("ops", mainBase()));
    EXPECT_TRUE(fs::exists(folder / "list.zv"));
    // The monitor is checked apart from the settings: demo2 still has its own, and the count of
    // one shows that none was made for ops.
    ASSERT_NE(h.dialog->furtherAccount("demo2"), nullptr);
    EXPECT_EQ(h.dialog->furtherAccounts().size(), 1u);
}

// An account that uses the main account's address follows it: its password moves to the new
// address, and its folder named by the old one goes; an account with its own address stays.
TEST_F(AccountsDialogTest, NewMainAddressMovesTheAccountsThatUseIt) {
    const std::string own = "http://own.example";
    useAccounts({{.userName = "demo2"}, {.userName = "ops", .apiBase = own}});
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", mainBase(), "demo456"));
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "ops", own, "s3cret"));
    const fs::path following = makeFolder("demo2", mainBase());
    const fs::path owning = makeFolder("ops", own);
    // Has a port and a path, so the password must be found again under the whole address and not
    // just its host.
    const std::string newBase = "http://moved.example:81/api";
    const auto settings = open();
    Field<QLineEdit>(*settings, "editApiBase")->setText(QString::fromStdString(newBase));
    Field<QPushButton>(*settings, "btnOk")->click();
    ASSERT_TRUE(WaitUntil([&] { return storedPassword("demo2", newBase) == "demo456"; }));
    // The password must have moved, not been copied: nothing may remain under the old address.
    ASSERT_TRUE(WaitUntil([&] { return !storedPassword("demo2", mainBase()); }));
    EXPECT_FALSE(fs::exists(following));
    EXPECT_EQ(storedPassword("ops", own), "s3cret");
    EXPECT_TRUE(fs::exists(owning / "list.zv"));
}

TEST_F(AccountsDialogTest, CancelKeepsTheAccountsAndTheirFilesAsTheyWere) {
    useAccounts({{.userName = "demo2"}});
    const fs::path folder = makeFolder("demo2", mainBase());
    const auto settings = open();
    // Leaves both an addition and a deletion pending, so cancelling has to drop each kind of
    // change.
    add(*settings, {.userName = "new", .password = "pw"});
    select(*settings, 0);
    h.boxes.setAnswer(QMessageBox::Yes);
    Field<QPushButton>(*settings, "btnDeleteAccount")->click();
    Field<QPushButton>(*settings, "btnCancel")->click();
    RunEventsFor(std::chrono::milliseconds(200));  // anything started would have answered
    EXPECT_EQ(h.dialog->settings().accounts, std::vector<FurtherAccount>{{.userName = "demo2"}});
    // useAccounts() writes no file, so the settings file would exist here only if cancelling had
    // saved something. The same goes for the password file, as this test stores no password
    // itself.
    EXPECT_FALSE(fs::exists(settingsFile()));
    EXPECT_FALSE(fs::exists(kAccountPasswordFile));
    EXPECT_TRUE(fs::exists(folder / "list.zv"));
}

}  // namespace
}  // namespace zarvo::test
