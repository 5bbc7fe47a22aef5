// The monitoring session on its own, without a window: it is driven as the dialog drives it and
// a recording view stands where the tree and the alert boxes would be.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "session/modal_guard.h"
#include "session/monitoring_session.h"
#include "session/ui_turns.h"
#include "settings/mute_list.h"
#include "tests/support/file_modes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_fixture.h"
#include "tests/support/session_parts.h"
#include "tests/support/settle.h"
#include "tests/support/temp_workdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using Outcome = StartOutcome;

constexpr const char* kTaskListPath = "/site/task/list.xml";

// Writes down every call, in order, as one line each.
class RecordingView : public MonitoringView {
public:
    void EmptyTaskTree() override { steps.push_back("empty"); }
    void InitTaskTree() override { steps.push_back("root"); }
    void beginTaskList() override { steps.push_back("begin"); }
    void addTaskItems(std::span<const task> records, std::span<const TaskImage> images) override {
        for (std::size_t i = 0; i < records.size(); ++i) {
            steps.push_back((images[i] == kImageFailed ? "failed " : "task ") + records[i].id);
        }
        ++slices;
    }
    void showAlertBox(const TaskAlert& alert) override {
        steps.push_back("box " + FailureAlertText(alert.taskName));
        boxes.push_back(alert);
    }
    void taskListRead(int result) override { steps.push_back("read " + std::to_string(result)); }
    bool showNotification(const RefreshAlerts& alerts) override {
        steps.push_back("notification " + NotificationBody(alerts));
        return notificationsShown;
    }
    void showStartFailure(StartOutcome outcome, const FetchResult& answer) override {
        steps.push_back("failure " + std::to_string(static_cast<int>(outcome)) + " HTTP " +
                        std::to_string(answer.httpStatus));
    }
    void accountChanged() override { steps.push_back("account changed"); }

    bool notificationsShown = true;
    std::vector<std::string> steps;
    std::vector<TaskAlert> boxes;  // of the alert boxes shown
    int slices = 0;                // calls of addTaskItems
};

class SessionHarness {
public:
    explicit SessionHarness(AppSettings settings = {}) : service(demo::DefaultDemoConfig()) {
        StartDemoService(service);
        settings.apiBase = service.baseUrl();
        session = std::make_unique<MonitoringSession>(settings, view);
    }

    // A start by the user, waited for to its end (the reports included).
    StartOutcome start(const std::string& user, const std::string& password) {
        session->setAccount(user, password);
        std::optional<StartOutcome> outcome;
        const auto connection =
            QObject::connect(session.get(), &MonitoringSession::startFinished,
                             [&outcome](StartOutcome finished) { outcome = finished; });
        session->start();
        Settle(*session);
        QObject::disconnect(connection);
        return outcome.value_or(StartOutcome::Ended);
    }

    std::size_t requestsFor(std::string_view suffix) const {
        return service.requestCountFor(suffix);
    }
    std::size_t taskListRequests() const { return requestsFor(kTaskListPath); }

    TempWorkDir workDir;
    demo::DemoService service;
    RecordingView view;
    std::unique_ptr<MonitoringSession> session;
};

std::string Box(const char* taskName) {
    return "box " + FailureAlertText(taskName);
}

std::string Failure(StartOutcome outcome, int httpStatus) {
    return "failure " + std::to_string(static_cast<int>(outcome)) + " HTTP " +
           std::to_string(httpStatus);
}

// A good answer whose list holds one task more than an account may have.
demo::CannedAnswer TooManyTasksAnswer() {
    static const std::string body = demo::TaskListDocument(
        demo::GeneratedTasks(static_cast<int>(kMaxTasksPerAccount) + 1), "UTF-8");
    return {.status = 200,
            .body = body,
            .contentType = "text/xml; charset=UTF-8",
            .taskListOnly = true};
}

void ProcessQueuedWork() {
    ProcessEvents();
}

