// Alerts one acts on and hears, through the real window against the demo service: the actions of
// a notification sent to a notification service of our own on a private bus (查看, 静音 1 小时,
// the click on it), the sounds of each event with a player that records what it is asked to
// play, the sound going with the notification where the service plays sounds, the repeat, the
// tray's failing tasks across two accounts, and the pause of every alert.
#include "settings/account_folder.h"
#include "settings/account_password_file.h"
#include "sound/alert_sounds.h"
#include "tests/support/app_fixture.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"

#include <QAction>
#include <QGroupBox>
#include <QJsonArray>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records what it is asked to play.
class RecordingPlayer : public SoundPlayer {
public:
    void play(const Sound& sound) override { played.push_back(sound); }
    std::vector<Sound> played;
};

const Sound kFailure{.name = "dialog-error"};
const Sound kRecovery{.name = "complete"};
const Sound kServiceLost{.name = "network-connectivity-lost"};

std::string StateLine(const CZarvoDlg& dialog) {
    return dialog.findChild<QGroupBox*>(QStringLiteral("grpStatus"))->title().toStdString();
}

TaskItem* CurrentTask(const CZarvoDlg& dialog) {
    return dynamic_cast<TaskItem*>(TaskTree(dialog)->currentItem());
}

// The main account's task item of `id`.
TaskItem* TaskItemWithId(const CZarvoDlg& dialog, const std::string& id) {
    QTreeWidgetItem* root = TaskTree(dialog)->topLevelItem(0);
    for (int row = 0; root && row < root->childCount(); ++row) {
        auto* item = static_cast<TaskItem*>(root->child(row));
        if (item->id() == id) {
            return item;
        }
    }
    return nullptr;
}

// The demo service's account "demo" (failing: 10002 用户登录接口, 10007 图片存储服务), monitored
// with `settings` (the API base is the service's), sounds recorded.
class AlertFixture {
public:
    explicit AlertFixture(AppSettings settings, demo::DemoConfig config = demo::DefaultDemoConfig())
        : h(std::move(config), std::move(settings)) {
        h.dialog->setSoundPlayer(&player);
    }
    ~AlertFixture() { h.dialog.reset(); }

    AppFixture h;
    RecordingPlayer player;
};

// A notification service with actions (and, with `sound`, sounds) on a private bus.
class NotificationActionsTest : public ::testing::Test {
protected:
    // Monitoring with the window minimized, as a tray without a notification area leaves it.
    void start(AppSettings settings,
               NotificationServiceKind kind = NotificationServiceKind::ActionsSound) {
        settings.alertStyle = AlertStyle::Notification;
        f = std::make_unique<AlertFixture>(std::move(settings));
        bus = std::make_unique<PrivateSessionBus>(f->h.workDir.path() / "bus");
        busAddress = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus->address());
        recorder = std::make_unique<NotificationRecorder>(
            bus->address(), f->h.workDir.path() / "received.jsonl", kind);
        f->h.initDialog();
        f->h.dialog->OnBnClickedHide();
        f->h.startMonitoring();
        ASSERT_EQ(recorder->waitForBodies(1).size(), 1u);
    }

    QJsonObject notification(std::size_t index = 0) const { return recorder->received().at(index); }

    // Clicks `action` on the first notification and lets the window hear of it.
    void invoke(const char* action, std::size_t index = 0) {
        recorder->invokeAction(notification(index).value(QStringLiteral("id")).toInt(),
                               QString::fromUtf8(action));
        RunEventsFor(std::chrono::milliseconds(200));
    }

    std::unique_ptr<AlertFixture> f;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<ScopedEnv> busAddress;
    std::unique_ptr<NotificationRecorder> recorder;
};

TEST_F(NotificationActionsTest, NotificationOffersViewAndMuteAndTheClickViews) {
    start({});
    const QJsonArray actions = notification().value(QStringLiteral("actions")).toArray();
    EXPECT_EQ(actions, QJsonArray({"default", "查看", "view", "查看", "mute-hour", "静音 1 小时"}));
}

