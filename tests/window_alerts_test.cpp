// How failing tasks reach the user under each alert style: boxes, one desktop notification per
// refresh sent to a notification service of our own on a private session bus, OnlyOnChange over
// several refreshes, and the fallback where no service is on the bus. Each test runs in its own
// process, so the dialog's first use of the session bus meets the test's own bus.
#include "monitor/task_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"

#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A task-list document of tasks named by one letter each; `failing` names those whose last
// check failed. Task ids are the letters' codes.
std::string TaskList(const std::string& names, const std::string& failing) {
    std::string document = "<tasks>";
    for (const char name : names) {
        const bool fails = failing.find(name) != std::string::npos;
        document += "<task><task_id>" + std::to_string(static_cast<int>(name)) +
                    "</task_id><task_name>" + std::string(1, name) +
                    "</task_name><last_resp_result>" + (fails ? "0" : "1") +
                    "</last_resp_result></task>";
    }
    return document + "</tasks>";
}

std::string Alert(const std::string& name) {
    return FailureAlertText(name);
}

class AlertsTest : public ::testing::Test {
protected:
    // Starts the notification service on the private bus.
    void startService() {
        m_recorder = std::make_unique<NotificationRecorder>(m_bus.address(),
                                                            m_workDir.path() / "received.jsonl");
    }

    // A dialog with `style`, whose account is "acct".
    void makeDialog(AlertStyle style, bool onlyOnChange = false) {
        m_dialog = std::make_unique<CZarvoDlg>(
            AppSettings{.alertStyle = style, .alertOnlyOnChange = onlyOnChange});
        m_dialog->session().setAccount("acct", m_dialog->session().password());
    }

    // One refresh from `document`, the way the timer's refresh reads it.
    int refresh(const std::string& document) {
        WriteFile(kTaskListFile, document);
        m_dialog->EmptyTaskTree();
        m_dialog->InitTaskTree();
        const int result = m_dialog->session().ParseTaskList();
        // The notification goes out once the service has told its capabilities.
        for (int i = 0; i < 5000 && m_dialog->hasWaitingNotifications(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return result;
    }

    std::vector<std::string> bodies() const { return m_recorder->bodies(); }

    TempWorkDir m_workDir;
    BoxRecorder m_boxes;
    PrivateSessionBus m_bus{m_workDir.path() / "bus"};
    ScopedEnv m_busAddress{"DBUS_SESSION_BUS_ADDRESS", m_bus.address()};
    std::unique_ptr<NotificationRecorder> m_recorder;
    std::unique_ptr<CZarvoDlg> m_dialog;
};

TEST_F(AlertsTest, BoxStyleShowsOneBoxPerFailingTaskAndNoNotification) {
    startService();
    makeDialog(AlertStyle::Box);
    ASSERT_EQ(refresh(TaskList("ABCD", "BD")), 0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("B"), Alert("D")));
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Zarvo 提示！");
    EXPECT_THAT(m_recorder->received(), IsEmpty());
}

TEST_F(AlertsTest, NotificationStyleSendsOneNotificationPerRefreshInsteadOfBoxes) {
    startService();
    makeDialog(AlertStyle::Notification);
    ASSERT_EQ(refresh(TaskList("ABCD", "BD")), 0);
    ASSERT_EQ(refresh(TaskList("ABCD", "BD")), 0);
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
    const std::vector<QJsonObject> received = m_recorder->received();
    ASSERT_EQ(received.size(), 2u);
    const QJsonObject& first = received.front();
    EXPECT_EQ(first["summary"].toString().toStdString(), "Zarvo 提示！");
    EXPECT_EQ(first["body"].toString().toStdString(), "B、D");
    EXPECT_EQ(first["appName"].toString(), "Zarvo");
    // The failure icon goes along as image data: the 16 x 16 icon, four channels of bytes.
    const QJsonObject image = first["image"].toObject();
    EXPECT_EQ(image["width"].toInt(), 16);
    EXPECT_EQ(image["height"].toInt(), 16);
    EXPECT_EQ(image["channels"].toInt(), 4);
    EXPECT_EQ(image["bytes"].toInt(), image["rowStride"].toInt() * 16);
    EXPECT_EQ(received.back()["body"], first["body"]);
}

TEST_F(AlertsTest, NotificationNamesFiveTasksThenTheCount) {
    startService();
    makeDialog(AlertStyle::Notification);
    ASSERT_EQ(refresh(TaskList("ABCDEFGH", "ABCDEFG")), 0);
    EXPECT_THAT(bodies(), ElementsAre("A、B、C、D、E 等 7 个"));
}

// Names with bidirectional controls: the notification lists them without their controls, and
// a right-to-left one isolated, so that no name reorders the list or the words after it.
TEST_F(AlertsTest, NotificationNamesCannotReorderTheList) {
    startService();
    makeDialog(AlertStyle::Notification);
    std::string document = "<tasks>";
    const char* names[] = {"\u202Egnp.exe 网关", "שלום", "\u2069首页\u202A"};
    for (int i = 0; i < 3; ++i) {
        document += "<task><task_id>" + std::to_string(i) + "</task_id><task_name>" + names[i] +
                    "</task_name><last_resp_result>0</last_resp_result></task>";
    }
    ASSERT_EQ(refresh(document + "</tasks>"), 0);
    EXPECT_THAT(bodies(), ElementsAre("gnp.exe 网关、\u2068שלום\u2069、首页"));
}

TEST_F(AlertsTest, NothingFailingSendsNothing) {
    startService();
    makeDialog(AlertStyle::Both);
    ASSERT_EQ(refresh(TaskList("ABC", "")), 0);
    EXPECT_THAT(bodies(), IsEmpty());
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(AlertsTest, BothStyleShowsBoxesAndSendsTheNotification) {
    startService();
    makeDialog(AlertStyle::Both);
    ASSERT_EQ(refresh(TaskList("ABC", "AC")), 0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("A"), Alert("C")));
    EXPECT_THAT(bodies(), ElementsAre("A、C"));
}

TEST_F(AlertsTest, OnlyOnChangeNotifiesNewFailuresAndRecoveriesAcrossThreeRefreshes) {
    startService();
    makeDialog(AlertStyle::Notification, /*onlyOnChange=*/true);
    ASSERT_EQ(refresh(TaskList("ABCD", "AB")), 0);  // both new
    ASSERT_EQ(refresh(TaskList("ABCD", "BC")), 0);  // C new, A recovered, B still failing
    ASSERT_EQ(refresh(TaskList("ABCD", "BC")), 0);  // no change: no notification
    EXPECT_THAT(bodies(), ElementsAre("A、B", "C\n已恢复：A"));
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(AlertsTest, OnlyOnChangeWithBoxesShowsABoxOnlyForNewFailures) {
    makeDialog(AlertStyle::Box, /*onlyOnChange=*/true);
    ASSERT_EQ(refresh(TaskList("ABCD", "AB")), 0);
    ASSERT_EQ(refresh(TaskList("ABCD", "BC")), 0);
    ASSERT_EQ(refresh(TaskList("ABCD", "BC")), 0);
    ASSERT_EQ(refresh(TaskList("ABCDE", "BCE")), 0);  // a new task that fails alerts
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("A"), Alert("B"), Alert("C"), Alert("E")));
}

