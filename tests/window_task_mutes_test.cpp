// Muting a task from the tree's context menu, on real widgets against the demo service, with
// the mute file in a temporary state folder and a clock the test moves.
#include "demo/demo_documents.h"
#include "monitor/monitoring_state.h"
#include "settings/account_password_file.h"
#include "settings/mute_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;
using demo::DemoTask;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Clock = MuteList::Clock;

// 2026-12-16 10:35:00 UTC.
const Clock::time_point kStart = Clock::from_time_t(1'797'417'300);

std::vector<DemoTask> DemoTasks() {
    return demo::DefaultDemoConfig().accounts.front().tasks;
}

class TaskMutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.initDialog();
        h.dialog->show();
        load();
        h.startMonitoring();
        h.boxes.clear();
        AppFixture::processEvents();
    }

    // The mute list of the state folder, as a start of the program reads it.
    void load() {
        h.dialog->setMuteList(MuteList::Load(muteFile, [this] { return now; }));
    }

    void refreshWith(const std::vector<DemoTask>& tasks) { h.refreshTaskListWith(tasks); }

    void refresh() {
        h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
        Settle(*h.dialog);
        AppFixture::processEvents();
    }

    QTreeWidget* tree() const { return TaskTree(*h.dialog); }

    TaskItem* itemOf(const std::string& id) const {
        QTreeWidgetItem* root = tree()->topLevelItem(0);
        for (int row = 0; row < root->childCount(); ++row) {
            auto* item = static_cast<TaskItem*>(root->child(row));
            if (item->id() == id) {
                return item;
            }
        }
        return nullptr;
    }

    // The tree's context menu at the task, as a right click opens it.
    QMenu* menuAt(const std::string& id) {
        QTreeWidgetItem* item = itemOf(id);
        tree()->scrollToItem(item);
        const QPoint position = tree()->visualItemRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                tree()->viewport()->mapToGlobal(position));
        QCoreApplication::sendEvent(tree()->viewport(), &event);
        AppFixture::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Chooses the menu entry `objectName` at the task; false when it is not there or disabled.
    bool choose(const std::string& id, const char* objectName) {
        QMenu* menu = menuAt(id);
        if (!menu) {
            return false;
        }
        auto* entry = menu->findChild<QAction*>(QString::fromUtf8(objectName));
        const bool enabled = entry && entry->isEnabled();
        if (enabled) {
            entry->trigger();
        }
        menu->close();
        AppFixture::processEvents();
        return enabled;
    }

    std::string toolTipOf(const std::string& id) const {
        return itemOf(id)->data(0, Qt::ToolTipRole).toString().toStdString();
    }

    qint64 iconOf(const std::string& id) const {
        return itemOf(id)->data(0, Qt::DecorationRole).value<QIcon>().cacheKey();
    }

    AppFixture h;
    Clock::time_point now = kStart;
    std::filesystem::path muteFile = h.workDir.path() / "state" / "zarvo" / "muted.ini";
};

TEST_F(TaskMutesTest, MenuHasTheThreeEntriesUnmuteOnlyForAMutedTask) {
    QMenu* menu = menuAt("10002");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        }
    }
    menu->close();
    EXPECT_THAT(texts, testing::IsSupersetOf({"静音 1 小时", "静音到恢复为止", "取消静音 (off)"}));
    EXPECT_FALSE(choose("10002", "actionUnmute"));
}

