// The task tree of the main account: its root item and one item per task, kept in place across
// refreshes (window/account_branch.cpp), and the failure alerts.
#include "desktop/desktop_integration.h"
#include "desktop/desktop_notifier.h"
#include "monitor/task_list.h"
#include "ui/message_box.h"
#include "ui/theme.h"
#include "ui/translation.h"
#include "window/account_branch.h"
#include "window/task_filter.h"
#include "window/zarvo_dlg.h"

#include <QTreeWidget>

#include <string>

namespace zarvo {

TaskItem* CZarvoDlg::taskRoot() const {
    return m_mainBranch->root();
}

void CZarvoDlg::InitTaskTree() {
    // White behind the tasks, as always, unless the palette is dark: white text on white then.
    m_treeTasks->setPalette(WhiteWhereLight(m_treeTasks->palette()));
    m_mainBranch->init(m_session.userName());
    labelRoots();
}

// A good task list is read into the tree as it stands; only another account starts it afresh.
void CZarvoDlg::beginTaskList() {
    const bool fresh = !taskRoot() || taskRoot()->name() != m_session.userName();
    // Another Zarvo or the user may have changed the mutes since: this list is judged by them.
    m_mutesReloaded = m_muteList.reload();
    alertRefreshBegins(m_session);
    m_mainBranch->begin(m_session.userName());
    if (fresh) {
        labelRoots();
    }
}

void CZarvoDlg::addTaskItem(const task& record, TaskImage image) {
    m_mainBranch->add(record, image, m_session.userName());
}

// The tasks before the failing one are in the tree while its alert is open.
void CZarvoDlg::showAlertBox(const std::string& message) {
    m_mainBranch->showReadSoFar();
    if (!alertBoxOpens(m_session)) {
        return;
    }
    MessageBox::show(this, {AlertBoxText(message), AlertCaption(), MessageBox::Buttons::Ok,
                            MessageBox::Icon::Error, true});
    alertBoxAnswered();
}

void CZarvoDlg::taskListRead(int result) {
    const bool ended = m_mainBranch->finishRead(result);
    if (ended) {
        m_muteList.save();
    }
    if (std::exchange(m_mutesReloaded, false) || ended) {
        mutesChanged();
    }
}

bool CZarvoDlg::showNotification(const RefreshAlerts& alerts) {
    return notifyAlerts(m_session, AlertCaption(), alerts);
}

void CZarvoDlg::refreshAlerted(const RefreshAlerts& alerts) {
    soundRefresh(m_session, alerts);
}

void CZarvoDlg::EmptyTaskTree() {
    m_mainBranch->empty();
}

}  // namespace zarvo
