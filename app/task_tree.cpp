// The task tree: its root item for the account and one item per task, and the failure alerts.
#include "app/desktop_notifier.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "monitor/task_list.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zarvo {

QTreeWidgetItem* g_hTaskRoot = nullptr;

namespace {

// The caption of the failure alerts, and the summary of their desktop notification.
constexpr const char* kAlertCaption = "Zarvo 提示！";

// Icons of the tree, by TaskImage.
const std::array<QIcon, 3>& TaskIcons() {
    static const std::array<QIcon, 3> icons{QIcon(QStringLiteral(":/icons/failed-132.png")),
                                            QIcon(QStringLiteral(":/icons/task-133.png")),
                                            QIcon(QStringLiteral(":/icons/account-134.png"))};
    return icons;
}

// A tree item that keeps its text's bytes and image index, and answers the displayed text and
// the icon when asked: far cheaper for thousands of tasks, of which only the visible ones are
// ever drawn, than storing a converted text, an icon and data in every item.
class TaskItem : public QTreeWidgetItem {
public:
    TaskItem(const std::string& text, TaskImage image)
        : QTreeWidgetItem(QTreeWidgetItem::UserType), bytes_(text), image_(image) {}

    QVariant data(int column, int role) const override {
        if (column != 0) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return QString::fromStdString(bytes_);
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
    std::string bytes_;  // the text as the document had it, also where it is not valid UTF-8
    TaskImage image_;
};

}  // namespace

void CZarvoDlg::InitTaskTree() {
    QPalette palette = m_treeTasks->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_treeTasks->setPalette(palette);
    const QSignalBlocker quiet(m_treeTasks);
    auto root = std::make_unique<TaskItem>(m_session.m_strUserName, kImageAccount);
    g_hTaskRoot = root.get();
    m_treeTasks->addTopLevelItem(root.release());  // the tree owns it from here
}

void CZarvoDlg::addTaskItem(const task& record, TaskImage image) {
    m_pendingItems.push_back(std::make_unique<TaskItem>(record.name, image));
}

// The root takes the pending items over; without a root they are dropped.
void CZarvoDlg::addPendingItems() {
    if (m_pendingItems.empty() || !g_hTaskRoot) {
        m_pendingItems.clear();
        return;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_pendingItems.size()));
    for (std::unique_ptr<QTreeWidgetItem>& item : m_pendingItems) {
        items.append(item.release());
    }
    m_pendingItems.clear();
    const QSignalBlocker quiet(m_treeTasks);
    g_hTaskRoot->addChildren(items);
}

// The tasks before the failing one are in the tree while its alert is open.
void CZarvoDlg::showAlertBox(const std::string& message) {
    addPendingItems();
    MessageBox::show(this, {QString::fromStdString(message), QString::fromUtf8(kAlertCaption),
                            MessageBox::Buttons::Ok, MessageBox::Icon::Error, true});
}

void CZarvoDlg::taskListRead(int result) {
    addPendingItems();
    if (result == 0 && m_treeTasks->topLevelItemCount() > 0) {
        const QSignalBlocker quiet(m_treeTasks);
        m_treeTasks->topLevelItem(0)->setExpanded(true);
    }
}

bool CZarvoDlg::showNotification(const RefreshAlerts& alerts) {
    const DesktopNotification notification{
        .summary = QString::fromUtf8(kAlertCaption),
        .body = QString::fromStdString(NotificationBody(alerts)),
        .image = QImage(QStringLiteral(":/icons/failed-132.png"))};
    return m_notifier->show(notification, m_trayIcon.get()) != NotificationRoute::None;
}

void CZarvoDlg::EmptyTaskTree() {
    m_pendingItems.clear();
    const QSignalBlocker quiet(m_treeTasks);
    m_treeTasks->clear();
    g_hTaskRoot = nullptr;
}

}  // namespace zarvo
