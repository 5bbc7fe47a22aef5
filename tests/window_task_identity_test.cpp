// A task item leads to its own task, whatever its name: the report list, the chart and the
// history of each selected task are that task's, also where names repeat, match the account,
// are empty, or change across a refresh.
#include "history/history_store.h"
#include "monitor/task_list.h"
#include "session/history_feed.h"
#include "tests/support/box_recorder.h"
#include "tests/support/settle.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"
#include "views/history_window.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

// A report of one day, the date telling whose report it is.
std::string ReportOf(const std::string& date) {
    return "<report><row><date>" + date +
           "</date><uptime_percent>99</uptime_percent><resp_time_avg>100</resp_time_avg>"
           "<resp_time_min>10</resp_time_min><resp_time_max>900</resp_time_max></row></report>";
}

std::string TaskElement(const std::string& name, const std::string& id) {
    return "<task><task_name>" + name + "</task_name>" +
           (id.empty() ? "" : "<task_id>" + id + "</task_id>") +
           "<last_resp_result>1</last_resp_result></task>";
}

struct Task {
    std::string name;
    std::string id;
};

std::string ListOf(const std::vector<Task>& tasks) {
    std::string document = "<tasks>";
    for (const Task& task : tasks) {
        document += TaskElement(task.name, task.id);
    }
    return document + "</tasks>";
}

// The main window over a local task list, with an event history, so that the chart and the
// history window open from the tree as they do in use.
class TaskIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.setHistory(&history);
        dialog.OnInitDialog();
        Settle(dialog);
        boxes.clear();
    }

    void TearDown() override {
        // Deleting a window can take other top-level widgets with it, so they are held by
        // guarded pointers while the list is walked.
        std::vector<QPointer<HistoryWindow>> windows;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* open = qobject_cast<HistoryWindow*>(window)) {
                windows.emplace_back(open);
            }
        }
        for (const QPointer<HistoryWindow>& window : windows) {
            delete window.data();
        }
    }

    // Reads `tasks` as a refresh does: a first list starts the tree, a later one updates it in
    // place.
    void read(const std::vector<Task>& tasks, bool refresh = false) {
        WriteFile(kTaskListFile, ListOf(tasks));
        if (!refresh) {
            dialog.session().setAccount("acct", "pw");
            dialog.EmptyTaskTree();
            dialog.InitTaskTree();
        } else {
            dialog.beginTaskList();
        }
        ASSERT_EQ(dialog.session().ParseTaskList(), 0);
    }

    QTreeWidgetItem* item(int child) const {
        return TaskTree(dialog)->topLevelItem(0)->child(child);
    }

    std::string shownReportDate() const {
        const auto& rows = ShownReport(*ReportList(dialog)).rows();
        return rows.empty() ? std::string() : rows.front()[0];
    }

    // Opens the chart of `child` as a double-click does; the date of the chart's first day.
    std::string chartDate(int child) {
        const auto before = dialog.findChildren<ChartWindow*>();
        emit TaskTree(dialog)->itemDoubleClicked(item(child), 0);
        for (ChartWindow* window : dialog.findChildren<ChartWindow*>()) {
            if (!before.contains(window)) {
                return window->series().dates.empty() ? "" : window->series().dates.front();
            }
        }
        return "(no new chart window)";
    }

    // Chooses 查看事件记录 in the context menu of `child`; the task the history window then
    // shows, or none.
    std::optional<std::string> historyTask(int child) {
        QTreeWidget* tree = TaskTree(dialog);
        emit tree->customContextMenuRequested(tree->visualItemRect(item(child)).center());
        auto* menu = tree->findChild<QMenu*>(QStringLiteral("menuTaskTree"));
        if (!menu) {
            return "(no menu)";
        }
        auto* entry = menu->findChild<QAction*>(QStringLiteral("actionTaskHistory"));
        const bool enabled = entry && entry->isEnabled();
        if (enabled) {
            entry->trigger();
        }
        delete menu;
        if (!enabled) {
            return std::nullopt;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<HistoryWindow*>(window)) {
                const auto& task = shown->findChild<HistoryModel*>()->filter().task;
                if (task && task->account != dialog.session().historyAccount()) {
                    return "(another account)";
                }
                return task ? std::optional(task->taskKey) : std::nullopt;
            }
        }
        return "(no history window)";
    }

    TempWorkDir workDir;
    BoxRecorder boxes;
    HistoryFeed history{workDir.path() / "history.sqlite", 365};
    CZarvoDlg dialog;
};