// The demo account's twelve tasks as the view receives them, the two failing ones each after
// its alert.
const std::vector<std::string> kDemoTaskSteps = {
    "task 10001", Box("用户登录接口"), "failed 10002",      "task 10003",   "task 10004",
    "task 10005", "task 10006",        Box("图片存储服务"), "failed 10007", "task 10008",
    "task 10009", "task 10010",        "task 10011",        "task 10012",   "read 0"};

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The whole start, step by step in the order the window shows it, without any widget.
TEST(MonitoringSessionTest, StartReadsTheTaskListIntoTheViewWithTheAlertsInDocumentOrder) {
    SessionHarness h;

    EXPECT_EQ(h.start("demo", "demo123"), Outcome::Started);

    EXPECT_EQ(h.view.steps, Concat({"begin"}, kDemoTaskSteps));
    EXPECT_EQ(h.session->taskList().size(), 12u);
    EXPECT_TRUE(h.session->isMonitoring());
    EXPECT_EQ(h.session->state().text(), "2 个监控项目异常");
    EXPECT_EQ(h.requestsFor("/report.xml"), 12u);  // the start ends with every report
    // No widget can have been made for it: this program links no Qt Widgets and runs in a
    // QCoreApplication.
}

// A further account's folder is the user's alone whatever the umask, also one an earlier version
// made readable; its documents follow the umask.
class AccountFolderModeTest : public testing::TestWithParam<mode_t> {};

