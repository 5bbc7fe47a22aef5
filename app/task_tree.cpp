// The task tree: its root item for the account and one item per task, with the failure alerts.
#include "app/desktop_notifier.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "monitor/task_list.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <array>
#include <string>
#include <vector>

namespace zarvo {

QTreeWidgetItem* g_hTaskRoot = nullptr;

namespace {

// Icons of the tree, by TaskImage.
const std::array<QIcon, 3>& TaskIcons() {
    static const std::array<QIcon, 3> icons{QIcon(QStringLiteral(":/icons/failed-132.png")),
                                            QIcon(QStringLiteral(":/icons/task-133.png")),
                                            QIcon(QStringLiteral(":/icons/account-134.png"))};
    return icons;
}

// A tree item that keeps its text and image index and answers the icon from the shared set,
// which is far cheaper for thousands of tasks than storing an icon and data in every item.
class TaskItem : public QTreeWidgetItem {
public:
    TaskItem(const std::string& text, TaskImage image)
        : QTreeWidgetItem(QTreeWidgetItem::UserType),
          text_(QString::fromStdString(text)),
          bytes_(text),
          image_(image) {}

    QVariant data(int column, int role) const override {
        if (column != 0) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return text_;
            case Qt::DecorationRole:
                return TaskIcons()[image_];
            case Qt::UserRole:
                return static_cast<int>(image_);
            case kItemBytesRole:
                return QByteArray::fromStdString(bytes_);
            default:
                return {};
        }
    }

private:
    QString text_;
    std::string bytes_;  // the text as the document had it, also where it is not valid UTF-8
    TaskImage image_;
};

QTreeWidgetItem* MakeItem(const std::string& text, TaskImage image) {
    return new TaskItem(text, image);
}

void ShowAlertBox(CZarvoDlg& dialog, const std::string& message) {
    MessageBox::show(&dialog, {QString::fromStdString(message), QString::fromUtf8(kAlertCaption),
                               MessageBox::Buttons::Ok, MessageBox::Icon::Error, true});
}

// Puts read tasks into g_taskList and the tree, collects the failing ones and shows their
// boxes where the alert style has boxes. Tree items are added in batches, which is far cheaper
// than one by one; every batch goes in before an alert comes up, so that the tasks before the
// failing one are in the tree while its alert is open.
class TreeFiller : public TaskListSink {
public:
    TreeFiller(CZarvoDlg& dialog, const AlertHistory& history)
        : dialog_(dialog),
          history_(history),
          showsBoxes_(ShowsBoxes(dialog.settings().alertStyle)) {}
    ~TreeFiller() override { flush(); }
    TreeFiller(const TreeFiller&) = delete;
    TreeFiller& operator=(const TreeFiller&) = delete;

    // Every failing task alerts at once; with OnlyOnChange, the decision waits until the task
    // has been read completely, as its id may follow.
    void alert(const std::string& message) override {
        if (!showsBoxes_) {
            return;
        }
        if (history_.onlyOnChange()) {
            heldBack_.push_back(message);
            return;
        }
        flush();
        ShowAlertBox(dialog_, message);
    }

    void taskRead(const task& record, TaskImage image) override {
        if (image == kImageFailed) {
            failing_.push_back(record);
            if (!heldBack_.empty() && history_.shouldAlert(dialog_.m_strUserName, record)) {
                flush();
                for (const std::string& message : heldBack_) {
                    ShowAlertBox(dialog_, message);
                }
            }
        }
        heldBack_.clear();
        g_taskList.push_back(record);
        pending_.append(MakeItem(record.name, image));
    }

    void flush() {
        if (pending_.isEmpty()) {
            return;
        }
        if (g_hTaskRoot) {
            const QSignalBlocker quiet(dialog_.m_treeTasks);
            g_hTaskRoot->addChildren(pending_);
        } else {
            qDeleteAll(pending_);
        }
        pending_.clear();
    }

    const std::vector<task>& failing() const { return failing_; }

private:
    CZarvoDlg& dialog_;
    const AlertHistory& history_;
    const bool showsBoxes_;
    QList<QTreeWidgetItem*> pending_;
    std::vector<task> failing_;
    std::vector<std::string> heldBack_;  // alerts of the task being read
};

}  // namespace

void CZarvoDlg::InitTaskTree() {
    QPalette palette = m_treeTasks->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_treeTasks->setPalette(palette);
    const QSignalBlocker quiet(m_treeTasks);
    g_hTaskRoot = MakeItem(m_strUserName, kImageAccount);
    m_treeTasks->addTopLevelItem(g_hTaskRoot);
}

int CZarvoDlg::ParseTaskList() {
    g_taskList.clear();
    m_alertHistory.setOnlyOnChange(m_settings.alertOnlyOnChange);
    int result = 0;
    std::vector<task> failing;
    {
        TreeFiller filler(*this, m_alertHistory);
        result = ReadTaskList(kTaskListFile, filler);
        failing = filler.failing();
        m_failingTaskCount = static_cast<int>(failing.size());
    }
    if (result == 0 && m_treeTasks->topLevelItemCount() > 0) {
        const QSignalBlocker quiet(m_treeTasks);
        m_treeTasks->topLevelItem(0)->setExpanded(true);
    }
    if (result == 0) {
        notifyRefreshAlerts(m_alertHistory.completeRefresh(m_strUserName, g_taskList, failing));
    }
    emit taskListChanged();
    return result;
}

// One desktop notification for the refresh; where it cannot be shown anywhere, the boxes the
// style left out come up instead.
void CZarvoDlg::notifyRefreshAlerts(const RefreshAlerts& alerts) {
    if (!SendsNotifications(m_settings.alertStyle) || alerts.empty()) {
        return;
    }
    const DesktopNotification notification{
        .summary = QString::fromUtf8(kAlertCaption),
        .body = QString::fromStdString(NotificationBody(alerts)),
        .image = QImage(QStringLiteral(":/icons/failed-132.png"))};
    if (ShowDesktopNotification(notification, m_trayIcon.get()) != NotificationRoute::None ||
        ShowsBoxes(m_settings.alertStyle)) {
        return;
    }
    for (const std::string& name : alerts.failing) {
        ShowAlertBox(*this, FailureAlertText(name));
    }
}

void CZarvoDlg::EmptyTaskTree() {
    const QSignalBlocker quiet(m_treeTasks);
    m_treeTasks->clear();
    g_hTaskRoot = nullptr;
}

}  // namespace zarvo
