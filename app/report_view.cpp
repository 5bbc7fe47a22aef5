// The report list: its columns, and the report of the selected task.
#include "app/zarvo_dlg.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"

#include <QTreeWidget>

namespace zarvo {

void InitReportColumns(CZarvoDlg& dialog) {
    dialog.m_listReport->showReportColumns();
}

void CZarvoDlg::OnTvnSelchangedTaskTree(QTreeWidgetItem* newItem) {
    const std::string text = ItemText(newItem);
    if (text == m_session.m_strUserName) {
        return;  // the root item carries the user name and leaves the list as it is
    }
    m_listReport->deleteAllItems();
    // An id that is no plain file name was never stored; there is nothing to read for it.
    if (auto fileName = ReportFileName(TaskIdOf(text))) {
        ShowTaskReport(*this, std::move(*fileName));
    }
}

void ShowTaskReport(CZarvoDlg& dialog, std::string fileName) {
    dialog.m_listReport->edit([&](ReportRows& rows) { ReadReport(fileName, rows); });
}

}  // namespace zarvo