// 查看 and the click on the notification alike: the minimized window comes to the front with
// the first task named selected and its report shown.
class ViewActionTest : public NotificationActionsTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewActionTest, ViewShowsTheWindowWithTheFirstTaskSelected) {
    start({});
    ASSERT_TRUE(f->h.dialog->isMinimized());
    TaskTree(*f->h.dialog)->setCurrentItem(TaskTree(*f->h.dialog)->topLevelItem(0));
    invoke(GetParam());
    EXPECT_FALSE(f->h.dialog->isMinimized());
    ASSERT_NE(CurrentTask(*f->h.dialog), nullptr);
    EXPECT_EQ(CurrentTask(*f->h.dialog)->id(), "10002");
    EXPECT_FALSE(ShownReport(*ReportList(*f->h.dialog)).empty());
}

INSTANTIATE_TEST_SUITE_P(ViewAndClick, ViewActionTest, ::testing::Values("view", "default"));

TEST_F(NotificationActionsTest, MuteHourMutesEveryTaskTheNotificationNames) {
    start({});
    invoke("mute-hour");
    EXPECT_TRUE(TaskItemWithId(*f->h.dialog, "10002")->isMuted());
    EXPECT_TRUE(TaskItemWithId(*f->h.dialog, "10007")->isMuted());
    EXPECT_FALSE(TaskItemWithId(*f->h.dialog, "10001")->isMuted());
    EXPECT_THAT(StateLine(*f->h.dialog), HasSubstr("（2 个已静音）"));
}

// Once the tasks have left the account, or monitoring stopped, an action changes nothing and says
// nothing.
TEST_F(NotificationActionsTest, AnActionForVanishedTasksDoesNothing) {
    start({});
    f->h.refreshTaskListWith({{.id = "10001", .name = "公司首页"}});
    // The same tasks come back; the notification was about the ones that left.
    f->h.service.setCannedAnswer(std::nullopt);
    f->h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*f->h.dialog);
    f->h.refreshTaskListWith({{.id = "10001", .name = "公司首页"}});
    for (const char* action : {"view", "mute-hour"}) {
        invoke(action);
    }
    EXPECT_TRUE(f->h.dialog->isMinimized());
    EXPECT_FALSE(TaskItemWithId(*f->h.dialog, "10001")->isMuted());
    EXPECT_EQ(f->h.dialog->session().state().mutedCount(), 0);
    EXPECT_THAT(f->h.boxes.texts(), IsEmpty());

    // After a stop, with the tasks back.
    f->h.service.setCannedAnswer(std::nullopt);
    f->h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*f->h.dialog);
    f->h.dialog->OnBnClickedStop();
    for (const char* action : {"view", "mute-hour"}) {
        invoke(action);
    }
    EXPECT_TRUE(f->h.dialog->isMinimized());
    EXPECT_THAT(f->h.boxes.texts(), IsEmpty());
}

// The service plays the sound where it says it can (the sound-name or sound-file hint), so the
// desktop's do-not-disturb applies; otherwise Zarvo plays it.
struct HintCase {
    NotificationServiceKind kind;
    std::string soundFile;
    const char* hint;  // the hint expected, or null
    std::vector<Sound> played;
};

class SoundHintTest : public NotificationActionsTest,
                      public ::testing::WithParamInterface<HintCase> {};

TEST_P(SoundHintTest, TheSoundGoesWithTheNotificationWhereTheServicePlaysSounds) {
    const HintCase& c = GetParam();
    start({.sound = true, .soundFile = c.soundFile}, c.kind);
    const QJsonObject sent = notification();
    if (c.hint) {
        EXPECT_EQ(sent.value(QString::fromUtf8(c.hint)).toString().toStdString(),
                  c.soundFile.empty() ? "dialog-error" : c.soundFile);
    } else {
        EXPECT_FALSE(sent.contains(QStringLiteral("sound-name")));
        EXPECT_FALSE(sent.contains(QStringLiteral("sound-file")));
    }
    EXPECT_EQ(f->player.played, c.played);
}

INSTANTIATE_TEST_SUITE_P(
    WithAndWithoutTheSoundCapability, SoundHintTest,
    ::testing::Values(
        HintCase{NotificationServiceKind::ActionsSound, "", "sound-name", {}},
        HintCase{NotificationServiceKind::ActionsSound, "/home/me/alarm.oga", "sound-file", {}},
        HintCase{NotificationServiceKind::Actions, "", nullptr, {kFailure}}));

