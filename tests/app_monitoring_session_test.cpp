// The monitoring session on its own, without a window: it is driven as the dialog drives it and
// a recording view stands where the tree and the alert boxes would be.
#include "app/monitoring_session.h"
#include "demo/demo_service.h"
#include "tests/support/temp_workdir.h"

#include <QApplication>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using Outcome = MonitoringSession::StartOutcome;

// Drives MonitoringSession against an in-process demo service and checks three things: the
// returned outcome, the session's state and timers, and the ordered lines that RecordingView
// collects. SessionHarness starts the service, points the session at it and hands over the view,
// so each test begins with its own set. The task list g_taskList is a global that outlives a
// harness, which is why the constructor clears it. Tests then change the service's behaviour, call
// start() or fireTimer(), and compare view.steps, so the order of view calls is part of what is
// checked.
constexpr const char* kTaskListPath = "/site/task/list.xml";

// Writes down every call, in order, as one line each.
class RecordingView : public MonitoringView {
public:
    void EmptyTaskTree() override { steps.push_back("empty"); }
    void InitTaskTree() override { steps.push_back("root"); }
    void addTaskItem(const task& record, TaskImage image) override {
        // The image alone picks the prefix: record 10002 becomes "failed 10002" with kImageFailed
        // and "task 10002" with another image.
        steps.push_back((image == kImageFailed ? "failed " : "task ") + record.id);
    }
    void showAlertBox(const std::string& message) override { steps.push_back("box " + message); }
    void taskListRead(int result) override { steps.push_back("read " + std::to_string(result)); }
    // The attempt is recorded before the answer is given, so a notification that could not be
    // shown still appears in steps, ahead of boxes that replace it.
    bool showNotification(const RefreshAlerts& alerts) override {
        steps.push_back("notification " + NotificationBody(alerts));
        return notificationsShown;
    }

    bool notificationsShown = true;
    std::vector<std::string> steps;
};

class SessionHarness {
public:
    explicit SessionHarness(AppSettings settings = {}) : service(demo::DefaultDemoConfig()) {
        if (!service.start()) {
            throw std::runtime_error("demo service did not start");
        }
        g_taskList.clear();
        // Replaces whatever apiBase the caller passed, so a test can hand in settings for one
        // field and still reach its own service.
        settings.apiBase = service.baseUrl();
        session = std::make_unique<MonitoringSession>(settings, view);
    }

    MonitoringSession::StartResult start(const std::string& user, const std::string& password) {
        // start() takes no arguments; the credentials have to be in these fields before it is
        // called.
        session->m_strUserName = user;
        session->m_strPassword = password;
        return session->start();
    }

    std::size_t taskListRequests() const {
        std::size_t count = 0;
        for (const std::string& path : service.requestedPaths()) {
            // Only the end of the path is compared, so anything in front of kTaskListPath does not
            // matter to the count.
            count += path.ends_with(kTaskListPath) ? 1 : 0;
        }
        return count;
    }

    // Declaration order matters: the working folder exists before the service starts, and the
    // session, declared last, is destroyed before the view and the service it was given.
    TempWorkDir workDir;
    demo::DemoService service;
    RecordingView view;
    std::unique_ptr<MonitoringSession> session;
};

std::string Box(const char* taskName) {
    return "box " + FailureAlertText(taskName);
}

// The whole start, step by step in the order the window shows it, and no widget made for it.
TEST(MonitoringSessionTest, StartReadsTheTaskListIntoTheViewWithTheAlertsInDocumentOrder) {
    SessionHarness h;
    bool reportsRefreshed = false;
    QObject::connect(h.session.get(), &MonitoringSession::reportsRefreshed,
                     [&] { reportsRefreshed = true; });

    const auto result = h.start("demo", "demo123");
    h.session->DownloadReports();

    EXPECT_EQ(result.outcome, Outcome::Started);
    // Each box comes just before its failed item, so the alert for 10002 precedes "failed 10002".
    // The 17 steps are 12 items, 2 boxes, "empty", "root" and the closing "read 0".
    EXPECT_THAT(h.view.steps,
                ElementsAre("empty", "root", "task 10001", Box("用户登录接口"), "failed 10002",
                            "task 10003", "task 10004", "task 10005", "task 10006",
                            Box("图片存储服务"), "failed 10007", "task 10008", "task 10009",
                            "task 10010", "task 10011", "task 10012", "read 0"));
    EXPECT_EQ(g_taskList.size(), 12u);
    EXPECT_TRUE(h.session->isMonitoring());
    EXPECT_EQ(h.session->state().text(), "2 个监控项目异常");
    EXPECT_TRUE(reportsRefreshed);
    EXPECT_TRUE(std::filesystem::exists("10012.zv"));
    EXPECT_THAT(QApplication::allWidgets(), IsEmpty());
}