TEST_F(TaskIdentityTest, EachItemShowsItsOwnTasksReportChartAndHistory) {
    struct Case {
        const char* what;
        std::vector<Task> first;
        std::vector<Task> refreshed;  // read in place after `first`, when given
        // Per item of the tree at the end: its report's date, and the task its history shows.
        std::vector<std::string> dates;
        std::vector<std::optional<std::string>> historyTasks;
    };
    const Case cases[] = {
        {.what = "two tasks of one name",
         .first = {{"官网首页", "1"}, {"官网首页", "2"}},
         .dates = {"day-1", "day-2"},
         .historyTasks = {"1", "2"}},
        {.what = "a task named like the account",
         .first = {{"甲", "3"}, {"acct", "4"}},
         .dates = {"day-3", "day-4"},
         .historyTasks = {"3", "4"}},
        {.what = "a task with an empty name",
         .first = {{"", "5"}, {"乙", "6"}},
         .dates = {"day-5", "day-6"},
         .historyTasks = {"5", "6"}},
        {.what = "a task renamed by a refresh, another taking its old name",
         .first = {{"旧名", "7"}, {"丙", "8"}},
         .refreshed = {{"新名", "7"}, {"旧名", "8"}},
         .dates = {"day-7", "day-8"},
         .historyTasks = {"7", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Task& task : c.refreshed.empty() ? c.first : c.refreshed) {
            WriteFile(task.id + ".zv", ReportOf("day-" + task.id));
        }
        read(c.first);
        if (!c.refreshed.empty()) {
            TaskTree(dialog)->setCurrentItem(item(0));
            read(c.refreshed, /*refresh=*/true);
        }
        ASSERT_EQ(TaskTree(dialog)->topLevelItem(0)->childCount(),
                  static_cast<int>(c.dates.size()));
        for (int child = 0; child < static_cast<int>(c.dates.size()); ++child) {
            SCOPED_TRACE(child);
            TaskTree(dialog)->setCurrentItem(item(child));
            EXPECT_EQ(shownReportDate(), c.dates[child]);
            EXPECT_EQ(chartDate(child), c.dates[child]);
            EXPECT_EQ(historyTask(child), c.historyTasks[child]);
        }
        for (ChartWindow* window : dialog.findChildren<ChartWindow*>()) {
            delete window;
        }
    }
    EXPECT_THAT(boxes.texts(), ::testing::IsEmpty());
}

// A task without an id has no report file of its own name; its chart and its history are its
// own even beside a task of the same name that has an id.
TEST_F(TaskIdentityTest, TaskWithoutAnIdIsNotTakenForItsNamesake) {
    WriteFile("9.zv", ReportOf("day-9"));
    read({{"同名", "9"}, {"同名", ""}});
    TaskTree(dialog)->setCurrentItem(item(1));
    EXPECT_EQ(shownReportDate(), "");
    EXPECT_EQ(chartDate(1), "");
    EXPECT_EQ(historyTask(1), TaskKeyOf({.name = "同名", .id = ""}));
    EXPECT_EQ(historyTask(0), "9");
    EXPECT_EQ(chartDate(0), "day-9");
    EXPECT_EQ(dialog.findChildren<ChartWindow*>().size(), 2);
}

}  // namespace
}  // namespace zarvo::test
