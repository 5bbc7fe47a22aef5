// The flow of control through the real window: every start takes the same path, a start can
// always be stopped, and a confirmed exit ends the program whatever is going on.
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"
#include "views/settings_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTaskListPath = "/site/task/list.xml";
// Ends the event loop with this code when a confirmed exit did not end it.
constexpr int kExitNeverCame = 99;

// Turns the application's own event loop, as the program does, with `during` scheduled inside
// it; returns the loop's exit code.
int RunApplicationLoop(const std::function<void()>& during) {
    QTimer::singleShot(0, during);
    QTimer::singleShot(20s, [] { QCoreApplication::exit(kExitNeverCame); });
    return QCoreApplication::exec();
}

// Waits, with the event loop turning, until `condition` holds or two seconds have passed.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

class SessionFlowTest : public ::testing::Test {
protected:
    // A dialog with the demo account remembered, whose automatic start begins at once.
    void initWithRememberedAccount() {
        ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
        h.dialog->OnInitDialog();
    }

    AppFixture h;
};

// The automatic start runs like the user's: the buttons say so, a second start cannot begin,
// and Stop ends it with nothing of it shown or stored afterwards.
TEST_F(SessionFlowTest, TheAutomaticStartShowsAsRunningAndCanBeStopped) {
    h.service.setFault(demo::Fault::Silent);
    initWithRememberedAccount();
    ASSERT_TRUE(Eventually([&] { return h.requestsFor(kTaskListPath) == 1; }));

    EXPECT_EQ(h.dialog->session().phase(), SessionPhase::Starting);
    EXPECT_TRUE(IsMonitoring(*h.dialog));
    h.dialog->OnBnClickedStart();  // a second start cannot begin
    QCoreApplication::processEvents();
    EXPECT_EQ(h.requestsFor(kTaskListPath), 1u);

    StopButton(*h.dialog)->click();

    EXPECT_TRUE(Settle(*h.dialog));
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_EQ(h.dialog->session().state().text(), "未开始监控");
    EXPECT_FALSE(std::filesystem::exists(kTaskListFile));
    EXPECT_THAT(h.taskItems(), ::testing::IsEmpty());
    EXPECT_THAT(h.boxes.texts(), ::testing::IsEmpty());

    // The service answers again: a new start goes through as usual.
    h.service.setFault(demo::Fault::None);
    h.dialog->OnBnClickedStart();
    EXPECT_TRUE(Settle(*h.dialog));
    EXPECT_EQ(h.taskItems().size(), 12u);
}

