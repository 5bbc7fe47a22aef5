// The settings dialog on real widgets: its fields, validation, saving, the new address and
// intervals taken into use, the trial connection against the demo service, and the start-at-
// logon check box.
#include "monitor/task_list.h"
#include "settings/autostart.h"
#include "settings/credential_store.h"
#include "sound/alert_sounds.h"
#include "tests/support/app_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_parts.h"
#include "views/settings_dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a fresh window and demo service through AppFixture, and a configuration home
// inside the fixture's work folder, so the settings file and the autostart entry are written
// there. Tests open a dialog, drive its widgets by object name and then compare three places: the
// fields, the settings the window holds and the file on disk.
class SettingsDialogTest : public ::testing::Test {
protected:
    SettingsDialogTest() {
        // This has to wait for the constructor body because the path comes from h. The folder is
        // only named here, not created: tests that assert no settings file exists rely on that,
        // and a test that wants one beforehand creates the folder itself.
        m_configHome.set((h.workDir.path() / "config").string());
        // Nothing is expected to listen on this loopback port, so a connection fails without
        // leaving the machine. The other settings keep their defaults.
        m_unreachable.apiBase = "http://127.0.0.1:9";
    }

    // The path follows the XDG_CONFIG_HOME set in the constructor and is returned whether or not
    // the file exists, so tests can also use it to prove that nothing was saved.
    std::filesystem::path settingsFile() const {
        return h.workDir.path() / "config" / "zarvo" / "zarvo.conf";
    }

    // A settings dialog of the main window, writing to the test's settings file.
    std::unique_ptr<CSettingsDlg> open() { return OpenSettingsDialog(*h.dialog); }

    // The lookup goes by object name and widget type through the whole tree, so field<QWidget>
    // finds any kind of widget while field<QSpinBox> fails on a renamed or retyped one. It throws
    // instead of returning null, which lets callers dereference the result at once; GoogleTest
    // reports the exception as a failure of that test alone.
    template <typename Widget>
    static Widget* field(const CSettingsDlg& dialog, const char* name) {
        auto* widget = dialog.findChild<Widget*>(QString::fromUtf8(name));
        if (!widget) {
            throw std::runtime_error(std::string("no field ") + name);
        }
        return widget;
    }

    // setText replaces the whole content, so a test can call this repeatedly on one dialog without
    // clearing the field first.
    static void typeAddress(const CSettingsDlg& dialog, const std::string& address) {
        field<QLineEdit>(dialog, "editApiBase")->setText(QString::fromStdString(address));
    }

    // click() runs the connected slots before it returns, so callers can check the outcome on the
    // next line. It works on a dialog that was never shown, which is why many tests skip show().
    static void clickOk(const CSettingsDlg& dialog) {
        field<QPushButton>(dialog, "btnOk")->click();
    }

    static std::string resultText(const CSettingsDlg& dialog) {
        return field<QLabel>(dialog, "labelConnectionResult")->text().toStdString();
    }

