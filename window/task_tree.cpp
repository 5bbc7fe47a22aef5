// The task tree: its root item for the account and one item per task, kept in place across
// refreshes, and the failure alerts.
#include "desktop/desktop_integration.h"
#include "desktop/desktop_notifier.h"
#include "monitor/task_list.h"
#include "ui/message_box.h"
#include "ui/translation.h"
#include "window/task_filter.h"
#include "window/task_item.h"
#include "window/task_tree_merge.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <string_view>

namespace zarvo {

namespace {

// The caption of the failure alerts, and the summary of their desktop notification.
constexpr const char* kAlertCaption = QT_TRANSLATE_NOOP("MainWindow", "Zarvo 提示！");

// The task-list reader hands over alerts in Chinese: the task they name is put into the
// translated alert.
QString AlertBoxText(const std::string& message) {
    const std::optional<std::string> name = TaskNameOfAlert(message);
    return name ? Translated(FailureAlert(*name)) : QString::fromStdString(message);
}

}  // namespace

TaskItem* CZarvoDlg::taskRoot() const {
    return m_taskRoot;
}

void CZarvoDlg::InitTaskTree() {
    QPalette palette = m_treeTasks->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_treeTasks->setPalette(palette);
    const QSignalBlocker quiet(m_treeTasks);
    m_treeMerge.reset();
    auto root = std::make_unique<TaskItem>(m_session.userName(), std::string(), kImageAccount);
    m_taskRoot = root.get();
    m_treeTasks->addTopLevelItem(root.release());  // the tree owns it from here
    m_expandRootOnRead = true;
}

// A good task list is read into the tree as it stands; only another account starts it afresh.
void CZarvoDlg::beginTaskList() {
    const TaskItem* root = taskRoot();
    if (!root || root->name() != m_session.userName()) {
        EmptyTaskTree();
        InitTaskTree();
    }
    // Another Zarvo or the user may have changed the mutes since: this list is judged by them.
    m_mutesReloaded = m_muteList.reload();
    startTreeMerge();
}

void CZarvoDlg::startTreeMerge() {
    m_treeMerge = std::make_unique<TaskTreeMerge>(*taskRoot(), &m_muteList);
    m_endsMutes = m_muteList.hasMutes(m_session.userName());
}

void CZarvoDlg::addTaskItem(const task& record, TaskImage image) {
    if (!m_treeMerge) {
        if (!taskRoot()) {
            return;  // the tree was emptied meanwhile
        }
        startTreeMerge();
    }
    m_treeMerge->add(record, image);
    // A mute until recovery ends at the first good list where its task passes.
    if (m_endsMutes && image != kImageFailed &&
        m_muteList.taskPassed(m_session.userName(), record.id)) {
        m_mutesEnded = true;
    }
}

// Puts the tasks read so far in place, keeping what the user was looking at: the current item
// (or the root, with an empty report list, when it is gone), the scroll position, the filter.
void CZarvoDlg::arrangeTaskTree(bool final) {
    QTreeWidgetItem* current = m_treeTasks->currentItem();
    const int vertical = m_treeTasks->verticalScrollBar()->value();
    const int horizontal = m_treeTasks->horizontalScrollBar()->value();
    const QSignalBlocker quiet(m_treeTasks);
    const TaskTreeMerge::Outcome outcome =
        final ? m_treeMerge->finish(current) : m_treeMerge->showReadSoFar(current);
    if (final) {
        m_treeMerge.reset();
    }
    if (!outcome.rearranged) {
        return;
    }
    if (outcome.removedCurrent) {
        m_treeTasks->setCurrentItem(m_taskRoot);
        m_listReport->deleteAllItems();
    } else if (current && m_treeTasks->currentItem() != current) {
        m_treeTasks->setCurrentItem(current);
    }
    m_filter->reapplyAll();
    m_treeTasks->doItemsLayout();
    m_treeTasks->verticalScrollBar()->setValue(vertical);
    m_treeTasks->horizontalScrollBar()->setValue(horizontal);
}

// The tasks before the failing one are in the tree while its alert is open.
void CZarvoDlg::showAlertBox(const std::string& message) {
    if (m_treeMerge) {
        arrangeTaskTree(false);
    }
    MessageBox::show(
        this, {AlertBoxText(message), QCoreApplication::translate("MainWindow", kAlertCaption),
               MessageBox::Buttons::Ok, MessageBox::Icon::Error, true});
}

void CZarvoDlg::taskListRead(int result) {
    if (m_treeMerge) {
        arrangeTaskTree(true);
    }
    if (result == 0 && m_expandRootOnRead && taskRoot()) {
        const QSignalBlocker quiet(m_treeTasks);
        taskRoot()->setExpanded(true);
        m_expandRootOnRead = false;
    }
    m_filter->reapply();
    const bool ended = std::exchange(m_mutesEnded, false);
    if (ended) {
        m_muteList.save();
    }
    if (std::exchange(m_mutesReloaded, false) || ended) {
        mutesChanged();
    }
}

bool CZarvoDlg::showNotification(const RefreshAlerts& alerts) {
    const DesktopNotification notification{
        .summary = QCoreApplication::translate("MainWindow", kAlertCaption),
        .body = Translated(DescribeNotification(alerts)),
        .image = QImage(QStringLiteral(":/icons/failed-132.png"))};
    return m_desktop->notify(notification);
}

void CZarvoDlg::EmptyTaskTree() {
    m_treeMerge.reset();
    const QSignalBlocker quiet(m_treeTasks);
    m_treeTasks->clear();
    m_taskRoot = nullptr;
    m_filter->reapply();
}

}  // namespace zarvo
