// How the task tree opens response-time charts and acts on a task: a double-click or Enter on a
// task, or the tree's context menu, opens the task's chart window (one per task) and keeps it
// following the task list and the reports; the same menu mutes the task and shows its history.
#pragma once

#include "history/history_store.h"

#include <functional>
#include <string>

class QTreeWidget;
class QWidget;

namespace zarvo {

class HistoryFeed;
class MonitoringSession;

// What the tree's context menu does to a task's mute.
enum class MuteAction { OneHour, UntilRecovery, Cancel };

// What the task menu hands back to the window that owns the tree.
struct TaskMenuHandlers {
    // 查看事件记录 of a task of the session's account.
    std::function<void(const history::TaskName& task)> showHistory;
    // A mute entry chosen for the task `id` of `account`.
    std::function<void(const std::string& account, const std::string& id, MuteAction action)> mute;
};

// Wires the chart windows and the task menu into `tree`, whose items are the session's tasks
// under its account's item. The charts read the reports of the session's tasks and the outages
// of `history` (none when null); they open beside `window`, which owns everything this creates
// and whose own context actions follow the task entries in the menu.
void InstallChartEntry(QTreeWidget& tree, const MonitoringSession& session, HistoryFeed* history,
                       QWidget& window, TaskMenuHandlers handlers);

}  // namespace zarvo
