// The monitoring session: the account, the task list, the last outcome, the two refresh timers,
// the ticks held back while a handler runs, and the transfers in flight. The main window drives
// it (start, stop, settings) and shows what it tells; it needs no widgets of its own.
#pragma once

#include "monitor/alert_policy.h"
#include "monitor/fetch.h"
#include "monitor/monitoring_state.h"
#include "monitor/resume_detector.h"
#include "monitor/task_list.h"
#include "settings/app_settings.h"

#include <QObject>
#include <QTimer>

#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace zarvo {

class MuteList;

// The program's task list, from the last task-list document read; the session fills it.
extern std::vector<task> g_taskList;

// How a start by the user ended.
enum class StartOutcome {
    EmptyFields,   // a field was empty; nothing was fetched
    Started,       // the task list was read; the reports are still to be fetched
    Rejected,      // the service refused the account, or sent no task list
    Unreachable,   // no answer
    ServiceError,  // an answer that was no good task list
    Ended,         // stopped, or the program ends, while the task list was fetched
};

// What shows the task list and its alerts, and tells the user how a start went. The session
// calls it in the order of the steps of the handler that runs, on the session's own thread.
class MonitoringView {
public:
    virtual ~MonitoringView() = default;
    // Deletes every item of the task tree.
    virtual void EmptyTaskTree() = 0;
    // Adds the root item of the account in m_strUserName.
    virtual void InitTaskTree() = 0;
    // A good task list is about to be read; the tree is updated in place from it.
    virtual void beginTaskList() = 0;
    // One task, as read, in document order.
    virtual void addTaskItem(const task& record, TaskImage image) = 0;
    // A failure alert box; returns once it is closed. The tasks before it are shown by then.
    virtual void showAlertBox(const std::string& message) = 0;
    // Every task of the document has been handed over; `result` as ParseTaskList's.
    virtual void taskListRead(int result) = 0;
    // One desktop notification for a refresh; false when nothing could show it.
    virtual bool showNotification(const RefreshAlerts& alerts) = 0;
    // Tells the user why a start did not get going (`answer` is the task list's, where one was
    // fetched); returns once they have read it.
    virtual void showStartFailure(StartOutcome outcome, const FetchResult& answer) = 0;
    // The session's account changed (it was forgotten after a refusal).
    virtual void accountChanged() = 0;
};

class MonitoringSession : public QObject {
    Q_OBJECT
public:
    // Timer ids.
    static constexpr int kRefreshTaskListTimer = 1;
    static constexpr int kRefreshReportsTimer = 2;

    MonitoringSession(AppSettings settings, MonitoringView& view, QObject* parent = nullptr);
    ~MonitoringSession() override;
    MonitoringSession(const MonitoringSession&) = delete;
    MonitoringSession& operator=(const MonitoringSession&) = delete;

    // The account every transfer of the session uses.
    std::string m_strUserName;
    std::string m_strPassword;

    const AppSettings& settings() const { return m_settings; }
    // The address is used from the next transfer on; running timers whose period changed
    // start afresh with the new one.
    void applySettings(const AppSettings& settings);

    // Marks a handler as running. Timer ticks that arrive meanwhile, also from inside a message
    // box the handler opens, are held back and run once each after the outermost handler ends.
    class HandlerScope {
    public:
        explicit HandlerScope(MonitoringSession& session);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        MonitoringSession& session_;
    };

    // A start with the account as it stands: both timers, the task list, the tree. A good start
    // leaves the session monitoring, with the reports still to be fetched; after a failed one
    // the view has told the user why and the session is stopped. A refused account is
    // forgotten.
    StartOutcome start();
    // The start with the remembered account at start-up: it ends quietly whatever the answer,
    // monitoring, with the state telling what happened.
    void autoStart();
    // Ends the running transfers and the timers; the session is stopped.
    void stop();
    // Ends the current run: the transfers stop and the handler that waits for them goes no
    // further, so nothing half-done shows.
    void endRun();

    // A tick of timer `timerId`: held back while a handler runs, nothing while stopped.
    void OnTimer(int timerId);
    // Fetches the task list; the tree is rebuilt only from a good one.
    int RefreshTaskList();
    // Reads "list.zv" into g_taskList and the view, with the alerts the settings ask for.
    int ParseTaskList();
    // Fetches every task's report into its file, side by side, while the window answers.
    void DownloadReports();
    // The task list and then the reports, now, through the same path as the timer ticks.
    void RefreshNow();

    void startTimers();
    void stopTimers();
    // Test seams: a tick of timer `timerId` now, delivered as a real tick would be.
    void fireTimer(int timerId) { OnTimer(timerId); }
    bool isTimerRunning(int timerId) const;
    int timerInterval(int timerId) const;

    // Compares the clocks now and then, to notice that the machine has slept.
    void startResumeChecks();
    // Reads both clocks; after a sleep of the machine, runs a refresh at once.
    void CheckForResume(ResumeDetector::WallClock::time_point wall,
                        ResumeDetector::MonotonicClock::time_point monotonic);
    // Refreshes at once when the network comes back, where the system tells.
    void WatchNetwork();

    // The muted tasks: none is alerted about, and the state counts them. Null: none is muted.
    void setMuteList(const MuteList* mutes) { m_mutes = mutes; }
    // Tasks were muted or unmuted: the state counts the muted failing tasks anew.
    void mutesChanged();

    const MonitoringState& state() const { return m_state; }
    bool isMonitoring() const { return m_monitoring; }

signals:
    // Monitoring began or ended: what the buttons show.
    void monitoringChanged(bool monitoring);
    // The monitoring state changed its text or its look.
    void stateChanged();
    // The task list was read anew into g_taskList and the view.
    void taskListChanged();
    // Every task's report has been fetched anew (each file replaced or left as it was).
    void reportsRefreshed();

private:
    // The task list fetched into its file while the window goes on answering.
    FetchResult FetchTaskList();
    FetchOptions transferOptions() const;
    int beginRun();
    void setMonitoring(bool monitoring);
    void enterStoppedState();
    // Empties the account, as after a refusal.
    void forgetAccount();
    void OnResume();
    void recordGoodRefresh();
    // Whether a task of the account is muted; empty when none of its tasks is.
    MutedTask mutedTest() const;
    void recordFailedRefresh(const FetchResult& answer);
    void notifyRefreshAlerts(const RefreshAlerts& alerts);
    void runHeldBackTicks();
    QTimer& timer(int timerId);
    const QTimer& timer(int timerId) const;

    MonitoringView& m_view;
    AppSettings m_settings;
    QTimer m_taskListTimer;
    QTimer m_reportsTimer;
    bool m_monitoring = false;
    int m_failingTaskCount = 0;        // failing tasks of the last task list read
    std::vector<task> m_failingTasks;  // of the last task list read
    const MuteList* m_mutes = nullptr;
    MonitoringState m_state;
    AlertHistory m_alertHistory;
    int m_run = 0;
    std::stop_source m_transferStop;
    ResumeDetector m_resumeDetector;
    QTimer m_resumeTimer;
    int m_handlerDepth = 0;
    std::set<int> m_heldBackTicks;
};

}  // namespace zarvo