TEST(MonitoringSessionTest, EveryOtherStartTellsWhyAndLeavesTheTaskListEmpty) {
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        // Without a value the service answers from its demo accounts; with one it gives the canned
        // answer.
        std::optional<demo::CannedAnswer> answer;
        Outcome outcome;
        std::vector<std::string> steps;
    };
    // Two cases end as Rejected and only the steps tell them apart: a wrong password never reaches
    // taskListRead, while an unreadable list reports "read 1".
    const std::vector<Case> cases = {
        {"empty password", "demo", "", {}, Outcome::EmptyFields, {}},
        {"wrong password", "demo", "wrong", {}, Outcome::Rejected, {"empty", "root"}},
        {"page instead of a list",
         "demo",
         "demo123",
         demo::CannedAnswer{.status = 200, .body = "<html>", .taskListOnly = true},
         Outcome::Rejected,
         {"empty", "root", "read 1"}},
        {"service error",
         "demo",
         "demo123",
         demo::CannedAnswer{.status = 503, .body = "busy"},
         Outcome::ServiceError,
         {"empty", "root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h;
        // A stale entry is planted after the harness has cleared the list; otherwise the emptiness
        // check below would pass even if start() cleared nothing.
        g_taskList = {{.name = "旧", .id = "1"}};
        h.service.setCannedAnswer(c.answer);

        const auto result = h.start(c.user, c.password);

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(h.view.steps, c.steps);
        // A start that fails still leaves the refresh timer running, even when the fields were
        // empty.
        EXPECT_TRUE(h.session->isTimerRunning(MonitoringSession::kRefreshTaskListTimer));
        if (c.outcome == Outcome::EmptyFields) {
            // Zero requests shows that empty fields are turned down before anything is sent.
            EXPECT_EQ(h.service.requestCount(), 0u);
        } else {
            EXPECT_THAT(g_taskList, IsEmpty());
        }
    }
    SessionHarness h;
    // Stopped only after the session has taken its address, so the start goes to a place where the
    // service no longer answers.
    h.service.stop();
    EXPECT_EQ(h.start("demo", "demo123").outcome, Outcome::Unreachable);
}

TEST(MonitoringSessionTest, StopDuringAStartEndsItWithNothingShownAndTheFileKept) {
    SessionHarness h;
    WriteFile("list.zv", "<tasks/>");
    h.service.setFault(demo::Fault::Silent);
    // The timer can fire only because start() lets events run while it waits. With the session as
    // context, the callback is dropped if the session is gone first.
    QTimer::singleShot(200ms, h.session.get(), [&] { h.session->stop(); });

    const auto result = h.start("demo", "demo123");

    EXPECT_EQ(result.outcome, Outcome::Ended);
    // Not even "empty" or "root" is recorded, unlike a rejected start: the tree is left alone
    // until there is an answer.
    EXPECT_THAT(h.view.steps, IsEmpty());
    EXPECT_EQ(ReadFile("list.zv"), "<tasks/>");
    EXPECT_FALSE(h.session->isMonitoring());
    EXPECT_FALSE(h.session->isTimerRunning(MonitoringSession::kRefreshTaskListTimer));
    EXPECT_EQ(h.session->state().text(), "未开始监控");
}

// Ticks that come while a handler runs (or a box of it is open) run once each after it ends.
TEST(MonitoringSessionTest, TicksDuringAHandlerRunOnceAfterIt) {
    SessionHarness h;
    ASSERT_EQ(h.start("demo", "demo123").outcome, Outcome::Started);
    {
        // Marks a handler as running until the inner block closes; the ticks fired inside it have
        // to wait for that.
        MonitoringSession::HandlerScope handler(*h.session);
        for (int i = 0; i < 3; ++i) {
            h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
        }
        // The one request is the start's own; none of the three ticks has sent another.
        EXPECT_EQ(h.taskListRequests(), 1u);
    }
    // The held tick needs the event loop to run. Several rounds also give a wrongly repeated
    // refresh the chance to show up, so a count of 2 means three ticks became one.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(h.taskListRequests(), 2u);
}

// A refresh whose answer is no good task list leaves the last good one everywhere.
TEST(MonitoringSessionTest, AFailedRefreshKeepsTheTasksAndSaysSinceWhen) {
    SessionHarness h;
    ASSERT_EQ(h.start("demo", "demo123").outcome, Outcome::Started);
    // Drops the steps of the successful start, so that the check below sees the refresh alone.
    h.view.steps.clear();
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 500, .body = "down"});

    h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);

    EXPECT_THAT(h.view.steps, IsEmpty());
    EXPECT_EQ(g_taskList.size(), 12u);
    // Only the beginning is compared, because what follows "自" is a time that differs from run to
    // run.
    EXPECT_TRUE(h.session->state().text().starts_with("监控宝服务器返回错误 HTTP 500（自 "));
}