TEST_F(TaskMutesTest, MuteForAnHourMarksTheTaskUntilTheHourIsOver) {
    const qint64 failedIcon = iconOf("10002");
    ASSERT_TRUE(choose("10002", "actionMuteHour"));
    EXPECT_TRUE(itemOf("10002")->isMuted());
    EXPECT_EQ(toolTipOf("10002"), "已静音至 " + LocalClockText(kStart + 1h));
    EXPECT_NE(iconOf("10002"), failedIcon);
    EXPECT_EQ(iconOf("10007"), failedIcon);  // the other failing task, not muted
    EXPECT_EQ(toolTipOf("10007"), "");
    EXPECT_THAT(ReadFile(muteFile), HasSubstr("[demo]\n10002=2026-12-16T11:35:00Z\n"));

    now = kStart + 1h;
    h.dialog->mutesChanged();  // as the end of the mute's timer does
    EXPECT_FALSE(itemOf("10002")->isMuted());
    EXPECT_EQ(toolTipOf("10002"), "");
    EXPECT_EQ(iconOf("10002"), failedIcon);
}

TEST_F(TaskMutesTest, MuteUntilRecoveryEndsAtTheFirstGoodListWhereTheTaskPasses) {
    ASSERT_TRUE(choose("10002", "actionMuteUntilRecovery"));
    EXPECT_EQ(toolTipOf("10002"), "已静音，恢复后自动取消");
    EXPECT_THAT(ReadFile(muteFile), HasSubstr("10002=recovery"));

    refresh();  // still failing
    EXPECT_TRUE(itemOf("10002")->isMuted());
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 500, .body = "down"});
    refresh();  // no list: nothing is known of the task
    EXPECT_TRUE(itemOf("10002")->isMuted());

    std::vector<DemoTask> tasks = DemoTasks();
    tasks[1].failing = false;
    refreshWith(tasks);
    EXPECT_FALSE(itemOf("10002")->isMuted());
    EXPECT_THAT(ReadFile(muteFile), Not(HasSubstr("10002")));
}

TEST_F(TaskMutesTest, UnmuteEndsEitherMute) {
    for (const char* mute : {"actionMuteHour", "actionMuteUntilRecovery"}) {
        SCOPED_TRACE(mute);
        ASSERT_TRUE(choose("10007", mute));
        ASSERT_TRUE(itemOf("10007")->isMuted());
        ASSERT_TRUE(choose("10007", "actionUnmute"));
        EXPECT_FALSE(itemOf("10007")->isMuted());
        EXPECT_THAT(ReadFile(muteFile), Not(HasSubstr("10007")));
    }
}

TEST_F(TaskMutesTest, MutesAreKeptAcrossARestart) {
    ASSERT_TRUE(choose("10002", "actionMuteHour"));
    ASSERT_TRUE(choose("10007", "actionMuteUntilRecovery"));
    h.dialog = std::make_unique<CZarvoDlg>(AppSettings{.apiBase = h.service.baseUrl()});
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    load();
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(toolTipOf("10002"), "已静音至 " + LocalClockText(kStart + 1h));
    EXPECT_EQ(toolTipOf("10007"), "已静音，恢复后自动取消");
}

TEST_F(TaskMutesTest, TaskWithoutAnIdCannotBeMuted) {
    refreshWith({{"", "没有编号的任务", true}, {"10001", "公司首页"}});
    EXPECT_FALSE(choose("", "actionMuteHour"));
    EXPECT_FALSE(choose("", "actionMuteUntilRecovery"));
    EXPECT_TRUE(choose("10001", "actionMuteHour"));
}

TEST_F(TaskMutesTest, MutedTaskRaisesNoAlertAndTheStateAndBadgeCountIt) {
    QSystemTrayIcon* tray = TrayIcon(*h.dialog);
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(choose("10002", "actionMuteHour"));
    const MonitoringState& state = h.dialog->session().state();
    EXPECT_EQ(state.text(), "2 个监控项目异常（1 个已静音）");
    EXPECT_EQ(state.badgeCount(), 1);
    EXPECT_EQ(tray->property("trayLook").toInt(), static_cast<int>(TrayLook::Failing));
    // The state is the tip's second line; the failing tasks' names follow it.
    EXPECT_EQ(tray->toolTip().split(u'\n').value(1),
              QStringLiteral("2 个监控项目异常（1 个已静音）"));

    refresh();
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10007));
    EXPECT_EQ(state.text(), "2 个监控项目异常（1 个已静音）");

    // Every failing task muted: no box, and the icon shows no badge.
    ASSERT_TRUE(choose("10007", "actionMuteUntilRecovery"));
    h.boxes.clear();
    refresh();
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(state.text(), "2 个监控项目异常（2 个已静音）");
    EXPECT_EQ(state.badgeCount(), 0);
    EXPECT_EQ(tray->property("trayLook").toInt(), static_cast<int>(TrayLook::Normal));

    // The hour over, the task alerts again at the next refresh.
    now = kStart + 1h;
    refresh();
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002));
    EXPECT_EQ(state.badgeCount(), 1);
}

