// The typed account's branch of the task tree, as its session has it: the window's own calls,
// for what the window does to it directly.
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

namespace zarvo {

void CZarvoDlg::InitTaskTree() {
    static_cast<MonitoringView&>(typedAccount()).InitTaskTree();
}

void CZarvoDlg::EmptyTaskTree() {
    static_cast<MonitoringView&>(typedAccount()).EmptyTaskTree();
}

void CZarvoDlg::beginTaskList() {
    static_cast<MonitoringView&>(typedAccount()).beginTaskList();
}

}  // namespace zarvo
