// How the main window opens response-time charts: a double-click on a task in the tree, or the
// tree's context-menu entry, opens the task's chart window (one per task) and keeps it following
// the task list and the reports.
#pragma once

namespace zarvo {

class CZarvoDlg;

// Wires the chart windows into `dialog`; the dialog owns everything this creates.
void InstallChartEntry(CZarvoDlg& dialog);

}  // namespace zarvo