// Another Zarvo (in another working folder) shares the mute file: what it saves holds here from
// the next good list on, and what this window saves keeps it.
TEST_F(TaskMutesTest, MutesSavedByAnotherZarvoHoldFromTheNextRefresh) {
    MuteList other = MuteList::Load(muteFile, [this] { return now; });
    ASSERT_TRUE(other.muteUntilRecovery("demo", "10007"));
    ASSERT_TRUE(other.save());
    refresh();
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002));
    EXPECT_TRUE(itemOf("10007")->isMuted());
    EXPECT_EQ(h.dialog->session().state().text(), "2 个监控项目异常（1 个已静音）");

    ASSERT_TRUE(choose("10002", "actionMuteHour"));
    EXPECT_EQ(MuteList::Parse(ReadFile(muteFile)).at("demo").size(), 2u);

    // The other unmutes 10007: this window's next save does not bring it back.
    other.reload();
    ASSERT_TRUE(other.unmute("demo", "10007"));
    ASSERT_TRUE(other.save());
    ASSERT_TRUE(choose("10002", "actionUnmute"));
    EXPECT_THAT(ReadFile(muteFile), Not(HasSubstr("10007")));
    h.boxes.clear();
    refresh();
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
    EXPECT_FALSE(itemOf("10007")->isMuted());
}

// The same while only a further account monitors: the typed account reads no list that would
// pick up the other's mutes, and the further account's own refresh does.
TEST(TaskMutesFileTest, MutesSavedByAnotherZarvoHoldForAFurtherAccountMonitoringAlone) {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    AppSettings settings;
    settings.accounts.push_back({.userName = "demo2"});
    AppFixture h(config, settings);
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", h.service.baseUrl(), "demo456"));
    const auto muteFile = h.workDir.path() / "state" / "muted.ini";
    h.dialog->setMuteList(MuteList::Load(muteFile));
    h.initDialog();
    AccountMonitor& demo2 = *h.dialog->furtherAccount("demo2");
    ASSERT_EQ(demo2.session().state().failingCount(), 1);
    ASSERT_EQ(demo2.session().state().mutedCount(), 0);
    // The other Zarvo mutes demo2's tasks until they recover.
    MuteList other = MuteList::Load(muteFile);
    for (const task& record : demo2.session().taskList()) {
        other.muteUntilRecovery(demo2.muteAccount(), record.id);
    }
    ASSERT_TRUE(other.save());
    h.boxes.clear();
    demo2.session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);

    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(demo2.session().state().mutedCount(), 1);
    EXPECT_FALSE(h.dialog->session().isMonitoring());
}

TEST(TaskMutesFileTest, UnreadableMuteFileMeansNothingIsMuted) {
    AppFixture h;
    const auto file = h.workDir.path() / "muted.ini";
    std::filesystem::create_directory(file);
    ::testing::internal::CaptureStderr();
    h.dialog->setMuteList(MuteList::Load(file));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_THAT(h.boxes.texts(), ElementsAre(kAlertFor10002, kAlertFor10007));
    EXPECT_EQ(h.dialog->session().state().text(), "2 个监控项目异常");
}

}  // namespace
}  // namespace zarvo::test
