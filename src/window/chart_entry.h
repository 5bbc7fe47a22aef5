// How the task tree opens response-time charts and acts on a task: a double-click or Enter on a
// task, or the tree's context menu, opens the task's chart window (one per task) and keeps it
// following the task list and the reports; the same menu mutes the task and shows its history.
#pragma once

#include "history/history_store.h"

#include <filesystem>
#include <functional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zarvo {

class HistoryFeed;
class MonitoringSession;

// What the tree's context menu does to a task's mute.
enum class MuteAction { OneHour, UntilRecovery, Cancel };

// The account a top item of the tree stands for: the session that reads its tasks (whose
// folder holds their reports) and the section of its mutes.
struct TreeAccount {
    const MonitoringSession* session = nullptr;
    std::string muteAccount;
};
// The account of a top item; no session for an item of no account.
using TreeAccountOf = std::function<TreeAccount(const QTreeWidgetItem& root)>;

// What the task menu hands back to the window that owns the tree.
struct TaskMenuHandlers {
    // 查看事件记录 of a task of one account.
    std::function<void(const history::TaskName& task)> showHistory;
    // A mute entry chosen for the task `id` of `account`.
    std::function<void(const std::string& account, const std::string& id, MuteAction action)> mute;
};

// Wires the chart windows and the task menu into `tree`, whose items are the tasks of each
// account under its account's item; `accountOf` tells which account's. A chart reads the report
// of its task in its account's folder, follows that account's session and shades the outages of
// that account's task from `history` (none when null). The charts open beside `window`, which
// owns everything this creates and whose own context actions follow the task entries in the menu.
void InstallChartEntry(QTreeWidget& tree, TreeAccountOf accountOf, HistoryFeed* history,
                       QWidget& window, TaskMenuHandlers handlers);

}  // namespace zarvo