// Without sound set, a notification carries no sound and nothing plays.
TEST_F(NotificationActionsTest, SoundOffSendsNoSound) {
    start({});
    EXPECT_FALSE(notification().contains(QStringLiteral("sound-name")));
    EXPECT_THAT(f->player.played, IsEmpty());
}

// The repeat of the failure sound stops once the window has been shown.
TEST_F(NotificationActionsTest, TheRepeatStopsOnceTheWindowIsShown) {
    start({.sound = true, .repeatSoundMinutes = 5}, NotificationServiceKind::Actions);
    ASSERT_TRUE(f->h.dialog->alertSounds().repeating());
    f->h.dialog->alertSounds().fireRepeat();
    EXPECT_EQ(f->player.played, (std::vector<Sound>{kFailure, kFailure}));
    f->h.dialog->showNormal();  // the user brings the minimized window back
    EXPECT_FALSE(f->h.dialog->alertSounds().repeating());
}

// A further account's notification acts on that account's tasks: its 10002, not the main
// account's task of the same id.
TEST(FurtherAccountActionsTest, AFurtherAccountsNotificationMutesItsOwnTasks) {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts.push_back({.user = "shop",
                               .password = "shop123",
                               .tasks = {{.id = "10002", .name = "商店首页", .failing = true},
                                         {.id = "20001", .name = "商店支付"}}});
    AppSettings settings{.alertStyle = AlertStyle::Notification};
    settings.accounts.push_back({.userName = "shop"});
    AlertFixture f(settings, config);
    ASSERT_TRUE(
        SaveAccountPassword(kAccountPasswordFile, "shop", f.h.service.baseUrl(), "shop123"));
    PrivateSessionBus bus(f.h.workDir.path() / "bus");
    const ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const NotificationRecorder recorder(bus.address(), f.h.workDir.path() / "received.jsonl",
                                        NotificationServiceKind::Actions);
    f.h.initDialog();
    f.h.startMonitoring();
    ASSERT_EQ(recorder.waitForBodies(2).size(), 2u);
    int shopId = 0;
    for (const QJsonObject& sent : recorder.received()) {
        if (sent.value(QStringLiteral("summary")).toString() ==
            QStringLiteral("Zarvo 提示！（shop）")) {
            shopId = sent.value(QStringLiteral("id")).toInt();
        }
    }
    ASSERT_NE(shopId, 0);
    recorder.invokeAction(shopId, QStringLiteral("mute-hour"));
    RunEventsFor(std::chrono::milliseconds(200));
    const QTreeWidget& tree = *TaskTree(*f.h.dialog);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_TRUE(static_cast<TaskItem*>(tree.topLevelItem(1)->child(0))->isMuted());
    EXPECT_FALSE(TaskItemWithId(*f.h.dialog, "10002")->isMuted());

    recorder.invokeAction(shopId, QStringLiteral("view"));
    RunEventsFor(std::chrono::milliseconds(200));
    ASSERT_NE(CurrentTask(*f.h.dialog), nullptr);
    EXPECT_EQ(CurrentTask(*f.h.dialog)->name(), "商店首页");
}