TEST_P(AccountFolderModeTest, IsTheUsersAloneAndItsDocumentsFollowTheUmask) {
    SessionHarness h;
    std::filesystem::create_directories("accounts/old");
    std::filesystem::permissions("accounts/old", std::filesystem::perms(0755));
    const ScopedUmask umask(GetParam());
    for (const char* folder : {"accounts/new", "accounts/old"}) {
        SCOPED_TRACE(folder);
        h.session->setFolder(folder);
        ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
        h.session->stop();
        EXPECT_EQ(PermissionsOf(folder), 0700u);
        EXPECT_EQ(PermissionsOf(std::filesystem::path(folder) / "list.zv"), 0666 & ~GetParam());
        EXPECT_EQ(PermissionsOf(std::filesystem::path(folder) / "10001.zv"), 0666 & ~GetParam());
        h.session = std::make_unique<MonitoringSession>(h.session->settings(), h.view);
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, AccountFolderModeTest, testing::Values(mode_t{077}, mode_t{022}),
                         [](const testing::TestParamInfo<mode_t>& mask) {
                             return UmaskName(mask.param);
                         });

// A start that does not get going tells the user why, and only then shows the stopped state;
// only a refusal forgets the account, and only a fetch that happened empties the task list.
TEST(MonitoringSessionTest, EveryOtherStartTellsWhyAndEndsStopped) {
    struct Case {
        const char* what;
        const char* password = "demo123";
        std::optional<demo::CannedAnswer> answer;
        bool serviceDown = false;
        Outcome outcome;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {.what = "empty password",
         .password = "",
         .outcome = Outcome::EmptyFields,
         .steps = {Failure(Outcome::EmptyFields, 0)}},
        {.what = "wrong password",
         .password = "wrong",
         .outcome = Outcome::Rejected,
         .steps = {"begin", Failure(Outcome::Rejected, 401), "account changed"}},
        {.what = "page instead of a list",
         .answer = demo::CannedAnswer{.status = 200, .body = "<html>", .taskListOnly = true},
         .outcome = Outcome::Rejected,
         .steps = {"begin", "read 1", Failure(Outcome::Rejected, 200), "account changed"}},
        {.what = "service error",
         .answer = demo::CannedAnswer{.status = 503, .body = "busy"},
         .outcome = Outcome::ServiceError,
         .steps = {"begin", Failure(Outcome::ServiceError, 503)}},
        {.what = "a list of more tasks than an account may have",
         .answer = TooManyTasksAnswer(),
         .outcome = Outcome::ServiceError,
         .steps = {"begin", Failure(Outcome::ServiceError, 200)}},
        {.what = "service down",
         .serviceDown = true,
         .outcome = Outcome::Unreachable,
         .steps = {"begin", Failure(Outcome::Unreachable, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h;
        // A list read before the start, which a failed start must not leave behind.
        WriteFile(kTaskListFile,
                  "<tasks><task><task_name>旧</task_name><task_id>1</task_id>"
                  "</task></tasks>");
        h.session->ParseTaskList();
        ASSERT_EQ(h.session->taskList().size(), 1u);
        h.view.steps.clear();
        h.service.setCannedAnswer(c.answer);
        if (c.serviceDown) {
            h.service.stop();
        }
        bool toldBeforeStopped = false;
        QObject::connect(
            h.session.get(), &MonitoringSession::monitoringChanged, [&](bool monitoring) {
                toldBeforeStopped =
                    !monitoring && std::ranges::any_of(h.view.steps, [](const std::string& step) {
                        return step.starts_with("failure");
                    });
            });

        EXPECT_EQ(h.start("demo", c.password), c.outcome);

        EXPECT_EQ(h.view.steps, c.steps);
        EXPECT_FALSE(h.session->isMonitoring());
        EXPECT_TRUE(SessionTimer(*h.session, MonitoringSession::kRefreshTaskListTimer).isActive());
        EXPECT_EQ(h.session->state().text(), "未开始监控");
        const bool fetched = c.outcome != Outcome::EmptyFields;
        EXPECT_EQ(h.session->taskList().size(), fetched ? 0u : 1u);
        EXPECT_EQ(toldBeforeStopped, fetched);  // the stopped state comes after the message
        EXPECT_EQ(h.session->userName(), c.outcome == Outcome::Rejected ? "" : "demo");
    }
}

// The start with the remembered account ends quietly either way; only a good one fetches the
// reports.
TEST(MonitoringSessionTest, AutomaticStartIsQuietAndFetchesTheReportsOfAGoodList) {
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good ? "good account" : "refused account");
        SessionHarness h;
        h.session->setAccount("demo", good ? "demo123" : "changed since");
        bool reportsRefreshed = false;
        QObject::connect(h.session.get(), &MonitoringSession::reportsRefreshed,
                         [&] { reportsRefreshed = true; });

        h.session->start(StartKind::Automatic);
        Settle(*h.session);

        EXPECT_EQ(h.view.steps,
                  good ? Concat({"root"}, kDemoTaskSteps) : std::vector<std::string>{"root"});
        EXPECT_TRUE(h.session->isMonitoring());
        EXPECT_EQ(h.requestsFor("/report.xml"), good ? 12u : 0u);
        EXPECT_EQ(reportsRefreshed, good);
        EXPECT_EQ(h.session->password(), good ? "demo123" : "changed since");
        if (!good) {
            EXPECT_TRUE(h.session->state().text().starts_with("监控宝的用户名和密码不正确（自 "));
        }
    }
}

TEST(MonitoringSessionTest, StopDuringAStartEndsItWithNothingShownAndTheFileKept) {
    SessionHarness h;
    WriteFile("list.zv", "<tasks/>");
    h.service.setFault(demo::Fault::Silent);
    QTimer::singleShot(200ms, h.session.get(), [&] { h.session->stop(); });

    EXPECT_EQ(h.start("demo", "demo123"), Outcome::Ended);

    EXPECT_THAT(h.view.steps, IsEmpty());
    EXPECT_EQ(ReadFile("list.zv"), "<tasks/>");
    EXPECT_FALSE(h.session->isMonitoring());
    EXPECT_FALSE(SessionTimer(*h.session, MonitoringSession::kRefreshTaskListTimer).isActive());
    EXPECT_EQ(h.session->state().text(), "未开始监控");
}

// Ticks that come while a box is open run once each after it closes.
TEST(MonitoringSessionTest, TicksWhileABoxIsOpenRunOnceAfterIt) {
    SessionHarness h;
    ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
    {
        const ModalTracker::Scope box;
        for (int i = 0; i < 3; ++i) {
            h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
            h.session->fireTimer(MonitoringSession::kRefreshReportsTimer);
        }
        ProcessQueuedWork();
        EXPECT_EQ(h.taskListRequests(), 1u);
        EXPECT_EQ(h.requestsFor("/report.xml"), 12u);
    }
    Settle(*h.session);
    EXPECT_EQ(h.taskListRequests(), 2u);
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);
}

// A stop forgets the ticks held back before it.
TEST(MonitoringSessionTest, StopDropsTheHeldBackTicks) {
    SessionHarness h;
    ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
    {
        const ModalTracker::Scope box;
        h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
        h.session->stop();
    }
    ProcessQueuedWork();
    EXPECT_EQ(h.taskListRequests(), 1u);
}

// A refresh whose answer is no good task list leaves the last good one everywhere: an error
// answer, or a list of more tasks than an account may have, which is not read at all.
TEST(MonitoringSessionTest, AFailedRefreshKeepsTheTasksAndSaysSinceWhen) {
    struct Case {
        const char* what;
        demo::CannedAnswer answer;
        const char* state;
    };
    const std::vector<Case> cases = {
        {.what = "error answer",
         .answer = {.status = 500, .body = "down"},
         .state = "监控宝服务器返回错误 HTTP 500（自 "},
        {.what = "too many tasks",
         .answer = TooManyTasksAnswer(),
         .state = "任务过多：监控项目超过 100000 个（自 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h;
        ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
        h.view.steps.clear();
        h.service.setCannedAnswer(c.answer);

        h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
        Settle(*h.session);

        EXPECT_THAT(h.view.steps, IsEmpty());
        EXPECT_EQ(h.session->taskList().size(), 12u);
        EXPECT_TRUE(h.session->state().text().starts_with(c.state)) << h.session->state().text();
        EXPECT_TRUE(h.session->isMonitoring());
    }
}

// Which boxes a refresh brings for each alert style, and the boxes that stand in for a
// notification nothing could show.
TEST(MonitoringSessionTest, AlertStylesDecideBetweenBoxesAndANotification) {
    const std::string notification = "notification 用户登录接口、图片存储服务";
    const std::vector<std::string> boxes = {Box("用户登录接口"), Box("图片存储服务")};
    struct Case {
        const char* what;
        AlertStyle style;
        bool notificationShown;
        std::vector<std::string> alerts;
    };
    const std::vector<Case> cases = {
        {.what = "boxes", .style = AlertStyle::Box, .notificationShown = true, .alerts = boxes},
        {.what = "notification shown",
         .style = AlertStyle::Notification,
         .notificationShown = true,
         .alerts = {notification}},
        {.what = "notification nowhere to show",
         .style = AlertStyle::Notification,
         .notificationShown = false,
         .alerts = Concat({notification}, boxes)},
        {.what = "both",
         .style = AlertStyle::Both,
         .notificationShown = true,
         .alerts = Concat(boxes, {notification})},
        {.what = "both, notification nowhere to show",
         .style = AlertStyle::Both,
         .notificationShown = false,
         .alerts = Concat(boxes, {notification})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h(AppSettings{.alertStyle = c.style});
        h.view.notificationsShown = c.notificationShown;

        ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);

        std::vector<std::string> alerts;
        for (const std::string& step : h.view.steps) {
            if (step.starts_with("box ") || step.starts_with("notification ")) {
                alerts.push_back(step);
            }
        }
        EXPECT_EQ(alerts, c.alerts);
    }
}

// With alerts only on a change, a task failing again at the next refresh brings no box.
TEST(MonitoringSessionTest, OnlyOnChangeAlertsATaskOnceWhileItKeepsFailing) {
    SessionHarness h(AppSettings{.alertOnlyOnChange = true});
    ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
    EXPECT_EQ(h.view.steps, Concat({"begin"}, kDemoTaskSteps));
    h.view.steps.clear();

    h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.session);

    EXPECT_EQ(std::count_if(h.view.steps.begin(), h.view.steps.end(),
                            [](const std::string& step) { return step.starts_with("box "); }),
              0);
    EXPECT_EQ(h.view.steps.size(), 1u + 12u + 1u);  // begin, the tasks, read
}

TEST(MonitoringSessionTest, NewPeriodsRestartOnlyTheRunningTimers) {
    SessionHarness h;
    h.session->applySettings(AppSettings{.taskListMinutes = 2, .reportsMinutes = 10});
    EXPECT_FALSE(SessionTimer(*h.session, MonitoringSession::kRefreshTaskListTimer).isActive());

    h.session->launch();
    h.session->applySettings(AppSettings{.taskListMinutes = 7, .reportsMinutes = 45});

    EXPECT_TRUE(SessionTimer(*h.session, MonitoringSession::kRefreshTaskListTimer).isActive());
    EXPECT_EQ(SessionTimer(*h.session, MonitoringSession::kRefreshTaskListTimer).interval(),
              7 * 60'000);
    EXPECT_EQ(SessionTimer(*h.session, MonitoringSession::kRefreshReportsTimer).interval(),
              45 * 60'000);
}

// The session's phases as a table: events go in one after the other, without the event loop
// turning in between, so no answer can come back before an "answers" step lets it.
TEST(MonitoringSessionTest, EventsMoveThePhaseAsTheTableSays) {
    enum class Event {
        Start,
        AutoStart,
        TickList,
        TickReports,
        RefreshNow,
        BoxOpens,
        BoxCloses,
        Stop,
        Exit,
        Answers,  // the event loop turns until the transfers and held-back ticks are done
    };
    constexpr std::size_t kAny = SIZE_MAX;
    struct Step {
        Event event;
        SessionPhase phase;
        std::size_t listRequests = kAny;  // checked after "answers" steps
        std::size_t reportRequests = kAny;
    };
    using P = SessionPhase;
    using E = Event;
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a start, then a tick",
         {{E::Start, P::Starting},
          {E::Answers, P::Monitoring, 1, 12},
          {E::TickList, P::RefreshingTaskList},
          {E::Answers, P::Monitoring, 2, 12},
          {E::TickReports, P::RefreshingReports},
          {E::Answers, P::Monitoring, 2, 24}}},
        {"ticks during a start run once each after it",
         {{E::Start, P::Starting},
          {E::TickList, P::Starting},
          {E::TickList, P::Starting},
          {E::TickReports, P::Starting},
          {E::Answers, P::Monitoring, 2, 24}}},
        {"a box holds ticks and 立即刷新 back until it closes",
         {{E::Start, P::Starting},
          {E::Answers, P::Monitoring, 1, 12},
          {E::BoxOpens, P::Monitoring},
          {E::RefreshNow, P::Monitoring},
          {E::TickList, P::Monitoring},
          {E::Answers, P::Monitoring, 1, 12},
          {E::BoxCloses, P::Monitoring},
          {E::Answers, P::Monitoring, 2, 24}}},
        {"only the last box to close lets them run",
         {{E::Start, P::Starting},
          {E::Answers, P::Monitoring, 1, 12},
          {E::BoxOpens, P::Monitoring},
          {E::BoxOpens, P::Monitoring},
          {E::TickList, P::Monitoring},
          {E::BoxCloses, P::Monitoring},
          {E::Answers, P::Monitoring, 1, 12},
          {E::BoxCloses, P::Monitoring},
          {E::Answers, P::Monitoring, 2, 12}}},
        {"a second start while one runs is ignored",
         {{E::Start, P::Starting}, {E::Start, P::Starting}, {E::Answers, P::Monitoring, 1, 12}}},
        {"stop ends a start and drops its held-back ticks",
         {{E::Start, P::Starting},
          {E::TickList, P::Starting},
          {E::Stop, P::Stopped},
          {E::Answers, P::Stopped, kAny, 0},
          {E::TickList, P::Stopped},
          {E::RefreshNow, P::Stopped},
          {E::Answers, P::Stopped, kAny, 0}}},
        {"the automatic start takes the same path",
         {{E::AutoStart, P::Starting},
          {E::Start, P::Starting},
          {E::Answers, P::Monitoring, 1, 12},
          {E::Stop, P::Stopped},
          {E::Start, P::Starting},
          {E::Answers, P::Monitoring, 2, 24}}},
        {"the exit ends every run for good",
         {{E::Start, P::Starting},
          {E::Answers, P::Monitoring, 1, 12},
          {E::TickList, P::RefreshingTaskList},
          {E::Exit, P::Exiting},
          {E::Answers, P::Exiting},
          {E::TickList, P::Exiting},
          {E::Start, P::Exiting},
          {E::Stop, P::Exiting},
          {E::Answers, P::Exiting, kAny, 12}}},
        {"while stopped ticks do nothing",
         {{E::TickList, P::Stopped}, {E::RefreshNow, P::Stopped}, {E::Answers, P::Stopped, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h(AppSettings{.alertStyle = AlertStyle::Notification});
        h.session->setAccount("demo", "demo123");
        std::vector<std::unique_ptr<ModalTracker::Scope>> openBoxes;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            switch (step.event) {
                case E::Start:
                    h.session->start();
                    break;
                case E::AutoStart:
                    h.session->start(StartKind::Automatic);
                    break;
                case E::TickList:
                    h.session->fireTimer(MonitoringSession::kRefreshTaskListTimer);
                    break;
                case E::TickReports:
                    h.session->fireTimer(MonitoringSession::kRefreshReportsTimer);
                    break;
                case E::RefreshNow:
                    h.session->RefreshNow();
                    break;
                case E::BoxOpens:
                    openBoxes.push_back(std::make_unique<ModalTracker::Scope>());
                    break;
                case E::BoxCloses:
                    openBoxes.pop_back();
                    break;
                case E::Stop:
                    h.session->stop();
                    break;
                case E::Exit:
                    h.session->requestExit();
                    break;
                case E::Answers:
                    Settle(*h.session, 10s);
                    break;
            }
            EXPECT_EQ(h.session->phase(), step.phase);
            if (step.listRequests != kAny) {
                EXPECT_EQ(h.taskListRequests(), step.listRequests);
            }
            if (step.reportRequests != kAny) {
                EXPECT_EQ(h.requestsFor("/report.xml"), step.reportRequests);
            }
        }
    }
}

// A muted failing task brings no box and is in no notification; its box would have come before
// its task reached the view, the others' still do. The state counts it.
TEST(MonitoringSessionTest, MutedFailingTasksBringNoAlerts) {
    struct Case {
        const char* what;
        AlertStyle style;
        std::vector<std::string> muted;
        std::vector<std::string> alerts;
        std::string state;
    };
    const std::vector<Case> cases = {
        {.what = "one muted, boxes",
         .style = AlertStyle::Box,
         .muted = {"10002"},
         .alerts = {Box("图片存储服务")},
         .state = "2 个监控项目异常（1 个已静音）"},
        {.what = "one muted, both",
         .style = AlertStyle::Both,
         .muted = {"10002"},
         .alerts = {Box("图片存储服务"), "notification 图片存储服务"},
         .state = "2 个监控项目异常（1 个已静音）"},
        {.what = "both muted, both",
         .style = AlertStyle::Both,
         .muted = {"10002", "10007"},
         .alerts = {},
         .state = "2 个监控项目异常（2 个已静音）"},
        {.what = "a passing task muted, boxes",
         .style = AlertStyle::Box,
         .muted = {"10001"},
         .alerts = {Box("用户登录接口"), Box("图片存储服务")},
         .state = "2 个监控项目异常"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionHarness h(AppSettings{.alertStyle = c.style});
        MuteList mutes;
        for (const std::string& id : c.muted) {
            mutes.muteFor("demo", id, 1h);
        }
        h.session->setMuteList(&mutes);

        ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);

        std::vector<std::string> alerts;
        for (const std::string& step : h.view.steps) {
            if (step.starts_with("box ") || step.starts_with("notification ")) {
                alerts.push_back(step);
            }
        }
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(h.session->state().text(), c.state);
        if (c.style == AlertStyle::Box && c.muted == std::vector<std::string>{"10002"}) {
            const auto box = std::find(h.view.steps.begin(), h.view.steps.end(), c.alerts[0]);
            ASSERT_NE(box, h.view.steps.end());
            EXPECT_EQ(*std::prev(box), "task 10006");
            EXPECT_EQ(*std::next(box), "failed 10007");
        }
    }
}

// Muting between refreshes counts at once; the count never goes above the failing tasks.
TEST(MonitoringSessionTest, MutingBetweenRefreshesUpdatesTheState) {
    SessionHarness h;
    MuteList mutes;
    h.session->setMuteList(&mutes);
    ASSERT_EQ(h.start("demo", "demo123"), Outcome::Started);
    ASSERT_EQ(h.session->state().badgeCount(), 2);
    mutes.muteUntilRecovery("demo", "10007");
    h.session->mutesChanged();
    EXPECT_EQ(h.session->state().text(), "2 个监控项目异常（1 个已静音）");
    EXPECT_EQ(h.session->state().badgeCount(), 1);
    mutes.muteUntilRecovery("other account", "10002");
    h.session->mutesChanged();
    EXPECT_EQ(h.session->state().badgeCount(), 1);
}

// Writes into a log shared with other views when a task list begins and ends being read.
class SharedLogView : public RecordingView {
public:
    SharedLogView(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log) {}
    void beginTaskList() override { m_log.push_back(m_name + " begin"); }
    void taskListRead(int result) override {
        m_log.push_back(m_name + " read " + std::to_string(result));
        if (onRead) {
            onRead();
        }
    }
    std::function<void()> onRead;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Two sessions of one window (one demo service, folders of their own, the window's queue of
// turns) whose task lists are answered while the event loop does not turn, so that both answers
// come back together.
class TwoSessions {
public:
    TwoSessions() : service(demo::DefaultDemoConfig()) {
        StartDemoService(service);
        AppSettings settings;
        settings.apiBase = service.baseUrl();
        for (int i = 0; i < 2; ++i) {
            views.push_back(std::make_unique<SharedLogView>(i == 0 ? "a" : "b", log));
            sessions.push_back(std::make_unique<MonitoringSession>(settings, *views.back()));
            sessions.back()->setFolder(i == 0 ? "a" : "b");
            sessions.back()->setUiTurns(turns);
            sessions.back()->setAccount("demo", "demo123");
        }
    }

    // Both starts, then a wait without turning the event loop until both task lists are written
    // and their answers are on their way back.
    void startTogether() {
        for (const auto& session : sessions) {
            session->start();
        }
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!(std::filesystem::exists("a/list.zv") && std::filesystem::exists("b/list.zv")) &&
               !deadline.hasExpired()) {
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(200ms);
    }

    bool settle() {
        bool settled = true;
        for (const auto& session : sessions) {
            settled = Settle(*session) && settled;
        }
        return settled;
    }

    TempWorkDir workDir;
    demo::DemoService service;
    std::vector<std::string> log;
    std::shared_ptr<UiTurns> turns = std::make_shared<UiTurns>();
    std::vector<std::unique_ptr<SharedLogView>> views;
    std::vector<std::unique_ptr<MonitoringSession>> sessions;
};

// Answers that come back together are read in turns of their own, one after the other, with
// the timers that are due running in between.
TEST(MonitoringSessionTest, ATimerDueBetweenTwoAnswersRunsBetweenTheirReads) {
    TwoSessions two;
    two.startTogether();
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&two] { two.log.push_back("tick"); });
    probe.start();
    ASSERT_TRUE(two.settle());
    probe.stop();
    const auto reads = std::ranges::count_if(
        two.log, [](const std::string& line) { return line.ends_with(" read 0"); });
    EXPECT_EQ(reads, 2);
    for (const auto& session : two.sessions) {
        EXPECT_EQ(session->phase(), SessionPhase::Monitoring);
        EXPECT_EQ(session->taskList().size(), 12u);
    }
    const auto firstRead = std::ranges::find_if(
        two.log, [](const std::string& line) { return line.ends_with(" read 0"); });
    ASSERT_NE(firstRead, two.log.end());
    const auto nextBegin = std::find_if(
        firstRead, two.log.end(), [](const std::string& line) { return line.ends_with(" begin"); });
    ASSERT_NE(nextBegin, two.log.end());
    EXPECT_NE(nextBegin->front(), firstRead->front());  // the other session's
    EXPECT_THAT(std::vector<std::string>(firstRead + 1, nextBegin), ::testing::Contains("tick"));
}

// A stop while the session's answer waits for its turn drops the answer: nothing is shown, and
// the session is stopped and settled at once.
TEST(MonitoringSessionTest, StopWhileTheAnswerWaitsForItsTurnDropsIt) {
    TwoSessions two;
    std::optional<StartOutcome> secondOutcome;
    for (int i = 0; i < 2; ++i) {
        MonitoringSession& other = *two.sessions[1 - i];
        two.views[i]->onRead = [&other, &two] {
            if (two.log.size() == 2) {  // the first read: the other's answer waits
                EXPECT_EQ(other.phase(), SessionPhase::Starting);
                EXPECT_FALSE(other.isSettled());
                other.stop();
                EXPECT_TRUE(other.isSettled());
            }
        };
        QObject::connect(two.sessions[i].get(), &MonitoringSession::startFinished,
                         [&secondOutcome, &two](StartOutcome outcome) {
                             if (two.log.size() == 2) {
                                 secondOutcome = outcome;
                             }
                         });
    }
    two.startTogether();
    ASSERT_TRUE(two.settle());
    ASSERT_EQ(two.log.size(), 2u);  // only the first session's list was read
    const int reader = two.log[0].starts_with("a") ? 0 : 1;
    EXPECT_EQ(two.sessions[reader]->phase(), SessionPhase::Monitoring);
    EXPECT_EQ(two.sessions[1 - reader]->phase(), SessionPhase::Stopped);
    EXPECT_THAT(two.sessions[1 - reader]->taskList(), IsEmpty());
    EXPECT_THAT(two.views[1 - reader]->steps, IsEmpty());
}

// Sessions sharing a limit are at their service's host from their start to their end, so that
// the limit keeps connections back for each while another's transfers run there.
TEST(MonitoringSessionTest, SessionsSharingALimitAreAtTheirServicesHost) {
    AppSettings settings;
    settings.apiBase = "http://127.0.0.1:8080";
    AppSettings elsewhere = settings;
    elsewhere.apiBase = "http://127.0.0.1:8081/api";
    const std::string host = ConnectionHostOf(settings.apiBase);
    const std::string otherHost = ConnectionHostOf(elsewhere.apiBase);
    const auto limit = std::make_shared<ConnectionLimit>();
    RecordingView firstView;
    MonitoringSession first(settings, firstView);
    first.setConnectionLimit(limit);
    EXPECT_EQ(limit->ownersAt(host), 1);
    {
        RecordingView secondView;
        MonitoringSession second(settings, secondView);
        second.setConnectionLimit(limit);
        EXPECT_EQ(limit->ownersAt(host), 2);
        second.applySettings(elsewhere);
        EXPECT_EQ(limit->ownersAt(host), 1);
        EXPECT_EQ(limit->ownersAt(otherHost), 1);
        second.applySettings(settings);
        EXPECT_EQ(limit->ownersAt(host), 2);
    }
    EXPECT_EQ(limit->ownersAt(host), 1);
    EXPECT_EQ(limit->ownersAt(otherHost), 0);
}

// The threads of this process, as the kernel counts them.
int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// Forty accounts' sessions start at once on one pool of four threads: each reads its task list
// and its reports, the process never runs more threads than the pool's beyond those it had, and
// sessions ended while their transfers wait for a thread end at once.
TEST(MonitoringSessionTest, ManySessionsShareABoundedNumberOfThreads) {
    TempWorkDir workDir;
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.delayMs = 20;  // the transfers overlap
    demo::DemoService service(config);
    StartDemoService(service);
    AppSettings settings;
    settings.apiBase = service.baseUrl();
    constexpr int kPoolThreads = 4;
    const auto pool = MakeTransferPool(kPoolThreads);
    const auto limit = std::make_shared<ConnectionLimit>();
    const auto turns = std::make_shared<UiTurns>();
    std::vector<std::unique_ptr<RecordingView>> views;
    std::vector<std::unique_ptr<MonitoringSession>> sessions;
    for (int i = 0; i < 40; ++i) {
        views.push_back(std::make_unique<RecordingView>());
        auto& session =
            sessions.emplace_back(std::make_unique<MonitoringSession>(settings, *views.back()));
        session->setFolder("account-" + std::to_string(i));
        session->setConnectionLimit(limit);
        session->setUiTurns(turns);
        session->setTransferPool(pool);
        session->setAccount("demo2", "demo456");
    }
    // The service's threads are all there once it has answered.
    ASSERT_TRUE(DownloadFile(TaskListUrl(settings.apiBase), "first.zv", "demo2", "demo456").ok());
    const int before = ProcessThreads();
    std::atomic<bool> sampling = true;
    std::atomic<int> most = before;
    std::thread sampler([&] {  // one thread more, counted below
        while (sampling) {
            most = std::max(most.load(), ProcessThreads());
            std::this_thread::sleep_for(1ms);
        }
    });
    for (const auto& session : sessions) {
        session->start(StartKind::Automatic);
    }
    sessions.resize(30);  // the last ten end while their task lists wait for a thread
    for (const auto& session : sessions) {
        EXPECT_TRUE(Settle(*session));
        EXPECT_EQ(session->phase(), SessionPhase::Monitoring);
        EXPECT_EQ(session->taskList().size(), 4u);
    }
    sampling = false;
    sampler.join();
    EXPECT_GT(service.requestCountFor("/report.xml"), 30u * 4 - 1);
    EXPECT_LE(most.load(), before + kPoolThreads + 1);
}

// An http:// address of another machine keeps working, and standard error says once per address
// that the password goes unencrypted; https:// and this machine's addresses say nothing. The
// transfers go to a proxy on 127.0.0.1 that refuses them, so nothing leaves this machine.
TEST(MonitoringSessionTest, AnHttpAddressOfAnotherMachineIsSaidOnceOnStandardError) {
    TempWorkDir workDir;
    const ScopedEnv proxy("http_proxy", std::string("http://127.0.0.1:9"));
    const ScopedEnv secureProxy("https_proxy", std::string("http://127.0.0.1:9"));
    struct Case {
        std::string apiBase;
        int warnings;
    };
    const std::vector<Case> cases = {{"http://monitor.example/api", 1},
                                     {"http://192.0.2.7:8080", 1},
                                     {"https://monitor.example/api", 0},
                                     {"http://localhost:9", 0},
                                     {"http://127.0.0.1:9", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apiBase);
        RecordingView view;
        MonitoringSession session(AppSettings{.apiBase = c.apiBase, .timeoutSeconds = 10}, view);
        session.setAccount("demo", "demo123");
        testing::internal::CaptureStderr();
        session.start(StartKind::Automatic);
        Settle(session);
        for (int refresh = 0; refresh < 2; ++refresh) {
            session.fireTimer(MonitoringSession::kRefreshTaskListTimer);
            Settle(session);
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(session.isMonitoring());  // the address is used as it is
        const std::string said = "warning: " + c.apiBase + " is http:// to another machine";
        int count = 0;
        for (std::size_t at = errors.find(said); at != std::string::npos;
             at = errors.find(said, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, c.warnings) << errors;
        if (c.warnings > 0) {
            EXPECT_THAT(errors, ::testing::HasSubstr("the password of \"demo\" goes over the "
                                                     "network unencrypted"));
        }
    }
}

}  // namespace
}  // namespace zarvo::test
