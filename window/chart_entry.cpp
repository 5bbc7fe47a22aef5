#include "window/chart_entry.h"

#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "session/monitoring_session.h"
#include "views/chart_window.h"
#include "views/history_window.h"
#include "window/task_item.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <map>
#include <string>
#include <utility>

namespace zarvo {

namespace {

// The task item `item` stands for; none for the account's item at the top.
const TaskItem* TaskItemOf(const QTreeWidgetItem* item) {
    return item && item->parent() ? static_cast<const TaskItem*>(item) : nullptr;
}

// The open chart windows of one tree, one per task, found by the task's key (TaskKeyOf) so that
// tasks of one name each have their own. Child of the window that owns the tree.
class ChartWindows : public QObject {
public:
    ChartWindows(QTreeWidget& tree, const MonitoringSession& session, HistoryFeed* history,
                 QWidget& window, TaskMenuHandlers handlers)
        : QObject(&window),
          m_tree(&tree),
          m_session(session),
          m_history(history),
          m_window(window),
          m_handlers(std::move(handlers)) {
        setObjectName(QStringLiteral("chartWindows"));
        connect(&tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item) { openFor(TaskItemOf(item)); });
        tree.installEventFilter(this);
        tree.setContextMenuPolicy(Qt::CustomContextMenu);
        connect(&tree, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& position) { showTreeMenu(position); });
        connect(&session, &MonitoringSession::reportsRefreshed, this, &ChartWindows::reloadAll);
        connect(&session, &MonitoringSession::taskListChanged, this, &ChartWindows::markGoneTasks);
    }

protected:
    // Enter on a task opens its chart, and goes no further: the dialog's default button
    // would take it otherwise. The tree is compared by the pointer kept at construction: the
    // filter still sees the tree's events while the dialog around it is being destroyed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_tree && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const TaskItem* current = TaskItemOf(m_tree->currentItem());
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current) {
                openFor(current);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void openFor(const TaskItem* item) {
        if (item) {
            open(task{.name = item->name(), .id = item->id()});
        }
    }

    // Raises the task's open window, or opens a new one.
    void open(const task& record) {
        forgetClosedWindows();
        const std::string key = TaskKeyOf(record);
        if (const auto found = m_windows.find(key); found != m_windows.end()) {
            Raise(*found->second);
            return;
        }
        auto* window = new ChartWindow(QString::fromStdString(record.name),
                                       ReportFileName(record.id), &m_window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setTaskGone(!m_session.findTask(key));
        if (m_history) {
            ShowOutagesOnChart(*window, *m_history,
                               {.account = m_session.historyAccount(), .taskKey = key});
        }
        m_windows.emplace(key, window);
        Raise(*window);
    }

    static void Raise(ChartWindow& window) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }

    // The chart and mute entries for the task under the pointer, then the window's own context
    // actions, which the tree would otherwise have shown.
    void showTreeMenu(const QPoint& position) {
        const TaskItem* item = TaskItemOf(m_tree->itemAt(position));
        if (!item && m_window.actions().isEmpty()) {
            return;
        }
        auto* menu = new QMenu(m_tree);
        menu->setObjectName(QStringLiteral("menuTaskTree"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (item) {
            QAction* chart =
                menu->addAction(QCoreApplication::translate("ChartEntry", "响应时间图表…"));
            chart->setObjectName(QStringLiteral("actionChart"));
            connect(
                chart, &QAction::triggered, this,
                [this, record = task{.name = item->name(), .id = item->id()}] { open(record); });
            QAction* history =
                menu->addAction(QCoreApplication::translate("ChartEntry", "查看事件记录"));
            history->setObjectName(QStringLiteral("actionTaskHistory"));
            history->setEnabled(m_history != nullptr);
            connect(
                history, &QAction::triggered, this,
                [this, task = history::TaskName{
                           .task = {.account = m_session.historyAccount(),
                                    .taskKey = TaskKeyOf({.name = item->name(), .id = item->id()})},
                           .taskId = item->id(),
                           .name = item->name()}] { m_handlers.showHistory(task); });
            menu->addSeparator();
            addMuteEntries(*menu, *item);
            menu->addSeparator();
        }
        menu->addActions(m_window.actions());
        menu->popup(m_tree->viewport()->mapToGlobal(position));
    }

    // Muting acts on the task's id, of the account at the top of the tree: a task without an
    // id cannot be muted.
    void addMuteEntries(QMenu& menu, const TaskItem& item) {
        const std::string account = static_cast<const TaskItem*>(item.parent())->name();
        const std::string id = item.id();
        const auto addEntry = [&](const char* text, const char* objectName, MuteAction action,
                                  bool enabled) {
            QAction* entry = menu.addAction(QCoreApplication::translate("ChartEntry", text));
            entry->setObjectName(QString::fromUtf8(objectName));
            entry->setEnabled(enabled && !id.empty());
            connect(entry, &QAction::triggered, this,
                    [this, account, id, action] { m_handlers.mute(account, id, action); });
        };
        addEntry(QT_TRANSLATE_NOOP("ChartEntry", "静音 1 小时"), "actionMuteHour",
                 MuteAction::OneHour, true);
        addEntry(QT_TRANSLATE_NOOP("ChartEntry", "静音到恢复为止"), "actionMuteUntilRecovery",
                 MuteAction::UntilRecovery, true);
        addEntry(QT_TRANSLATE_NOOP("ChartEntry", "取消静音"), "actionUnmute", MuteAction::Cancel,
                 item.isMuted());
    }

    void reloadAll() {
        forgetClosedWindows();
        for (auto& [key, window] : m_windows) {
            if (!window->isTaskGone()) {
                window->reload();
            }
        }
    }

    // A task that came back is followed again from its current report.
    void markGoneTasks() {
        forgetClosedWindows();
        for (auto& [key, window] : m_windows) {
            const bool wasGone = window->isTaskGone();
            const bool gone = !m_session.findTask(key);
            window->setTaskGone(gone);
            if (wasGone && !gone) {
                window->reload();
            }
        }
    }

    void forgetClosedWindows() {
        std::erase_if(m_windows, [](const auto& keyed) { return keyed.second.isNull(); });
    }

    QTreeWidget* const m_tree;  // the window's child, outlives this object's use of it
    const MonitoringSession& m_session;
    HistoryFeed* const m_history;
    QWidget& m_window;
    const TaskMenuHandlers m_handlers;
    std::map<std::string, QPointer<ChartWindow>> m_windows;
};

}  // namespace

void InstallChartEntry(QTreeWidget& tree, const MonitoringSession& session, HistoryFeed* history,
                       QWidget& window, TaskMenuHandlers handlers) {
    new ChartWindows(tree, session, history, window, std::move(handlers));
}

}  // namespace zarvo