// Each event plays its sound (a failing refresh, a recovery, the service lost), the failure the
// user's file where one is set; a muted task plays nothing.
TEST(AlertSoundsTest, EachEventPlaysItsSoundAndAMutedTaskNone) {
    const demo::DemoTask passing{.id = "10001", .name = "公司首页"};
    const demo::DemoTask failing{.id = "10002", .name = "用户登录接口", .failing = true};
    const demo::DemoTask recovered{.id = "10002", .name = "用户登录接口"};
    struct Case {
        const char* what;
        std::string soundFile;
        std::vector<Sound> played;
    };
    for (const Case& c : {Case{"theme", "", {kFailure, kRecovery, kServiceLost}},
                          Case{"file",
                               "/home/me/alarm.oga",
                               {Sound{.file = "/home/me/alarm.oga"}, kRecovery, kServiceLost}}}) {
        SCOPED_TRACE(c.what);
        AlertFixture f({.sound = true, .soundFile = c.soundFile});
        f.h.initDialog();
        f.h.refreshTaskListWith({passing});  // not monitoring yet: nothing
        f.h.startMonitoring();               // the canned list: all pass
        EXPECT_THAT(f.player.played, IsEmpty());
        f.h.refreshTaskListWith({passing, failing});
        f.h.refreshTaskListWith({passing, recovered});
        f.h.service.setCannedAnswer(demo::CannedAnswer{.status = 503, .body = "down"});
        f.h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
        Settle(*f.h.dialog);
        f.h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);  // still lost
        Settle(*f.h.dialog);
        EXPECT_EQ(f.player.played, c.played);
    }
    AlertFixture f({.sound = true});
    f.h.initDialog();
    f.h.startMonitoring();
    f.player.played.clear();
    f.h.dialog->muteTask("demo", "10002", MuteAction::OneHour);
    f.h.dialog->muteTask("demo", "10007", MuteAction::OneHour);
    f.h.refreshTaskListWith({passing, failing, recovered});
    f.h.refreshTaskListWith({passing, recovered});
    EXPECT_THAT(f.player.played, IsEmpty());
}

// The boxes of a refresh sound once; the repeat ends once every box is answered.
TEST(AlertSoundsTest, BoxesSoundOnceAndTheRepeatEndsWithTheLastBox) {
    AlertFixture f({.sound = true, .repeatSoundMinutes = 1});
    f.h.initDialog();
    f.h.startMonitoring();
    EXPECT_EQ(f.h.boxes.texts().size(), 2u);
    EXPECT_EQ(f.player.played, std::vector<Sound>{kFailure});
    AppFixture::processEvents();
    EXPECT_FALSE(f.h.dialog->alertSounds().repeating());
}

// --- The tray's failing tasks -----------------------------------------------------------

std::vector<demo::DemoTask> Tasks(const std::string& prefix, int failing) {
    std::vector<demo::DemoTask> tasks{{.id = prefix + "0", .name = prefix + " 首页"}};
    for (int i = 1; i <= failing; ++i) {
        tasks.push_back({.id = prefix + std::to_string(i),
                         .name = prefix + " 站点 " + std::to_string(i),
                         .failing = true});
    }
    return tasks;
}

std::vector<QAction*> TrayEntries(const CZarvoDlg& dialog, const char* name) {
    std::vector<QAction*> entries;
    for (QAction* action : TrayMenu(dialog)->actions()) {
        if (action->objectName() == QString::fromUtf8(name)) {
            entries.push_back(action);
        }
    }
    return entries;
}

TEST(TrayFailingTasksTest, TheMenuListsTheFailingTasksOfEveryAccountAndLeadsToThem) {
    struct Case {
        int main;
        int further;
    };
    for (const Case c : {Case{0, 0}, Case{2, 1}, Case{13, 12}}) {
        const int total = c.main + c.further;
        SCOPED_TRACE(total);
        demo::DemoConfig config;
        config.accounts.push_back(
            {.user = "demo", .password = "demo123", .tasks = Tasks("m", c.main)});
        config.accounts.push_back(
            {.user = "shop", .password = "shop123", .tasks = Tasks("s", c.further)});
        AppSettings settings;
        settings.accounts.push_back({.userName = "shop"});
        AlertFixture f(settings, config);
        ASSERT_TRUE(
            SaveAccountPassword(kAccountPasswordFile, "shop", f.h.service.baseUrl(), "shop123"));
        f.h.initDialog();
        f.h.startMonitoring();
        const std::vector<QAction*> entries = TrayEntries(*f.h.dialog, "actionTrayTask");
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(std::min(total, 10)));
        const std::vector<QAction*> more = TrayEntries(*f.h.dialog, "actionTrayMoreTasks");
        const QString tip = TrayIcon(*f.h.dialog)->toolTip();
        if (total == 0) {
            EXPECT_THAT(more, IsEmpty());
            EXPECT_FALSE(tip.contains(QStringLiteral("异常：")));
            continue;
        }
        EXPECT_EQ(entries.front()->text(), QStringLiteral("m 站点 1"));
        if (total > 10) {
            ASSERT_EQ(more.size(), 1u);
            EXPECT_EQ(more.front()->text(), QStringLiteral("… 等 25 个"));
        } else {
            EXPECT_THAT(more, IsEmpty());
            EXPECT_EQ(entries.back()->text(), QStringLiteral("s 站点 1（shop）"));
            EXPECT_THAT(tip.toStdString(), HasSubstr("异常：m 站点 1、m 站点 2、s 站点 1"));
        }
        // An entry leads to its task, a further account's too.
        f.h.dialog->OnBnClickedHide();
        entries.back()->trigger();
        EXPECT_FALSE(f.h.dialog->isMinimized());
        ASSERT_NE(CurrentTask(*f.h.dialog), nullptr);
        EXPECT_EQ(CurrentTask(*f.h.dialog)->name(), total > 10 ? "m 站点 10" : "s 站点 1");
        // A muted task leaves the menu.
        f.h.dialog->muteTask("demo", "m1", MuteAction::OneHour);
        EXPECT_NE(TrayEntries(*f.h.dialog, "actionTrayTask").front()->text(),
                  QStringLiteral("m 站点 1"));
    }
}

