// The monitoring session: the account, the task list, the last outcome, the two refresh timers,
// one phase that every event moves through, the ticks held back while a transfer runs or a
// modal interaction is open, and the transfers in flight. The main window drives
// it (start, stop, settings) and shows what it tells; it needs no widgets of its own.
#pragma once

#include "history/history_event.h"
#include "history/history_recorder.h"
#include "monitor/alert_policy.h"
#include "monitor/fetch.h"
#include "monitor/monitoring_state.h"
#include "monitor/resume_detector.h"
#include "monitor/task_list.h"
#include "settings/account_identity.h"
#include "settings/app_settings.h"
#include "storage/checked_folder.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

class MuteList;
class UiTurns;

// How a start ended.
enum class StartOutcome {
    EmptyFields,       // a field was empty; nothing was fetched
    Started,           // the task list was read; the reports are being fetched
    Rejected,          // the service refused the account, or sent no task list
    Unreachable,       // no answer
    ServiceError,      // an answer that was no good task list
    TimedOut,          // no complete answer within the transfer time-out
    LocalWriteFailed,  // the answer could not be stored in the working directory
    Ended,             // stopped, or the program ends, while the task list was fetched
};

// Where the session stands. Every event (a start, an answer, a tick, 立即刷新, a stop, the exit,
// a modal interaction opening or closing) moves it through one function of its own.
enum class SessionPhase {
    Stopped,             // no monitoring: ticks do nothing until the next start
    Starting,            // a start (the user's or the automatic one) waits for the task list
    Monitoring,          // monitoring, no transfer running
    RefreshingTaskList,  // a tick's task list is being fetched or read
    RefreshingReports,   // every task's report is being fetched
    Exiting,             // the program ends: nothing more is fetched or shown
};

// Who asked for a start: the user gets a message when it fails; the automatic start at
// start-up ends quietly and goes on monitoring, with the state telling what happened.
enum class StartKind { User, Automatic };

// A failing task's alert box: the task it is about. Its words are made where it is shown
// (FailureAlert, in the language shown).
struct TaskAlert {
    std::string account;  // the user name of the task's account
    std::string taskId;
    std::string taskName;  // as far as the document had named the task at its failed result
};

// What shows the task list and its alerts, and tells the user how a start went. The session
// calls it in the order of the steps of the handler that runs, on the session's own thread. A
// task list reaches it in document order, a slice at a time: a long list over several turns
// of the event loop, each alert box once the tasks before its task are in the tree.
class MonitoringView {
public:
    virtual ~MonitoringView() = default;
    // Deletes every item of the task tree.
    virtual void EmptyTaskTree() = 0;
    // Adds the root item of the account in m_strUserName.
    virtual void InitTaskTree() = 0;
    // A good task list is about to be read; the tree is updated in place from it.
    virtual void beginTaskList() = 0;
    // The next tasks of the document, in document order, each with its image (`images` is as
    // long as `records`). The tree shows every task handed so far when it returns.
    virtual void addTaskItems(std::span<const task> records, std::span<const TaskImage> images) = 0;
    // A failure alert box; returns once it is closed. The tasks before its task are shown by then.
    virtual void showAlertBox(const TaskAlert& alert) = 0;
    // Every task of the document has been handed over; `result` as ParseTaskList's.
    virtual void taskListRead(int result) = 0;
    // One desktop notification for a refresh; false when nothing could show it.
    virtual bool showNotification(const RefreshAlerts& alerts) = 0;
    // Tells the user why a start did not get going (`answer` is the task list's, where one was
    // fetched); returns once they have read it.
    virtual void showStartFailure(StartOutcome outcome, const FetchResult& answer) = 0;
    // The session's account changed (it was forgotten after a refusal).
    virtual void accountChanged() = 0;
    // A good refresh's alerts are through (its boxes answered, its notification sent): what it
    // alerted about, for the sounds.
    virtual void refreshAlerted(const RefreshAlerts& alerts) { static_cast<void>(alerts); }
};

class HistoryFeed;

// As many threads as there can be accounts: a session runs one transfer at a time, so none waits
// for a thread while another account's slow transfer holds one.
inline constexpr int kTransferThreads = 1 + kMaxFurtherAccounts;

