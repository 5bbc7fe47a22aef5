// What the window does at the limits: a task list that arrives too slowly, task ids that would
// name Zarvo's own files, reports of tasks that are gone, and a notification service that never
// answers.
#include "tests/support/app_fixture.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zarvo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

demo::DemoConfig ConfigWithTasks(std::vector<demo::DemoTask> tasks) {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts[0].tasks = std::move(tasks);
    return config;
}

// A task list that arrives one byte a second never stalls, so only the transfer time-out ends
// it: the start says so and monitoring does not begin.
TEST(SessionLimitsTest, ATrickledTaskListEndsAtTheTimeOut) {
    AppFixture h;
    h.dialog->session().applySettings(
        AppSettings{.apiBase = h.service.baseUrl(), .timeoutSeconds = 10});
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.service.setTrickleIntervalMs(1000);
    h.service.setFault(demo::Fault::Trickle);
    h.typeAccount("demo", "demo123");

    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), ElementsAre("监控宝服务器响应超时，请稍后再试！"));
    EXPECT_EQ(h.boxes.boxes().front().caption, "Zarvo");
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_EQ(UserNameEdit(*h.dialog)->text(), "demo");  // what was typed stays
    EXPECT_FALSE(std::filesystem::exists(kTaskListFile));
}

// A task whose id is "list" (or another of Zarvo's own names) keeps its place in the tree, but
// no report is stored under that name: list.zv stays the task list.
TEST(SessionLimitsTest, ATaskNamedLikeZarvosOwnFilesGetsNoReportFile) {
    AppFixture h(ConfigWithTasks(
        {{.id = "list", .name = "名为 list 的任务"}, {.id = "10001", .name = "首页"}}));
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");

    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    EXPECT_THAT(h.taskItems(), ElementsAre("名为 list 的任务", "首页"));
    EXPECT_TRUE(std::filesystem::exists("10001.zv"));
    EXPECT_THAT(ReadFile(kTaskListFile), ::testing::HasSubstr("<task_id>list</task_id>"));
    EXPECT_EQ(h.requestsFor("/report.xml"), 1u);
    // A refresh reads the same list again.
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    EXPECT_THAT(h.taskItems(), ElementsAre("名为 list 的任务", "首页"));
}

// After a good task list the reports of ids no longer listed go; nothing else does.
TEST(SessionLimitsTest, ReportsOfVanishedTasksAreRemovedAndNothingElse) {
    AppFixture h;
    WriteFile("99999.zv", "<report/>");  // a task that has left the account
    WriteFile("notes.txt", "mine");
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");

    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);

    const std::vector<std::string> entries = FolderEntries(h.workDir.path());
    EXPECT_THAT(entries, Not(Contains("99999.zv")));
    EXPECT_THAT(entries, Contains("notes.txt"));
    EXPECT_THAT(entries, Contains("list.zv"));
    EXPECT_THAT(entries, Contains("user.ini"));
    EXPECT_THAT(entries, Contains("10001.zv"));
}

// A notification service that takes the call and never answers holds nothing up: the refresh
// completes and the window goes on handling events.
TEST(SessionLimitsTest, ANotificationServiceThatNeverAnswersHoldsNothingUp) {
    AppFixture h;
    PrivateSessionBus bus(h.workDir.path() / "bus");
    const ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const NotificationRecorder recorder(bus.address(), h.workDir.path() / "received.jsonl",
                                        NotificationServiceKind::Silent);
    AppSettings settings = h.dialog->settings();
    settings.alertStyle = AlertStyle::Notification;
    h.dialog->session().applySettings(settings);
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    int turns = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&turns] { ++turns; });
    heartbeat.start(5);

    h.dialog->OnBnClickedStart();
    ASSERT_TRUE(Settle(h.dialog->session()));
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    ASSERT_TRUE(Settle(h.dialog->session()));

    EXPECT_EQ(h.dialog->session().state().text(), "2 个监控项目异常");
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
    EXPECT_THAT(h.boxes.texts(), ::testing::IsEmpty());
    EXPECT_GT(turns, 0);
}

}  // namespace
}  // namespace zarvo::test
