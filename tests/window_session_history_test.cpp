// What the monitoring session records in the event history, through the real window: one row per
// change, from the start to the stop, and the task's own menu entry into the 事件记录 window.
#include "session/history_feed.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"
#include "views/history_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::test {
namespace {

using history::EventKind;
using ::testing::ElementsAre;

class SessionHistoryTest : public ::testing::Test {
protected:
    // Every row, oldest first, as (kind, task id or "").
    std::vector<std::pair<EventKind, std::string>> rows() const {
        std::vector<history::Event> events;
        EXPECT_TRUE(Settle(feed));
        EXPECT_NE(feed.store(), nullptr);
        if (feed.store()) {
            feed.store()->page({}, std::nullopt, 1000, events);
        }
        std::vector<std::pair<EventKind, std::string>> out;
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            out.emplace_back(it->kind, it->taskId.value_or(""));
        }
        return out;
    }

    static std::vector<std::pair<EventKind, std::string>> Only(
        const std::vector<std::pair<EventKind, std::string>>& all, EventKind kind) {
        std::vector<std::pair<EventKind, std::string>> out;
        for (const auto& row : all) {
            if (row.first == kind) {
                out.push_back(row);
            }
        }
        return out;
    }

    AppFixture h;
    HistoryFeed& feed = h.recordHistory();
};

TEST_F(SessionHistoryTest, ARunRecordsItsChangesOnceEach) {
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // The same list again records nothing; a server error and the recovery record once each.
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 503, .body = "down"});
    for (int i = 0; i < 2; ++i) {
        h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
        Settle(*h.dialog);
    }
    h.service.setCannedAnswer(std::nullopt);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    h.dialog->OnBnClickedStop();

    const auto all = rows();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().first, EventKind::Started);
    EXPECT_EQ(all.back().first, EventKind::Stopped);
    EXPECT_EQ(Only(all, EventKind::Added).size(), 12u);
    EXPECT_THAT(Only(all, EventKind::Failing),
                ElementsAre(std::pair{EventKind::Failing, std::string("10002")},
                            std::pair{EventKind::Failing, std::string("10007")}));
    EXPECT_EQ(Only(all, EventKind::ServiceError).size(), 1u);
    EXPECT_EQ(Only(all, EventKind::ServiceRecovered).size(), 1u);
    EXPECT_EQ(all.size(), 1u + 12u + 2u + 1u + 1u + 1u);
}

// A confirmed exit ends the event loop at once; the history written meanwhile is whole once the
// program has ended: the run's rows and its 停止监控, the last thing handed over.
TEST_F(SessionHistoryTest, AConfirmedExitLeavesTheWholeRunInTheFile) {
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    QTimer::singleShot(0, [this] {
        h.boxes.setAnswer(QMessageBox::Yes);
        h.dialog->ConfirmExit();
    });
    ASSERT_EQ(QCoreApplication::exec(), 0);
    const std::filesystem::path file = h.history->store()->file();
    h.dialog.reset();
    h.history.reset();

    history::Store::Opened opened = history::Store::Open(file, {.taskKey = HistoryTaskKeys()}, 0);
    ASSERT_NE(opened.store, nullptr);
    std::vector<history::Event> events;
    ASSERT_TRUE(opened.store->page({}, std::nullopt, 1000, events).ok());
    ASSERT_EQ(events.size(), 1u + 12u + 2u + 1u);
    EXPECT_EQ(events.front().kind, EventKind::Stopped);
    EXPECT_EQ(events.back().kind, EventKind::Started);
}

// "查看事件记录" in a task's menu opens the one history window, filtered to that task.
TEST_F(SessionHistoryTest, TheTaskMenuOpensTheHistoryOfThatTask) {
    h.dialog->OnInitDialog();
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    QTreeWidget* tree = TaskTree(*h.dialog);
    QTreeWidgetItem* task = tree->topLevelItem(0)->child(1);  // 10002, failing
    tree->scrollToItem(task);
    emit tree->customContextMenuRequested(tree->visualItemRect(task).center());
    auto* menu = tree->findChild<QMenu*>("menuTaskTree");
    ASSERT_NE(menu, nullptr);
    auto* entry = menu->findChild<QAction*>("actionTaskHistory");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());

    entry->trigger();

    HistoryWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<HistoryWindow*>(widget); found && found->isVisible()) {
            window = found;
        }
    }
    ASSERT_NE(window, nullptr);
    const auto* rows =
        qobject_cast<const HistoryModel*>(NamedChild<QTableView>(*window, "tableEvents")->model());
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->filter().task);
    EXPECT_EQ(rows->filter().task->taskKey, "10002");
    // The task of this account: the service's address and the user name.
    EXPECT_EQ(rows->filter().task->account,
              (history::AccountKey{.service = h.dialog->session().settings().apiBase,
                                   .userName = "demo"}));
}

}  // namespace
}  // namespace zarvo::test