// Which boxes a refresh brings for each alert style, and the boxes that stand in for a
// notification nothing could show.
TEST(MonitoringSessionTest, AlertStylesDecideBetweenBoxesAndANotification) {
    const std::string notification = "notification 用户登录接口、图片存储服务";
    struct Case {
        AlertStyle style;
        bool notificationShown;
        std::vector<std::string> alerts;
    };
    // Boxes replace a failed notification only for the Notification style. With Both they have
    // already been shown, so a failure adds nothing and the last two cases expect the same list.
    const std::vector<Case> cases = {
        {AlertStyle::Box, true, {Box("用户登录接口"), Box("图片存储服务")}},
        {AlertStyle::Notification, true, {notification}},
        {AlertStyle::Notification, false, {notification, Box("用户登录接口"), Box("图片存储服务")}},
        {AlertStyle::Both, true, {Box("用户登录接口"), Box("图片存储服务"), notification}},
        {AlertStyle::Both, false, {Box("用户登录接口"), Box("图片存储服务"), notification}},
    };
    for (const Case& c : cases) {
        // Doubling the style leaves the lowest bit for notificationShown, so each case gets a
        // number of its own in a failure message.
        SCOPED_TRACE(static_cast<int>(c.style) * 2 + (c.notificationShown ? 1 : 0));
        SessionHarness h(AppSettings{.alertStyle = c.style});
        h.view.notificationsShown = c.notificationShown;

        h.start("demo", "demo123");

        std::vector<std::string> alerts;
        for (const std::string& step : h.view.steps) {
            // Keeps the alerts in their order and drops the tree steps, such as "root" and "read
            // 0".
            if (step.starts_with("box ") || step.starts_with("notification ")) {
                alerts.push_back(step);
            }
        }
        EXPECT_EQ(alerts, c.alerts);
    }
}

TEST(MonitoringSessionTest, NewPeriodsRestartOnlyTheRunningTimers) {
    SessionHarness h;
    // New periods on a session that has not started must not start the timer as a side effect.
    h.session->applySettings(AppSettings{.taskListMinutes = 2, .reportsMinutes = 10});
    EXPECT_FALSE(h.session->isTimerRunning(MonitoringSession::kRefreshTaskListTimer));

    // Starts the timers without a login, so this test needs no answer from the service.
    h.session->startTimers();
    h.session->applySettings(AppSettings{.taskListMinutes = 7, .reportsMinutes = 45});

    EXPECT_TRUE(h.session->isTimerRunning(MonitoringSession::kRefreshTaskListTimer));
    // Settings are in minutes and intervals in milliseconds: 7 minutes give 420,000.
    EXPECT_EQ(h.session->timerInterval(MonitoringSession::kRefreshTaskListTimer), 7 * 60'000);
    EXPECT_EQ(h.session->timerInterval(MonitoringSession::kRefreshReportsTimer), 45 * 60'000);
}

}  // namespace
}  // namespace zarvo::test