    // Presses 测试连接 and lets the window run until the outcome is on show.
    static std::string testConnection(CSettingsDlg& dialog) {
        // If the dialog refuses to start a trial, for example over a bad address,
        // isTestingConnection() is false straight away, the loop is skipped and the label's
        // present text is returned.
        field<QPushButton>(dialog, "btnTestConnection")->click();
        QElapsedTimer waited;
        waited.start();
        // The outcome reaches the dialog through the event loop, so events must be processed while
        // waiting; sleeping alone would never end the trial. After 60 s the loop gives up and the
        // caller compares whatever the label then says, which turns a hang into a failed
        // expectation. The 5 ms sleep keeps the wait from spinning.
        while (dialog.isTestingConnection() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return resultText(dialog);
    }

    // Declared first because the constructor needs its work folder and because members are
    // destroyed in reverse: the environment variable is put back before the fixture goes.
    AppFixture h;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", std::nullopt};
    AppSettings m_unreachable;
};

TEST_F(SettingsDialogTest, FieldsShowTheSettingsAndAreNamedForAssistiveTechnology) {
    // Settings not named here take their defaults, since the whole struct is replaced. The values
    // must be in place before open(), as the dialog is expected to show what is in use when it is
    // opened.
    h.dialog->session().applySettings({.apiBase = "http://monitor.example/api",
                                       .alertStyle = AlertStyle::Both,
                                       .alertOnlyOnChange = true,
                                       .taskListMinutes = 7,
                                       .reportsMinutes = 40,
                                       .timeoutSeconds = 45,
                                       .historyDays = 30});
    const auto dialog = open();
    EXPECT_EQ(field<QLineEdit>(*dialog, "editApiBase")->text(), "http://monitor.example/api");
    EXPECT_EQ(field<QComboBox>(*dialog, "comboAlertStyle")->currentText(), "两者");
    EXPECT_TRUE(field<QCheckBox>(*dialog, "chkOnlyOnChange")->isChecked());
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTaskListMinutes")->value(), 7);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinReportsMinutes")->value(), 40);
    // The start-at-logon state is not part of AppSettings. It reflects the entry in the
    // configuration home, which is empty for a new test.
    EXPECT_FALSE(field<QCheckBox>(*dialog, "chkAutostart")->isChecked());
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTaskListMinutes")->minimum(), 1);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinReportsMinutes")->minimum(), 5);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTimeoutSeconds")->value(), 45);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTimeoutSeconds")->minimum(), 10);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTimeoutSeconds")->maximum(), 600);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinHistoryDays")->value(), 30);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinHistoryDays")->minimum(), 1);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinHistoryDays")->maximum(), 36500);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinTimeoutSeconds")->accessibleName(), "超时（秒）");
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinHistoryDays")->accessibleName(), "事件保留天数");

    // The list is kept by hand, so a new field is covered only once its object name is added here.
    for (const char* name :
         {"editApiBase", "comboAlertStyle", "chkOnlyOnChange", "spinTaskListMinutes",
          "spinReportsMinutes", "spinTimeoutSeconds", "spinHistoryDays", "chkAutostart", "chkSound",
          "editSoundFile", "spinRepeatSound", "btnPreviewSound", "btnTestConnection",
          "labelConnectionResult"}) {
        const auto* widget = field<QWidget>(*dialog, name);
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        // The result label is only read, never operated, so it needs a name for screen readers but
        // no place in the tab order.
        if (std::string(name) != "labelConnectionResult") {
            // Qt's focus policies are bit sets: TabFocus is 1, ClickFocus 2 and StrongFocus 11,
            // which includes both. A field with ClickFocus gives 2 & 1 = 0 and fails, because the
            // keyboard could not reach it.
            EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0) << name << " is out of reach";
        }
    }
    // Every label with a mnemonic leads to its field.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // In a QLabel the ampersand marks a shortcut only when a buddy is set; without one it
        // would be shown as a plain character and lead nowhere.
        if (label->text().contains('&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, BadAddressIsExplainedBesideTheFieldAndNothingIsSaved) {
    const AppSettings before = h.dialog->settings();
    const auto dialog = open();
    // A child widget counts as visible only while its window is shown, so without this the check
    // on the error label could not succeed.
    dialog->show();
    // In order: no scheme, a scheme other than HTTP, no host, a blank inside the host, and no
    // address at all.
    for (const std::string bad : {"monitor.example/api", "ftp://monitor.example", "http:///api",
                                  "http://monitor example", ""}) {
        typeAddress(*dialog, bad);
        // A valid change goes along with the bad address to show that OK takes all fields or none:
        // the 9 must reach neither the file nor the window.
        field<QSpinBox>(*dialog, "spinTaskListMinutes")->setValue(9);
        clickOk(*dialog);
        const QLabel* error = field<QLabel>(*dialog, "labelApiBaseError");
        EXPECT_TRUE(error->isVisible()) << bad;
        EXPECT_FALSE(error->text().isEmpty()) << bad;
        EXPECT_TRUE(dialog->isVisible()) << bad;
        EXPECT_FALSE(std::filesystem::exists(settingsFile())) << bad;
        EXPECT_EQ(h.dialog->settings(), before) << bad;
    }
    // The same dialog is used again, so this also shows that earlier refusals do not keep a
    // corrected address from being accepted.
    typeAddress(*dialog, "http://monitor.example");
    clickOk(*dialog);
    EXPECT_FALSE(field<QLabel>(*dialog, "labelApiBaseError")->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, EnterInTheAddressFieldValidatesAsOkDoes) {
    const auto dialog = open();
    dialog->show();
    typeAddress(*dialog, "not an address");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event goes to the line edit itself, as a real key press would, rather than to the OK
    // button, so the way from the field to the validation is part of the test.
    QCoreApplication::sendEvent(field<QLineEdit>(*dialog, "editApiBase"), &enter);
    EXPECT_TRUE(field<QLabel>(*dialog, "labelApiBaseError")->isVisible());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SettingsDialogTest, OkSavesTheSettingsAndHandsThemToTheWindow) {
    WriteFile("keep.txt", "");
    // Writing the file needs its folder, which the fixture only names.
    std::filesystem::create_directories(settingsFile().parent_path());
    // A section the dialog knows nothing about stands in the file first. Saving has to merge into
    // the file; writing it anew would lose the Width line checked at the end.
    WriteFile(settingsFile(), "[Window]\nWidth=640\n");
    const auto dialog = open();
    // The blanks at both ends are to be trimmed before validation and saving, while the scheme,
    // port and path stay as typed.
    typeAddress(*dialog, "  https://monitor.example:8443/api/  ");
    field<QComboBox>(*dialog, "comboAlertStyle")->setCurrentIndex(1);
    field<QCheckBox>(*dialog, "chkOnlyOnChange")->setChecked(true);
    field<QSpinBox>(*dialog, "spinTaskListMinutes")->setValue(2);
    field<QSpinBox>(*dialog, "spinReportsMinutes")->setValue(15);
    field<QSpinBox>(*dialog, "spinTimeoutSeconds")->setValue(60);
    field<QSpinBox>(*dialog, "spinHistoryDays")->setValue(90);
    clickOk(*dialog);
    const AppSettings expected{.apiBase = "https://monitor.example:8443/api",
                               .alertStyle = AlertStyle::Notification,
                               .alertOnlyOnChange = true,
                               .taskListMinutes = 2,
                               .reportsMinutes = 15,
                               .timeoutSeconds = 60,
                               .historyDays = 90};
    EXPECT_EQ(h.dialog->settings(), expected);
    // Reading the file afresh checks the saving apart from the window's copy. Since whole structs
    // are compared, a changed setting that was handed over but not written fails here.
    EXPECT_EQ(LoadAppSettings(settingsFile(), nullptr), expected);
    EXPECT_THAT(SplitLines(ReadFile(settingsFile())), ::testing::Contains("Width=640"));
}

// The sound's settings are fields of the dialog; 试听 plays the failure sound as the fields say,
// through the window's player, checked or not; 确定 hands them to the window's sounds.
TEST_F(SettingsDialogTest, SoundFieldsAndPreviewPlayWhatTheFieldsSay) {
    // Stands in for real sound output and keeps each request in order, so the test can compare
    // exactly what would have been played.
    struct Recorder : SoundPlayer {
        void play(const Sound& sound) override { played.push_back(sound); }
        std::vector<Sound> played;
    } player;
    h.dialog->setSoundPlayer(&player);
    h.dialog->session().applySettings({.sound = true, .repeatSoundMinutes = 3});
    auto dialog = open();
    // The dialog holds a player of its own, separate from the one given to the window, so the
    // preview button needs the recorder too.
    dialog->setSoundPlayer(&player);
    EXPECT_TRUE(field<QCheckBox>(*dialog, "chkSound")->isChecked());
    EXPECT_EQ(field<QLineEdit>(*dialog, "editSoundFile")->text(), "");
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinRepeatSound")->value(), 3);
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinRepeatSound")->minimum(), 0);
    // A QSpinBox shows its special text in place of the number when it stands at its minimum, here
    // 0, so 0 minutes reads as no repetition.
    EXPECT_EQ(field<QSpinBox>(*dialog, "spinRepeatSound")->specialValueText(), "不重复");
    field<QPushButton>(*dialog, "btnPreviewSound")->click();
    // The box is cleared before the second preview to show that the preview does not depend on it.
    field<QCheckBox>(*dialog, "chkSound")->setChecked(false);
    field<QLineEdit>(*dialog, "editSoundFile")->setText(" /home/me/alarm.oga ");
    field<QPushButton>(*dialog, "btnPreviewSound")->click();
    // The first click came with no file in the field and gave the named sound. The second came
    // with the box off and a path between blanks and gave the file, trimmed. Exactly two entries
    // also means that neither click played twice.
    EXPECT_EQ(player.played,
              (std::vector<Sound>{{.name = "dialog-error"}, {.file = "/home/me/alarm.oga"}}));
    field<QCheckBox>(*dialog, "chkSound")->setChecked(true);
    field<QSpinBox>(*dialog, "spinRepeatSound")->setValue(0);
    clickOk(*dialog);
    EXPECT_TRUE(h.dialog->settings().sound);
    EXPECT_EQ(h.dialog->settings().soundFile, "/home/me/alarm.oga");
    EXPECT_EQ(h.dialog->settings().repeatSoundMinutes, 0);
    EXPECT_EQ(LoadAppSettings(settingsFile(), nullptr).soundFile, "/home/me/alarm.oga");
    // The window's sounds follow: a failure now plays the user's file.
    player.played.clear();
    // Asking the window's sounds directly saves staging a failing task. The earlier previews were
    // cleared from the recorder, so the one entry left must come from this call.
    h.dialog->alertSounds().play(SoundEvent::Failure);
    EXPECT_EQ(player.played, std::vector<Sound>{{.file = "/home/me/alarm.oga"}});
}

// The scramble key is no field of the dialog: the remembered password is still written and read
// with the key the program started with.
TEST_F(SettingsDialogTest, OkKeepsTheScrambleKeyOfTheRememberedPassword) {
    h.dialog->session().applySettings({.apiBase = h.service.baseUrl(), .scrambleKey = 0x1234});
    // The temporary pointer lives until the end of the full expression, so the dialog exists for
    // the whole click and is destroyed right after it.
    clickOk(*open());
    EXPECT_EQ(h.dialog->settings().scrambleKey, 0x1234);
    h.dialog->session().setAccount("demo", "demo123");
    h.dialog->SaveUserInfo();
    // Reading with the same key must give back the password. Had OK reset the key to its default,
    // SaveUserInfo would have written the file with another one.
    EXPECT_EQ(LoadAccount(kCredentialFile, 0x1234).password, "demo123");
}

// A window pointed nowhere is pointed at the demo service from the dialog alone and logs in.
TEST_F(SettingsDialogTest, NewAddressIsUsedFromTheNextTransferOn) {
    h.dialog->session().applySettings(m_unreachable);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), ElementsAre("无法连接监控宝服务器，请检查网络连接！"));
    // Clearing the box list here keeps the first, failed start out of what follows.
    h.boxes.clear();

    const auto dialog = open();
    // The slash added at the end must not survive: the last check expects the saved address to
    // equal the base URL without it.
    typeAddress(*dialog, h.service.baseUrl() + "/");
    clickOk(*dialog);
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(h.taskItems().size(), 12u);
    // The failed start went to the unreachable address, so the service has seen a single list
    // request, the one from the second start.
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);
    EXPECT_EQ(LoadAppSettings(settingsFile(), nullptr).apiBase, h.service.baseUrl());
}