// The threads that the transfers of the window's sessions share (setTransferPool): up to
// `maxThreads`, made as they are needed and ended after half a minute unused.
std::shared_ptr<QThreadPool> MakeTransferPool(int maxThreads = kTransferThreads);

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
    const std::string& userName() const { return m_strUserName; }
    // Who the account is: the user name at the service's address.
    AccountIdentity identity() const;
    // The account as the event history keys it: the service's address and the user name.
    history::AccountKey historyAccount() const;
    const std::string& password() const { return m_strPassword; }
    void setAccount(std::string userName, std::string password);
    void setPassword(std::string password) { m_strPassword = std::move(password); }

    // Where the session keeps the task list and the reports: the working directory (empty, the
    // default) or a folder beneath it. Set before the first start. The folder is made at the
    // first fetch and checked (storage/checked_folder.h); one that is refused (a symbolic link,
    // another user's) is never written in, and each fetch answers at once with its problem.
    void setFolder(std::filesystem::path folder) { m_folder = std::move(folder); }
    // The folder the files are reached by: once checked, the path through its descriptor.
    const std::filesystem::path& folder() const {
        return m_checkedFolder.isOpen() ? m_checkedFolder.path() : m_folder;
    }
    // The file of the task list, in the session's folder.
    std::filesystem::path taskListFile() const { return folder() / kTaskListFile; }
    // The connections the session's transfers share with other sessions' (6 per host, handed
    // out fairly, some kept back while another session is at the same host); until set, a limit
    // of the session's own.
    void setConnectionLimit(std::shared_ptr<ConnectionLimit> limit);
    // The queue that runs the answers of the window's sessions one per turn of the event loop
    // (UiTurns); until set, a queue of the session's own. Set before the first start. An answer
    // waiting there leaves the session in its starting or refreshing phase, and a stop or the
    // exit drops it.
    void setUiTurns(std::shared_ptr<UiTurns> turns);
    // The threads the session's transfers run on, shared with the window's other sessions
    // (MakeTransferPool); until set, a pool of the session's own. Set before the first start.
    // The session's end waits for its own transfers alone, once told to stop.
    void setTransferPool(std::shared_ptr<QThreadPool> pool);

    const AppSettings& settings() const { return m_settings; }
    // Where the session records its events; none when null. Not owned.
    void setHistory(HistoryFeed* history) { m_history = history; }
    HistoryFeed* history() const { return m_history; }
    // The address is used from the next transfer on; running timers whose period changed
    // start afresh with the new one.
    void applySettings(const AppSettings& settings);

    // Events. Each returns at once; transfers run off this thread and their answers come back
    // as continuations on it.

    // The program's launch: both timers run from now on (their ticks do nothing until a start)
    // and the clocks are compared now and then, to notice that the machine has slept.
    void launch();
    // A start with the account as it stands: both timers, the task list, the tree, then the
    // reports. Ignored while a start or monitoring runs. startFinished tells how it ended; after
    // a failed user start the view has told the user why and the session is stopped, and a
    // refused account is forgotten.
    void start(StartKind kind = StartKind::User);
    // A tick of timer `timerId`: held back while a transfer runs or a modal interaction is
    // open (each held-back timer runs once afterwards), nothing while stopped.
    void OnTimer(int timerId);
    // The task list and then the reports, now, through the same path as the timer ticks.
    void RefreshNow();
    // Ends any run at once and the timers; nothing of that run is stored or shown afterwards.
    void stop();
    // The program ends: every transfer stops, nothing more is fetched or shown.
    void requestExit();
    // A modal interaction opened or closed (see ModalTracker).
    void modalOpened();
    void modalClosed();

    // Reads "list.zv" into the task list and the view at once, on this thread, with the alerts
    // the settings ask for; 1 when the file holds no task list to read (none, or one of too many
    // tasks), else 0. A start and a refresh read their list on the worker that fetched it and
    // hand it to the view in slices instead.
    int ParseTaskList();

    // Benchmark seam: the task list of a start or a refresh is read on this thread and into the
    // view in one turn, as the window once did; the baseline of the start's longest gap.
    void setReadOnThisThread(bool onThisThread) { m_readOnThisThread = onThisThread; }

    // Test seam: a tick of timer `timerId` now, delivered as a real tick would be.
    void fireTimer(int timerId) { OnTimer(timerId); }

    // Reads both clocks; after a sleep of the machine, runs a refresh at once.
    void CheckForResume(ResumeDetector::WallClock::time_point wall,
                        ResumeDetector::MonotonicClock::time_point monotonic);
    // After a sleep or with the network back: a refresh now, when monitoring.
    void OnResume();

    // The muted tasks: none is alerted about, and the state counts them. Null: none is muted.
    void setMuteList(const MuteList* mutes) { m_mutes = mutes; }
    // The section of the account's mutes in the list; empty (the default): the user name.
    void setMuteAccount(std::string account) { m_muteAccount = std::move(account); }
    // Tasks were muted or unmuted: the state counts the muted failing tasks anew.
    void mutesChanged();

    // The tasks of the last task-list document read, in document order.
    const std::vector<task>& taskList() const { return *m_taskList; }
    // Its failing tasks, muted ones included, in document order.
    const std::vector<task>& failingTasks() const { return m_failingTasks; }
    // The task of the list that `key` names (TaskKeyOf), if it is listed.
    const task* findTask(const std::string& key) const;

    const MonitoringState& state() const { return m_state; }
    SessionPhase phase() const { return m_phase; }
    // Monitoring or starting: what the buttons show.
    bool isMonitoring() const;
    // No transfer runs, no answer waits for its turn and no held-back tick waits: what tests
    // wait for.
    bool isSettled() const;

