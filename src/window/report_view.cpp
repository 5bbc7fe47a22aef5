// The report list: its columns, and the report of the selected task.
#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "window/task_item.h"
#include "window/zarvo_dlg.h"

#include <QTreeWidget>

namespace zarvo {

// A task item leads to its task by the id it carries, never by its name: names may repeat,
// and a task may be named like the account.
void CZarvoDlg::OnTvnSelchangedTaskTree(QTreeWidgetItem* newItem) {
    if (newItem && !newItem->parent()) {
        return;  // the account's item leaves the list as it is
    }
    m_listReport->deleteAllItems();
    showAvailabilitySummary(newItem);
    const auto* item = static_cast<const TaskItem*>(newItem);
    if (!item) {
        return;
    }
    // An id that is no plain file name was never stored; there is nothing to read for it.
    if (auto fileName = ReportFileName(item->id())) {
        const std::filesystem::path folder = folderOfRoot(item->parent());
        ShowTaskReport(folder.empty() ? std::move(*fileName) : (folder / *fileName).string());
    }
}

void CZarvoDlg::ShowTaskReport(const std::string& fileName) {
    m_listReport->edit([&](ReportRows& rows) { ReadReport(fileName, rows); });
}

}  // namespace zarvo