TEST_F(AlertsTest, OnlyOnChangeComparesWithTheLastGoodRefreshOnly) {
    startService();
    makeDialog(AlertStyle::Notification, /*onlyOnChange=*/true);
    ASSERT_EQ(refresh(TaskList("AB", "A")), 0);
    ASSERT_EQ(refresh("<html>503 Service Unavailable"), 1);  // no task list: not a good refresh
    ASSERT_EQ(refresh(TaskList("AB", "A")), 0);
    EXPECT_THAT(bodies(), ElementsAre("A"));
}

TEST_F(AlertsTest, WithoutOnlyOnChangeEveryRefreshAlertsAgain) {
    makeDialog(AlertStyle::Box);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(refresh(TaskList("AB", "B")), 0);
    }
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("B"), Alert("B"), Alert("B")));
}

TEST_F(AlertsTest, NoNotificationServiceFallsBackToBoxesWithoutATray) {
    // The bus runs but nobody owns the notification name; the offscreen platform has no tray.
    makeDialog(AlertStyle::Notification);
    ASSERT_EQ(refresh(TaskList("ABC", "AC")), 0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("A"), Alert("C")));
}

TEST_F(AlertsTest, NoBusAtAllFallsBackToBoxes) {
    m_busAddress.set("unix:path=" + (m_workDir.path() / "no-bus-here").string());
    makeDialog(AlertStyle::Notification);
    ASSERT_EQ(refresh(TaskList("AB", "B")), 0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("B")));
}

TEST_F(AlertsTest, BothStyleWithoutServiceShowsEachBoxOnce) {
    makeDialog(AlertStyle::Both);
    ASSERT_EQ(refresh(TaskList("AB", "B")), 0);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(Alert("B")));
}

// The whole way: the demo service's task list fetched at start, with the settings applied.
TEST(AlertsFromTheServiceTest, StartSendsOneNotificationNamingTheFailingTasks) {
    AppFixture h;
    PrivateSessionBus bus(h.workDir.path() / "bus");
    const ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const NotificationRecorder recorder(bus.address(), h.workDir.path() / "received.jsonl");
    AppSettings settings = h.dialog->settings();
    settings.alertStyle = AlertStyle::Notification;
    h.dialog->session().applySettings(settings);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    ASSERT_EQ(recorder.bodies().size(), 1u);
    const std::string body = recorder.bodies().front();
    EXPECT_THAT(body, ::testing::HasSubstr("用户登录接口"));
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 0) << body;
}

}  // namespace
}  // namespace zarvo::test