TEST_F(SettingsDialogTest, ChangedIntervalsRestartRunningTimersOnly) {
    using Session = MonitoringSession;
    // The test walks through three states: running timers take the new intervals at once, stopped
    // timers stay stopped when settings change, and the next start uses the value saved in
    // between.
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // Asserted rather than expected, because the restart checks below mean nothing unless the
    // timer was already running. Timers count in milliseconds: 5 minutes × 60 × 1000 = 300'000.
    ASSERT_TRUE(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).isActive());
    ASSERT_EQ(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).interval(),
              300'000);

    auto dialog = open();
    field<QSpinBox>(*dialog, "spinTaskListMinutes")->setValue(2);
    field<QSpinBox>(*dialog, "spinReportsMinutes")->setValue(10);
    clickOk(*dialog);
    EXPECT_TRUE(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).isActive());
    EXPECT_TRUE(SessionTimer(h.dialog->session(), Session::kRefreshReportsTimer).isActive());
    // 2 minutes give 120'000 ms here, and the 10 minutes for the reports give 600'000 ms below.
    EXPECT_EQ(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).interval(),
              120'000);
    EXPECT_EQ(SessionTimer(h.dialog->session(), Session::kRefreshReportsTimer).interval(), 600'000);

    h.dialog->OnBnClickedStop();
    dialog = open();
    field<QSpinBox>(*dialog, "spinTaskListMinutes")->setValue(3);
    clickOk(*dialog);
    // Applying settings to a stopped session must not start its timers; the 3 minutes just saved
    // only show after the next start, as 180'000 ms.
    EXPECT_FALSE(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).isActive());
    EXPECT_FALSE(SessionTimer(h.dialog->session(), Session::kRefreshReportsTimer).isActive());
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(SessionTimer(h.dialog->session(), Session::kRefreshTaskListTimer).interval(),
              180'000);
}

