#include "app/chart_entry.h"

#include "app/chart_window.h"
#include "app/history_window.h"
#include "app/zarvo_dlg.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace zarvo {

namespace {

bool TaskIsListed(const std::string& name, const std::string& id) {
    return std::any_of(g_taskList.begin(), g_taskList.end(),
                       [&](const task& record) { return record.name == name && record.id == id; });
}

// The exact name of a task item; none for the account item at the top.
std::optional<std::string> TaskNameOf(const QTreeWidgetItem* item) {
    if (!item || !item->parent()) {
        return std::nullopt;
    }
    return ItemText(item);
}

// The open chart windows of one dialog, one per task name. Child of the dialog.
class ChartWindows : public QObject {
public:
    explicit ChartWindows(CZarvoDlg& dialog)
        : QObject(&dialog), dialog_(dialog), tree_(dialog.m_treeTasks) {
        setObjectName(QStringLiteral("chartWindows"));
        QTreeWidget* tree = tree_;
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item) { openFor(item); });
        tree->installEventFilter(this);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& position) { showTreeMenu(position); });
        connect(&dialog.session(), &MonitoringSession::reportsRefreshed, this,
                &ChartWindows::reloadAll);
        connect(&dialog.session(), &MonitoringSession::taskListChanged, this,
                &ChartWindows::markGoneTasks);
    }

protected:
    // Enter on a task opens its chart, and goes no further: the dialog's default button
    // would take it otherwise. The tree is compared by the pointer kept at construction: the
    // filter still sees the tree's events while the dialog around it is being destroyed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == tree_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            QTreeWidgetItem* current = tree_->currentItem();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TaskNameOf(current)) {
                openFor(current);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Entry {
        std::string id;
        QPointer<ChartWindow> window;
    };

    void openFor(const QTreeWidgetItem* item) {
        if (const auto name = TaskNameOf(item)) {
            open(*name);
        }
    }

    // Raises the task's open window, or opens a new one.
    void open(const std::string& name) {
        forgetClosedWindows();
        if (const auto found = windows_.find(name); found != windows_.end()) {
            Raise(*found->second.window);
            return;
        }
        std::string id = TaskIdOf(name);
        auto* window = new ChartWindow(QString::fromStdString(name), ReportFileName(id), &dialog_);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setTaskGone(!TaskIsListed(name, id));
        if (dialog_.history() && !id.empty()) {
            ShowOutagesOnChart(*window, *dialog_.history(), id);
        }
        windows_.emplace(name, Entry{.id = std::move(id), .window = window});
        Raise(*window);
    }

    static void Raise(ChartWindow& window) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }

    // The chart and mute entries for the task under the pointer, then the dialog's own context
    // actions, which the tree would otherwise have shown.
    void showTreeMenu(const QPoint& position) {
        QTreeWidget* tree = dialog_.m_treeTasks;
        QTreeWidgetItem* item = tree->itemAt(position);
        const auto name = TaskNameOf(item);
        if (!name && dialog_.actions().isEmpty()) {
            return;
        }
        auto* menu = new QMenu(tree);
        menu->setObjectName(QStringLiteral("menuTaskTree"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (name) {
            QAction* chart =
                menu->addAction(QCoreApplication::translate("ChartEntry", "响应时间图表…"));
            chart->setObjectName(QStringLiteral("actionChart"));
            connect(chart, &QAction::triggered, this, [this, name = *name] { open(name); });
            const std::string id = static_cast<const TaskItem&>(*item).id();
            QAction* history =
                menu->addAction(QCoreApplication::translate("ChartEntry", "查看事件记录"));
            history->setObjectName(QStringLiteral("actionTaskHistory"));
            history->setEnabled(dialog_.history() != nullptr && !id.empty());
            connect(history, &QAction::triggered, this, [this, id] { dialog_.OnShowHistory(id); });
            menu->addSeparator();
            addMuteEntries(*menu, static_cast<const TaskItem&>(*item));
            menu->addSeparator();
        }
        menu->addActions(dialog_.actions());
        menu->popup(tree->viewport()->mapToGlobal(position));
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
                    [this, account, id, action] { dialog_.muteTask(account, id, action); });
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
        for (auto& [name, entry] : windows_) {
            if (!entry.window->isTaskGone()) {
                entry.window->reload();
            }
        }
    }

    // A task that came back is followed again from its current report.
    void markGoneTasks() {
        forgetClosedWindows();
        for (auto& [name, entry] : windows_) {
            const bool wasGone = entry.window->isTaskGone();
            const bool gone = !TaskIsListed(name, entry.id);
            entry.window->setTaskGone(gone);
            if (wasGone && !gone) {
                entry.window->reload();
            }
        }
    }

    void forgetClosedWindows() {
        std::erase_if(windows_, [](const auto& named) { return named.second.window.isNull(); });
    }

    CZarvoDlg& dialog_;
    QTreeWidget* const tree_;  // the dialog's child, outlives this object's use of it
    std::map<std::string, Entry> windows_;
};

}  // namespace

void InstallChartEntry(CZarvoDlg& dialog) {
    new ChartWindows(dialog);
}

}  // namespace zarvo
