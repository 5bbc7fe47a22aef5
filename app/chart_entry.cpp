#include "app/chart_entry.h"

#include "app/chart_window.h"
#include "app/zarvo_dlg.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"

#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace zarvo {

namespace {

// The id of the first task named `name`, or the empty id when none is, as the report list finds
// it.
std::string TaskIdOf(const std::string& name) {
    for (const task& record : g_taskList) {
        if (record.name == name) {
            return record.id;
        }
    }
    return {};
}

bool TaskIsListed(const std::string& name, const std::string& id) {
    return std::any_of(g_taskList.begin(), g_taskList.end(),
                       [&](const task& record) { return record.name == name && record.id == id; });
}

// The exact name of a task item; none for the account item at the top.
std::optional<std::string> TaskNameOf(const QTreeWidgetItem* item) {
    if (!item || !item->parent()) {
        return std::nullopt;
    }
    return item->data(0, kItemBytesRole).toByteArray().toStdString();
}

// The open chart windows of one dialog, one per task name. Child of the dialog.
class ChartWindows : public QObject {
public:
    explicit ChartWindows(CZarvoDlg& dialog) : QObject(&dialog), dialog_(dialog) {
        setObjectName(QStringLiteral("chartWindows"));
        QTreeWidget* tree = dialog.m_treeTasks;
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this](QTreeWidgetItem* item) { openFor(item); });
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& position) { showTreeMenu(position); });
        connect(&dialog.session(), &MonitoringSession::reportsRefreshed, this,
                &ChartWindows::reloadAll);
        connect(&dialog.session(), &MonitoringSession::taskListChanged, this,
                &ChartWindows::markGoneTasks);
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
        windows_.emplace(name, Entry{.id = std::move(id), .window = window});
        Raise(*window);
    }

    static void Raise(ChartWindow& window) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    }

    // The chart entry for the task under the pointer, then the dialog's own context actions,
    // which the tree would otherwise have shown.
    void showTreeMenu(const QPoint& position) {
        QTreeWidget* tree = dialog_.m_treeTasks;
        const auto name = TaskNameOf(tree->itemAt(position));
        if (!name && dialog_.actions().isEmpty()) {
            return;
        }
        auto* menu = new QMenu(tree);
        menu->setObjectName(QStringLiteral("menuTaskTree"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (name) {
            QAction* chart = menu->addAction(QStringLiteral("响应时间图表…"));
            chart->setObjectName(QStringLiteral("actionChart"));
            connect(chart, &QAction::triggered, this, [this, name = *name] { open(name); });
            menu->addSeparator();
        }
        menu->addActions(dialog_.actions());
        menu->popup(tree->viewport()->mapToGlobal(position));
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
    std::map<std::string, Entry> windows_;
};

}  // namespace

void InstallChartEntry(CZarvoDlg& dialog) {
    new ChartWindows(dialog);
}

}  // namespace zarvo