// One row of the outcome table: the account typed in the main window, whether the address leads to
// the demo service, and the exact text the dialog must show. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct ConnectionCase {
    std::string name;
    std::string user;
    std::string password;
    bool reachable;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const ConnectionCase& given, std::ostream* out) {
    *out << given.name;
}

class TestConnectionTest : public SettingsDialogTest,
                           public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(TestConnectionTest, SaysTheOutcomeWithoutTouchingTheTaskList) {
    // The content is deliberately no task list, so any download that overwrote the working copy
    // would show.
    WriteFile(kTaskListFile, "the working copy");
    h.dialog->InitTaskTree();
    // The trial download goes to a temporary folder of this test's own.
    std::filesystem::create_directory(h.workDir.path() / "tmp");
    // The variable is set only after its folder exists, and it is put back when the test ends.
    // With a folder of its own the test can prove that nothing was left behind, which a shared
    // temporary folder would not allow.
    const ScopedEnv temporaryFolder("TMPDIR", (h.workDir.path() / "tmp").string());
    h.typeAccount(GetParam().user, GetParam().password);
    const auto dialog = open();
    typeAddress(*dialog, GetParam().reachable ? h.service.baseUrl() : "http://127.0.0.1:9");
    EXPECT_EQ(testConnection(*dialog), GetParam().text);
    EXPECT_EQ(ReadFile(kTaskListFile), "the working copy");
    EXPECT_THAT(h.taskItems(), IsEmpty());
    EXPECT_THAT(h.dialog->session().taskList(), IsEmpty());
    // Listing the whole work folder also catches files nobody thought to look for: a config folder
    // or an account file would be an extra entry.
    EXPECT_THAT(FolderEntries(h.workDir.path()), ElementsAre("list.zv", "tmp"));
    EXPECT_THAT(FolderEntries(h.workDir.path() / "tmp"), IsEmpty())
        << "the trial download is removed";
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    // Testing saves nothing and changes nothing in use.
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    // The address in use is still the service's, even in the unreachable case where the field held
    // another one.
    EXPECT_EQ(h.dialog->settings().apiBase, h.service.baseUrl());
}