// --- The pause ----------------------------------------------------------------------------

// While the pause lasts, no box, notification or sound comes, every account's, and the history
// records every event; the state line and the tray say until when, and the menus offer 恢复提醒.
TEST(AlertPauseTest, APauseSilencesEveryAlertWhileTheHistoryIsWritten) {
    AlertFixture f({.alertStyle = AlertStyle::Both, .sound = true});
    PrivateSessionBus bus(f.h.workDir.path() / "bus");
    const ScopedEnv busAddress("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const NotificationRecorder recorder(bus.address(), f.h.workDir.path() / "received.jsonl");
    HistoryFeed& history = f.h.recordHistory();
    f.h.dialog->setAlertPause(AlertPause::Load(f.h.workDir.path() / "paused.ini"));
    f.h.initDialog();
    QAction* pause = f.h.dialog->findChild<QAction*>(QStringLiteral("actionPauseAlerts"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), QStringLiteral("暂停提醒 1 小时"));
    TrayEntries(*f.h.dialog, "actionTrayPause").at(0)->trigger();
    ASSERT_TRUE(f.h.dialog->alertsPaused());

    f.h.startMonitoring();
    f.h.service.setCannedAnswer(demo::CannedAnswer{.status = 503, .body = "down"});
    f.h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*f.h.dialog);
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_THAT(f.h.boxes.texts(), IsEmpty());
    EXPECT_THAT(recorder.bodies(), IsEmpty());
    EXPECT_THAT(f.player.played, IsEmpty());
    ASSERT_TRUE(Settle(history));
    std::vector<history::Event> events;
    history.store()->page({}, std::nullopt, 100, events);
    EXPECT_EQ(std::ranges::count(events, history::EventKind::Failing, &history::Event::kind), 2);

    EXPECT_THAT(StateLine(*f.h.dialog), HasSubstr("；提醒已暂停至 "));
    EXPECT_THAT(TrayIcon(*f.h.dialog)->toolTip().toStdString(), HasSubstr("；提醒已暂停至 "));
    EXPECT_EQ(pause->text(), QStringLiteral("恢复提醒"));
    EXPECT_EQ(TrayEntries(*f.h.dialog, "actionTrayPause").at(0)->text(),
              QStringLiteral("恢复提醒"));

    // Kept across a restart.
    CZarvoDlg restarted;
    restarted.setAlertPause(AlertPause::Load(f.h.workDir.path() / "paused.ini"));
    EXPECT_TRUE(restarted.alertsPaused());

    pause->trigger();
    EXPECT_FALSE(f.h.dialog->alertsPaused());
    EXPECT_THAT(StateLine(*f.h.dialog), ::testing::Not(HasSubstr("提醒已暂停")));
    f.h.service.setCannedAnswer(std::nullopt);
    f.h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*f.h.dialog);
    EXPECT_EQ(f.h.boxes.texts().size(), 2u);
}

}  // namespace
}  // namespace zarvo::test