// A confirmed exit ends the application's event loop with code 0 in every phase, and nothing
// of the run it cut short is shown or stored afterwards.
TEST_F(SessionFlowTest, AConfirmedExitEndsTheProgramInEveryPhase) {
    struct Case {
        const char* what;
        std::function<void(AppFixture&)> setUp;    // before the event loop runs
        std::function<bool(AppFixture&)> reached;  // the phase to exit from
    };
    const auto startWithSilentService = [](AppFixture& harness) {
        harness.service.setFault(demo::Fault::Silent);
        harness.dialog->OnInitDialog();
        harness.typeAccount("demo", "demo123");
        harness.dialog->OnBnClickedStart();
    };
    const std::vector<Case> cases = {
        {.what = "automatic start, splash up",
         .setUp =
             [](AppFixture& harness) {
                 harness.service.setFault(demo::Fault::Silent);
                 ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
                 harness.dialog->OnInitDialog();
             },
         .reached =
             [](AppFixture& harness) {
                 return harness.dialog->session().phase() == SessionPhase::Starting &&
                        harness.dialog->findChild<QWidget*>("loadingSplash") != nullptr;
             }},
        {.what = "start",
         .setUp = startWithSilentService,
         .reached =
             [](AppFixture& harness) {
                 return harness.requestsFor(kTaskListPath) == 1 &&
                        harness.dialog->session().phase() == SessionPhase::Starting;
             }},
        {.what = "refresh",
         .setUp =
             [](AppFixture& harness) {
                 harness.dialog->OnInitDialog();
                 harness.typeAccount("demo", "demo123");
                 harness.dialog->OnBnClickedStart();
                 Settle(*harness.dialog);
                 harness.boxes.clear();
                 harness.service.setFault(demo::Fault::Silent);
                 harness.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
             },
         .reached =
             [](AppFixture& harness) {
                 return harness.requestsFor(kTaskListPath) == 2 &&
                        harness.dialog->session().phase() == SessionPhase::RefreshingTaskList;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture harness;
        bool exited = false;
        QObject::connect(harness.dialog.get(), &CZarvoDlg::exitConfirmed,
                         [&exited] { exited = true; });
        c.setUp(harness);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const std::size_t boxesBefore = harness.boxes.boxes().size();

        const int code = RunApplicationLoop([&] {
            if (!Eventually([&] { return c.reached(harness); })) {
                ADD_FAILURE() << "the phase to exit from was never reached";
            }
            harness.boxes.setAnswer(QMessageBox::Yes);
            harness.dialog->ConfirmExit();
        });

        EXPECT_EQ(code, 0);
        EXPECT_TRUE(exited);
        EXPECT_EQ(harness.dialog->session().phase(), SessionPhase::Exiting);
        EXPECT_FALSE(harness.dialog->isVisible());
        // Only the exit question came up since.
        EXPECT_EQ(harness.boxes.boxes().size(), boxesBefore + 1);
        EXPECT_EQ(harness.dialog->findChild<QWidget*>("loadingSplash"), nullptr);
    }
}

// Exit confirmed from the tray while the first of a start's alert boxes is open: the box goes,
// the other alerts never come, the reports are not fetched, and the program ends with code 0.
TEST_F(SessionFlowTest, AConfirmedExitWithAlertsStillQueuedShowsNoMoreOfThem) {
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    RememberBox(*h.dialog)->setChecked(false);
    ASSERT_TRUE(SaveAccount(kCredentialFile, "demo", "demo123"));
    bool asked = false;
    h.boxes.whileOpen([&](const ShownBox& box) {
        if (!asked && box.text == kAlertFor10002) {
            asked = true;
            h.boxes.setAnswer(QMessageBox::Yes);
            h.dialog->ConfirmExit();
        }
    });

    const int code = RunApplicationLoop([&] { h.dialog->OnBnClickedStart(); });

    EXPECT_EQ(code, 0);
    EXPECT_THAT(h.boxes.texts(), ::testing::ElementsAre(kAlertFor10002, "确定退出吗?"));
    EXPECT_EQ(h.requestsFor("/report.xml"), 0u);
    // With 记住我的信息 unchecked, exiting still forgets the account.
    EXPECT_FALSE(std::filesystem::exists(kCredentialFile));
}

// Exit confirmed from the tray while the settings dialog runs 测试连接 against a service that
// never answers: the trial ends with the dialog and the program ends with code 0.
TEST_F(SessionFlowTest, AConfirmedExitDuringATrialConnectionEndsTheProgram) {
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    h.service.setFault(demo::Fault::Silent);
    bool trialRunning = false;

    const int code = RunApplicationLoop([&] {
        QTimer::singleShot(0, [&] {
            auto* settings = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(settings, nullptr);
            settings->findChild<QLineEdit*>("editApiBase")
                ->setText(QString::fromStdString(h.service.baseUrl()));
            settings->findChild<QPushButton*>("btnTestConnection")->click();
            trialRunning = Eventually([&] { return h.requestsFor(kTaskListPath) == 1; });
            h.boxes.setAnswer(QMessageBox::Yes);
            h.dialog->ConfirmExit();
        });
        h.dialog->OnSettings();
    });

    EXPECT_TRUE(trialRunning);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace zarvo::test