// The case without an account uses a reachable address on purpose: its text must come from the
// missing account, not from a failed connection.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TestConnectionTest,
    ::testing::Values(
        ConnectionCase{"Ok", "demo", "demo123", true, "连接成功，共 12 个监控项目"},
        ConnectionCase{"Rejected", "demo", "wrong", true, "监控宝的用户名和密码不正确"},
        ConnectionCase{"Unreachable", "demo", "demo123", false, "无法连接监控宝服务器"},
        ConnectionCase{"NoAccount", "", "", true, "请先在主窗口填写监控宝的用户名和密码"}),
    [](const ::testing::TestParamInfo<ConnectionCase>& param_info) {
        return param_info.param.name;
    });

// An error status is told apart from a refused account, whatever its body looks like.
TEST_F(SettingsDialogTest, TestConnectionNamesTheServiceErrorStatus) {
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 503,
                                                 .body = "<error><code>503</code></error>",
                                                 .contentType = "application/xml"});
    h.typeAccount("demo", "demo123");
    const auto dialog = open();
    typeAddress(*dialog, h.service.baseUrl());
    EXPECT_EQ(testConnection(*dialog), "监控宝服务器返回错误 HTTP 503");
    // The second trial runs in the same dialog, so it also shows that a finished trial leaves the
    // button usable. Unlike 503, status 401 is reported as a refused account, here with an HTML
    // body.
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 401, .body = "<html></html>"});
    EXPECT_EQ(testConnection(*dialog), "监控宝的用户名和密码不正确");
}

