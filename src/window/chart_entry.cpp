#include "window/chart_entry.h"

#include "ui/screen_fit.h"

#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "session/monitoring_session.h"
#include "ui/plain_text.h"
#include "views/chart_window.h"
#include "views/history_window.h"
#include "window/task_item.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace zarvo {

namespace {

// The task item `item` stands for; none for the account's item at the top.
const TaskItem* TaskItemOf(const QTreeWidgetItem* item) {
    return item && item->parent() ? static_cast<const TaskItem*>(item) : nullptr;
}

// The open chart windows of one tree, one per task of an account, found by the account and the
// task's key (TaskKeyOf), so that tasks of one name, and tasks of one id in two accounts, each
// have their own. Each follows the session of its account for as long as that runs. Child of
// the window that owns the tree.
class ChartWindows : public QObject {
public:
    ChartWindows(QTreeWidget& tree, TreeAccountOf accountOf, HistoryFeed* history, QWidget& window,
                 TaskMenuHandlers handlers)
        : QObject(&window),
          m_tree(&tree),
          m_accountOf(std::move(accountOf)),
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
    // A chart is one task of one account: the account's history key and the task's key.
    using ChartKey = std::pair<history::AccountKey, std::string>;
    struct OpenChart {
        QPointer<ChartWindow> window;
        QPointer<const MonitoringSession> session;  // null once the account is gone
    };

    void openFor(const TaskItem* item) {
        if (!item) {
            return;
        }
        const TreeAccount account = m_accountOf(*item->parent());
        if (account.session) {
            open(*account.session, task{.name = item->name(), .id = item->id()});
        }
    }

    // Raises the task's open window, or opens a new one.
    void open(const MonitoringSession& session, const task& record) {
        forgetClosedWindows();
        follow(session);
        ChartKey key{session.historyAccount(), TaskKeyOf(record)};
        if (const auto found = m_windows.find(key); found != m_windows.end()) {
            OpenChart& chart = found->second;
            if (chart.session != &session) {
                chart.session = &session;  // the account was removed and is back
                chart.window->setTaskGone(isGone(found->first, chart));
                chart.window->reload();
            }
            Raise(*chart.window);
            return;
        }
        std::optional<std::string> reportFile = ReportFileName(record.id);
        if (reportFile && !session.folder().empty()) {
            reportFile = (session.folder() / *reportFile).string();
        }
        auto* window = new ChartWindow(ShownName(record.name), std::move(reportFile), &m_window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        const OpenChart chart{.window = window, .session = &session};
        window->setTaskGone(isGone(key, chart));
        if (m_history) {
            ShowOutagesOnChart(*window, *m_history, {.account = key.first, .taskKey = key.second});
        }
        m_windows.emplace(std::move(key), chart);
        PlaceNewWindow(*window, &m_window);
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
            addTaskEntries(*menu, *item);
        }
        menu->addActions(m_window.actions());
        menu->popup(m_tree->viewport()->mapToGlobal(position));
    }

    void addTaskEntries(QMenu& menu, const TaskItem& item) {
        const TreeAccount account = m_accountOf(*item.parent());
        const task record{.name = item.name(), .id = item.id()};
        QPointer<const MonitoringSession> session = account.session;
        QAction* chart = menu.addAction(QCoreApplication::translate("ChartEntry", "响应时间图表…"));
        chart->setObjectName(QStringLiteral("actionChart"));
        chart->setEnabled(account.session != nullptr);
        connect(chart, &QAction::triggered, this, [this, session, record] {
            if (session) {
                open(*session, record);
            }
        });
        QAction* history =
            menu.addAction(QCoreApplication::translate("ChartEntry", "查看事件记录"));
        history->setObjectName(QStringLiteral("actionTaskHistory"));
        history->setEnabled(m_history != nullptr && account.session != nullptr);
        if (account.session) {
            connect(history, &QAction::triggered, this,
                    [this, task = history::TaskName{
                               .task = {.account = account.session->historyAccount(),
                                        .taskKey = TaskKeyOf(record)},
                               .taskId = record.id,
                               .name = record.name}] { m_handlers.showHistory(task); });
        }
        menu.addSeparator();
        addMuteEntries(menu, item, account.muteAccount);
        menu.addSeparator();
    }

    // Muting acts on the task's id, of the account at the top of the tree: a task without an
    // id cannot be muted.
    void addMuteEntries(QMenu& menu, const TaskItem& item, const std::string& account) {
        const std::string id = item.id();
        const auto addEntry = [&](const char* text, const char* objectName, MuteAction action,
                                  bool enabled) {
            QAction* entry = menu.addAction(QCoreApplication::translate("ChartEntry", text));
            entry->setObjectName(QString::fromUtf8(objectName));
            entry->setEnabled(enabled && !id.empty() && !account.empty());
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

    // The charts follow each account's session they were opened from: its refreshed reports,
    // its task list, and its end.
    void follow(const MonitoringSession& session) {
        if (!m_followed.insert(&session).second) {
            return;
        }
        connect(&session, &MonitoringSession::reportsRefreshed, this,
                [this, of = &session] { reloadAll(of); });
        connect(&session, &MonitoringSession::taskListChanged, this,
                [this, of = &session] { markGoneTasks(of); });
        connect(&session, &QObject::destroyed, this, [this, of = &session] {
            m_followed.erase(of);
            markGoneTasks(nullptr);  // its charts' sessions read null by now
        });
    }

    // A chart's task is gone when its account is, when the account's session now reads another
    // account, or when the account no longer lists the task.
    static bool isGone(const ChartKey& key, const OpenChart& chart) {
        return !chart.session || chart.session->historyAccount() != key.first ||
               !chart.session->findTask(key.second);
    }

    void reloadAll(const MonitoringSession* of) {
        forgetClosedWindows();
        for (auto& [key, chart] : m_windows) {
            if (chart.session == of && !chart.window->isTaskGone()) {
                chart.window->reload();
            }
        }
    }

    // A task that came back is followed again from its current report.
    void markGoneTasks(const MonitoringSession* of) {
        forgetClosedWindows();
        for (auto& [key, chart] : m_windows) {
            if (chart.session != of) {
                continue;
            }
            const bool wasGone = chart.window->isTaskGone();
            const bool gone = isGone(key, chart);
            chart.window->setTaskGone(gone);
            if (wasGone && !gone) {
                chart.window->reload();
            }
        }
    }

    void forgetClosedWindows() {
        std::erase_if(m_windows, [](const auto& keyed) { return keyed.second.window.isNull(); });
    }

    QTreeWidget* const m_tree;  // the window's child, outlives this object's use of it
    const TreeAccountOf m_accountOf;
    HistoryFeed* const m_history;
    QWidget& m_window;
    const TaskMenuHandlers m_handlers;
    std::map<ChartKey, OpenChart> m_windows;
    std::set<const MonitoringSession*> m_followed;
};

}  // namespace

void InstallChartEntry(QTreeWidget& tree, TreeAccountOf accountOf, HistoryFeed* history,
                       QWidget& window, TaskMenuHandlers handlers) {
    new ChartWindows(tree, std::move(accountOf), history, window, std::move(handlers));
}

}  // namespace zarvo
