// The parts of the program's windows and of the session that tests look at, found as a user or
// a tool would find them: by their object names.
#pragma once

#include "tests/support/session_parts.h"
#include "ui/report_list.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>

#include <stdexcept>
#include <string>

namespace zarvo::test {

inline QPushButton* StartButton(const QObject& dialog) {
    return NamedChild<QPushButton>(dialog, "btnStart");
}

inline QPushButton* StopButton(const QObject& dialog) {
    return NamedChild<QPushButton>(dialog, "btnStop");
}

inline QCheckBox* RememberBox(const QObject& dialog) {
    return NamedChild<QCheckBox>(dialog, "chkRemember");
}
inline QLineEdit* UserNameEdit(const QObject& dialog) {
    return NamedChild<QLineEdit>(dialog, "editUserName");
}
inline QLineEdit* PasswordEdit(const QObject& dialog) {
    return NamedChild<QLineEdit>(dialog, "editPassword");
}
inline QTreeWidget* TaskTree(const QObject& dialog) {
    return NamedChild<QTreeWidget>(dialog, "treeTasks");
}
inline ReportListView* ReportList(const QObject& dialog) {
    return NamedChild<ReportListView>(dialog, "listReport");
}

// The window's tray icon; null before it was added or after the exit took it away.
inline QSystemTrayIcon* TrayIcon(const QObject& dialog) {
    return dialog.findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
}

inline QMenu* TrayMenu(const QObject& dialog) {
    QSystemTrayIcon* tray = TrayIcon(dialog);
    return tray ? tray->contextMenu() : nullptr;
}

// The report rows the report list shows.
inline const ReportRows& ShownReport(const ReportListView& list) {
    return qobject_cast<const ReportTableModel*>(list.model())->rows();
}

// The chart of a chart window, and the view that shows it.
inline QChartView* ChartViewOf(const QObject& chartWindow) {
    return NamedChild<QChartView>(chartWindow, "chartView");
}

inline QChart* ChartOf(const QObject& chartWindow) {
    return ChartViewOf(chartWindow)->chart();
}

}  // namespace zarvo::test