// A good answer that holds no task list means, as at a start, that the account was not accepted.
TEST_F(SettingsDialogTest, TestConnectionCallsAnAnswerWithoutATaskListARefusal) {
    h.service.setCannedAnswer(
        demo::CannedAnswer{.status = 200, .body = "<html>", .taskListOnly = true});
    h.typeAccount("demo", "demo123");
    const auto dialog = open();
    typeAddress(*dialog, h.service.baseUrl());
    EXPECT_EQ(testConnection(*dialog), "监控宝的用户名和密码不正确");
}

// A document past the size cap is named as such, not by its status 200.
TEST_F(SettingsDialogTest, TestConnectionNamesAnOversizedDocument) {
    h.service.setFault(demo::Fault::Oversized);
    h.typeAccount("demo", "demo123");
    const auto dialog = open();
    typeAddress(*dialog, h.service.baseUrl());
    EXPECT_EQ(testConnection(*dialog), "监控宝服务器返回的文档过大");
}

// Threads of this process.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// However the dialog goes while a trial connection waits on a service that never answers, the
// trial ends with it, long before the stall rule (20 s) would end its transfer: its thread is
// gone, the window's cursor is back and nothing is shown later.
TEST_F(SettingsDialogTest, ClosingTheDialogEndsTheTrialConnectionAtOnce) {
    // The closing step takes the owning pointer by reference because one of the ways destroys the
    // dialog, leaving the pointer null for the checks that follow.
    struct Way {
        const char* what;
        std::function<void(std::unique_ptr<CSettingsDlg>&)> close;
    };
    const std::vector<Way> ways = {
        {"取消", [](auto& dialog) { field<QPushButton>(*dialog, "btnCancel")->click(); }},
        {"the window's close button", [](auto& dialog) { dialog->close(); }},
        {"Esc",
         [](auto& dialog) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(dialog.get(), &escape);
         }},
        {"destroyed", [](auto& dialog) { dialog.reset(); }},
    };
    // With this fault the service takes the request and stays silent, so the trial is still
    // waiting whenever the dialog is closed.
    h.service.setFault(demo::Fault::Silent);
    h.typeAccount("demo", "demo123");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        auto dialog = open();
        dialog->show();
        typeAddress(*dialog, h.service.baseUrl());
        // Both baselines are taken afresh in each round, after the dialog is shown, so that only
        // the trial adds to them. Requests pile up over the rounds: the first goes from 0 to 1,
        // the second from 1 to 2.
        const std::size_t threadsBefore = ThreadCount();
        const std::size_t requestsBefore = h.service.requestCount();
        field<QPushButton>(*dialog, "btnTestConnection")->click();
        ASSERT_TRUE(dialog->isTestingConnection());
        EXPECT_EQ(resultText(*dialog), "正在连接…");
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        QElapsedTimer waited;
        waited.start();
        // Closing before the request has arrived would test a transfer that has hardly begun. The
        // wait is limited to 10 s, and the assertion after it ends the test if no request came.
        while (h.service.requestCount() == requestsBefore && waited.elapsed() < 10'000) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(h.service.requestCount(), requestsBefore + 1) << "the trial is on its way";
        EXPECT_EQ(ThreadCount(), threadsBefore + 1);

        QElapsedTimer closing;
        closing.start();
        way.close(dialog);
        // The limit is half of the 20 s stall rule, so a close that merely waited for that rule
        // would fail, while a slow machine still has plenty of room.
        EXPECT_LT(closing.elapsed(), 10'000);
        // No events are processed between closing and this count, so the thread must have ended by
        // the time the closing call returns, not at some later turn of the event loop.
        EXPECT_EQ(ThreadCount(), threadsBefore);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Anything the trial had queued would be delivered now. A late outcome would show up in
        // the checks below or as a message box at the end.
        h.processEvents();
        if (dialog) {
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_FALSE(dialog->isTestingConnection());
            EXPECT_TRUE(field<QPushButton>(*dialog, "btnTestConnection")->isEnabled());
            // The progress text shown during the trial must be gone too, or a dialog that was kept
            // would still claim to be connecting.
            EXPECT_EQ(resultText(*dialog), "");
        }
    }
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
}

