// The main window: account fields, task tree, report list, buttons, tray icon.
#pragma once

#include "app/report_list.h"
#include "monitor/alert_policy.h"
#include "monitor/fetch.h"
#include "monitor/monitoring_state.h"
#include "monitor/resume_detector.h"
#include "settings/app_settings.h"

#include <QDialog>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <set>
#include <stop_token>
#include <string>

class QCheckBox;
class QGroupBox;
class QMenu;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zarvo {

// The root item of the task tree made by the last InitTaskTree; the tree owns it.
extern QTreeWidgetItem* g_hTaskRoot;

// Item data role holding an item's text as the bytes it was read as, so that a task is found by
// its exact name even where the name is not valid UTF-8.
inline constexpr int kItemBytesRole = Qt::UserRole + 1;

class CZarvoDlg : public QDialog {
    Q_OBJECT
public:
    // Timer ids of the monitoring control, and their periods under the default settings.
    static constexpr int kRefreshTaskListTimer = 1;
    static constexpr int kRefreshReportsTimer = 2;
    static constexpr int kTaskListPeriodMs = 300'000;
    static constexpr int kReportsPeriodMs = 1'800'000;

    explicit CZarvoDlg(AppSettings settings = {}, QWidget* parent = nullptr);
    ~CZarvoDlg() override;

    // Start-up and the window's life (app/shell.cpp).
    bool OnInitDialog();
    void AddTrayIcon();
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void OnBnClickedHide();
    void OnBnClickedCancel();
    void ConfirmExit();
    void OnDestroy();
    void OnSysCommand(unsigned commandId);

    // Data exchange between the account members and the edit fields: true reads the fields.
    void UpdateData(bool saveAndValidate);

    // Task tree (app/task_tree.cpp).
    void InitTaskTree();
    int ParseTaskList();
    // Deletes every item of the tree (the root included) without a selection change.
    void EmptyTaskTree();

    // Monitoring control (app/monitoring_control.cpp).
    void OnBnClickedStart();
    void OnBnClickedStop();
    void AutoLogin();
    void OnTimer(int timerId);
    int RefreshTaskList();
    // The task list and then the reports, now, through the same path as the timer ticks.
    void RefreshNow();
    // The task list fetched into its file while the window goes on answering.
    FetchResult FetchTaskList();
    // The current monitoring run, and the options its transfers take (they stop with it).
    int currentRun() const { return m_run; }
    FetchOptions transferOptions() const;
    // Reads both clocks; after a sleep of the machine, runs a refresh at once.
    void CheckForResume(ResumeDetector::WallClock::time_point wall,
                        ResumeDetector::MonotonicClock::time_point monotonic);
    // Refreshes at once when the network comes back, where the system tells.
    void WatchNetwork();

    // Reports (app/report_view.cpp).
    void OnTvnSelchangedTaskTree(QTreeWidgetItem* newItem);

    // Remembered account and start at logon (app/settings_glue.cpp).
    void SaveUserInfo();
    void LoadUserInfo();
    void OnBnClickedAutoRun();

    // The settings dialog, and taking its settings into use (app/settings_apply.cpp).
    void OnSettings();
    void ApplySettings(const AppSettings& settings);

    // Test seams: a tick of timer `timerId` now, delivered as a real tick would be.
    void fireTimer(int timerId);
    bool isTimerRunning(int timerId) const;
    int timerInterval(int timerId) const;
    bool hasTrayIcon() const { return m_trayIcon != nullptr; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }
    const MonitoringState& monitoringState() const { return m_state; }
    bool isMonitoring() const { return m_monitoring; }

    const AppSettings& settings() const { return m_settings; }

    QCheckBox* rememberBox() const { return m_chkRemember; }
    QPushButton* startButton() const { return m_btnStart; }
    QPushButton* stopButton() const { return m_btnStop; }
    QLineEdit* userNameEdit() const { return m_editUserName; }
    QLineEdit* passwordEdit() const { return m_editPassword; }

    QIcon m_hIcon;
    std::string m_strUserName;
    std::string m_strPassword;
    QTreeWidget* m_treeTasks = nullptr;      // child widget, owned by the dialog
    ReportListView* m_listReport = nullptr;  // child widget, owned by the dialog

signals:
    // The user confirmed the exit; the application ends with `exitCode`.
    void exitConfirmed(int exitCode);
    // The task list was read anew into g_taskList and the tree.
    void taskListChanged();
    // Every task's report has been fetched anew (each file replaced or left as it was).
    void reportsRefreshed();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Marks a handler as running. Timer ticks that arrive meanwhile, also from inside a message
    // box the handler opens, are held back and run once each after the outermost handler ends.
    class HandlerScope {
    public:
        explicit HandlerScope(CZarvoDlg& dialog);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        CZarvoDlg& dialog_;
    };

    void wireControls();
    void setMonitoringButtons(bool monitoring);
    void buildTrayMenu();
    // The monitoring state, and what shows it: the status caption and the tray icon.
    void enterStoppedState();
    int beginRun();
    void endRun();
    void OnResume();
    void recordGoodRefresh();
    void recordFailedRefresh(const FetchResult& answer);
    void showMonitoringState();
    void startTimers();
    void stopTimers();
    void runHeldBackTicks();
    QTimer& timer(int timerId);
    const QTimer& timer(int timerId) const;
    void notifyRefreshAlerts(const RefreshAlerts& alerts);

    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnStart = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnHide = nullptr;
    QPushButton* m_btnExit = nullptr;
    QPushButton* m_btnAutoRun = nullptr;
    QCheckBox* m_chkRemember = nullptr;
    QGroupBox* m_grpStatus = nullptr;

    AppSettings m_settings;
    QTimer m_taskListTimer;
    QTimer m_reportsTimer;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QMenu> m_trayMenu;
    bool m_monitoring = false;
    int m_failingTaskCount = 0;  // failing tasks of the last task list read
    MonitoringState m_state;
    int m_run = 0;
    std::stop_source m_transferStop;
    ResumeDetector m_resumeDetector;
    QTimer m_resumeTimer;
    int m_handlerDepth = 0;
    std::set<int> m_heldBackTicks;
    AlertHistory m_alertHistory;
};

// Operations of the report list that are handed the dialog (app/report_view.cpp).
void InitReportColumns(CZarvoDlg& dialog);
void DownloadReports(CZarvoDlg& dialog);
void ShowTaskReport(CZarvoDlg& dialog, std::string fileName);

}  // namespace zarvo