signals:
    // Monitoring (or a start) began, or ended: what the buttons show.
    void monitoringChanged(bool monitoring);
    // The phase changed.
    void phaseChanged(SessionPhase phase);
    // A start ended, with its outcome.
    void startFinished(StartOutcome outcome);
    // The monitoring state changed its text or its look.
    void stateChanged();
    // The task list was read anew, into taskList() and the view.
    void taskListChanged();
    // Every task's report has been fetched anew (each file replaced or left as it was).
    void reportsRefreshed();

private:
    struct TaskListAnswer;
    struct Reading;
    static void ReadStoredTaskList(TaskListAnswer& read, const std::string& file,
                                   const std::filesystem::path& folder);
    // Answers of the transfers of run `run`.
    void onTaskListAnswer(int run, const std::shared_ptr<TaskListAnswer>& answer);
    void onReportsAnswer(int run);
    void finishStart(const std::shared_ptr<TaskListAnswer>& answer);
    void finishTaskListRefresh(const std::shared_ptr<TaskListAnswer>& answer);
    // Reads `contents` into the task list and the view: in slices over turns of the event loop,
    // or (`inOneTurn`) at once. `then` runs once it is read, while the run lasts.
    void readTaskList(std::shared_ptr<TaskListContents> contents, bool inOneTurn,
                      std::function<void()> then);
    void readSlices(const std::shared_ptr<Reading>& reading);
    void showAlertBoxesOf(Reading& reading);
    void finishReading(const std::shared_ptr<Reading>& reading);
    // The answer's file held no task list: the view is told, and the session's list is empty.
    void readNoTaskList();
    void fetchTaskList();
    void DownloadReports();
    FetchOptions transferOptions(TransferKind kind) const;
    // Keeps `transfer` among the running ones, forgetting those that have ended.
    void track(QFuture<void> transfer);
    // Whether the session's files can be written: its folder is the working directory, or was
    // made, checked and opened. Says on standard error why a folder is refused.
    bool prepareFolder();
    void warnOfClearPassword();
    // Each start begins a run; a stop or the exit ends it. An answer of an ended run is dropped.
    int beginRun();
    void endRun();
    bool runLasts(int run) const { return run == m_run && m_phase != SessionPhase::Exiting; }
    void setPhase(SessionPhase phase);
    // Back to monitoring after a transfer, with the held-back ticks queued to run.
    void becomeIdle();
    void enterStoppedState();
    // Empties the account, as after a refusal.
    void forgetAccount();
    // `seen`: every task of the list read, with its failing flag, for the history.
    void recordGoodRefresh(std::vector<history::TaskSeen> seen);
    void recordStarted();
    void recordStopped();
    // The caption's text ages with the data shown: told anew when it changed.
    void refreshStateText();
    void announceState();
    // Whether a task of the account is muted; empty when none of its tasks is.
    MutedTask mutedTest() const;
    void recordFailedRefresh(const FetchResult& answer);
    void notifyRefreshAlerts(const RefreshAlerts& alerts);
    bool holdsTicksBack() const;
    void queueHeldBackTicks();
    void runHeldBackTicks();
    // Starting a running timer starts its period afresh.
    void startTimers();
    void stopTimers();

    MonitoringView& m_view;
    AppSettings m_settings;
    std::string m_strUserName;
    std::string m_strPassword;
    SessionPhase m_phase = SessionPhase::Stopped;
    StartKind m_startKind = StartKind::User;
    // Children of the session, named taskListTimer and reportsTimer.
    QTimer m_taskListTimer;
    QTimer m_reportsTimer;
    // Of the last task-list document read; shared with the transfers that plan by it.
    std::shared_ptr<const std::vector<task>> m_taskList;
    int m_failingTaskCount = 0;        // failing tasks of the last task list read
    std::vector<task> m_failingTasks;  // of the last task list read
    const MuteList* m_mutes = nullptr;
    std::string m_muteAccount;
    MonitoringState m_state;
    AlertHistory m_alertHistory;
    int m_run = 0;
    std::stop_source m_transferStop;
    ResumeDetector m_resumeDetector;
    QTimer m_resumeTimer;
    int m_modalDepth = 0;
    std::set<int> m_heldBackTicks;
    HistoryFeed* m_history = nullptr;
    std::filesystem::path m_folder;
    CheckedFolder m_checkedFolder;
    std::string m_folderRefusal;        // what standard error was last told of a refused folder
    std::string m_clearPasswordWarned;  // the address standard error was told sends it in clear
    bool m_startRecorded = false;  // the run's 开始监控 is in the history, its 停止监控 not yet
    std::shared_ptr<ConnectionLimit> m_connections;
    std::shared_ptr<UiTurns> m_turns;
    std::uint64_t m_connectionOwner = 0;
    // The task list being read into the view, slice by slice; null between reads.
    std::shared_ptr<Reading> m_reading;
    bool m_readOnThisThread = false;
    std::string m_shownStateText;
    bool m_heldBackRunQueued = false;
    // The transfers' threads, and the session's own transfers on them, which its end waits for.
    std::shared_ptr<QThreadPool> m_transfers;
    std::vector<QFuture<void>> m_running;
};

}  // namespace zarvo