TEST_F(SettingsDialogTest, TestConnectionChecksTheAddressFirst) {
    h.typeAccount("demo", "demo123");
    const auto dialog = open();
    dialog->show();
    // The scheme is missing, so the click must stop at the validation: the error appears beside
    // the field, the result stays empty and the service sees no request.
    typeAddress(*dialog, "127.0.0.1:8080");
    field<QPushButton>(*dialog, "btnTestConnection")->click();
    EXPECT_TRUE(field<QLabel>(*dialog, "labelApiBaseError")->isVisible());
    EXPECT_EQ(resultText(*dialog), "");
    EXPECT_EQ(h.service.requestCount(), 0u);
}

TEST_F(SettingsDialogTest, AutostartBoxShowsAndChangesTheEntry) {
    const auto entry = h.workDir.path() / "config" / "autostart" / "ZVShortCut.desktop";
    auto dialog = open();
    ASSERT_FALSE(field<QCheckBox>(*dialog, "chkAutostart")->isChecked());
    field<QCheckBox>(*dialog, "chkAutostart")->setChecked(true);
    clickOk(*dialog);
    ASSERT_TRUE(std::filesystem::exists(entry));
    // The entry names the folder the program runs in, here the fixture's work folder, as the
    // directory to start from.
    EXPECT_THAT(SplitLines(ReadFile(entry)),
                ::testing::Contains("Path=" + h.workDir.path().string()));

    // A new dialog reads the state from the entry written by the first one. Clearing the box and
    // pressing OK must then remove the file, not just change its content.
    dialog = open();
    ASSERT_TRUE(field<QCheckBox>(*dialog, "chkAutostart")->isChecked());
    field<QCheckBox>(*dialog, "chkAutostart")->setChecked(false);
    clickOk(*dialog);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
}

TEST_F(SettingsDialogTest, CancelChangesNothing) {
    const AppSettings before = h.dialog->settings();
    const auto dialog = open();
    typeAddress(*dialog, "http://elsewhere.example");
    // The autostart box is changed as well, since its effect lies outside the settings file:
    // Cancel has to leave both places alone.
    field<QCheckBox>(*dialog, "chkAutostart")->setChecked(true);
    field<QPushButton>(*dialog, "btnCancel")->click();
    EXPECT_EQ(h.dialog->settings(), before);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    EXPECT_FALSE(IsAutostartRegistered());
}

TEST_F(SettingsDialogTest, ContextMenuOpensTheDialogModally) {
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    auto* action = h.dialog->findChild<QAction*>("actionSettings");
    ASSERT_NE(action, nullptr);
    const QList<QAction*> actions = h.dialog->actions();
    // Asserted because the lines after it index the list up to 4. The order checked is the one the
    // context menu shows.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0], action);
    EXPECT_EQ(actions[1]->objectName(), "actionHistory");
    EXPECT_EQ(actions[2]->objectName(), "actionAvailabilityReport");
    EXPECT_EQ(actions[3]->objectName(), "actionPauseAlerts");
    EXPECT_EQ(actions[4]->objectName(), "actionAbout");

    bool opened = false;
    // Triggering the action blocks until the modal dialog closes, so the steps inside it are
    // queued beforehand and run in the dialog's own event loop. An assertion that fails in here
    // leaves only the lambda; opened then stays false and the test fails below.
    QTimer::singleShot(0, [&] {
        auto* settings = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(settings, nullptr);
        opened = settings->isModal();
        typeAddress(*settings, "http://from.menu.example");
        clickOk(*settings);
    });
    action->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(h.dialog->settings().apiBase, "http://from.menu.example");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace zarvo::test
