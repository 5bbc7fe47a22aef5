#include "session/monitoring_session.h"

#include "monitor/reports.h"
#include "monitor/xml_document.h"
#include "session/background_work.h"
#include "session/history_feed.h"
#include "session/modal_guard.h"
#include "session/ui_turns.h"
#include "settings/mute_list.h"
#include "storage/private_paths.h"
#include "storage/staged_file.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace zarvo {

namespace {

// How often the clocks are compared to notice that the machine has slept.
constexpr int kResumeCheckPeriodMs = 15'000;

// The history's name for why a refresh got no task list; a local write failure is not the
// service's.
std::optional<history::ServiceFault> ServiceFaultOf(FetchOutcome outcome) {
    switch (outcome) {
        case FetchOutcome::Unreachable:
            return history::ServiceFault::Unreachable;
        case FetchOutcome::Rejected:
            return history::ServiceFault::Rejected;
        case FetchOutcome::ServiceError:
            return history::ServiceFault::ServiceError;
        case FetchOutcome::TimedOut:
            return history::ServiceFault::TimedOut;
        case FetchOutcome::Ok:
        case FetchOutcome::LocalWriteFailed:
            return std::nullopt;
    }
    return std::nullopt;
}

// A running timer whose period changed starts afresh with the new one; a stopped timer stays
// stopped and takes its period when monitoring starts.
void RestartWithPeriod(QTimer& timer, int periodMs) {
    if (timer.isActive() && timer.interval() != periodMs) {
        timer.start(periodMs);
    }
}

// Puts read tasks into the session's task list and the view and collects the failing ones. Alert
// boxes come up where the alert style has boxes: at once, or with OnlyOnChange or muted tasks once
// the task has been read completely, as its id may follow. A muted task has none.
class TaskListReader : public TaskListSink {
public:
    TaskListReader(std::vector<task>& tasks, MonitoringView& view, const AlertHistory& history,
                   std::string account, bool showsBoxes, MutedTask muted,
                   std::function<bool()> runLasts)
        : m_tasks(tasks),
          m_view(view),
          m_history(history),
          m_account(std::move(account)),
          m_showsBoxes(showsBoxes),
          m_muted(std::move(muted)),
          m_runLasts(std::move(runLasts)) {}

    void alert(const std::string& message) override {
        // Once a box was answered by a stop or the exit, the rest of the boxes stay away.
        if (!m_showsBoxes || !m_runLasts()) {
            return;
        }
        if (m_history.onlyOnChange() || m_muted) {
            m_heldBack.push_back(message);
            return;
        }
        m_view.showAlertBox(message);
    }

    void taskRead(task record, TaskImage image) override {
        if (image == kImageFailed) {
            m_failing.push_back(record);
            if (!m_heldBack.empty() && m_history.shouldAlert(m_account, record) &&
                !(m_muted && m_muted(record))) {
                for (const std::string& message : m_heldBack) {
                    if (m_runLasts()) {
                        m_view.showAlertBox(message);
                    }
                }
            }
        }
        m_heldBack.clear();
        m_failingFlags.push_back(image == kImageFailed);
        m_tasks.push_back(std::move(record));
        m_view.addTaskItem(m_tasks.back(), image);
    }

    std::vector<task> takeFailing() { return std::move(m_failing); }
    std::vector<bool> takeFailingFlags() { return std::move(m_failingFlags); }

private:
    std::vector<task>& m_tasks;
    MonitoringView& m_view;
    const AlertHistory& m_history;
    const std::string m_account;
    const bool m_showsBoxes;
    const MutedTask m_muted;
    const std::function<bool()> m_runLasts;
    std::vector<task> m_failing;
    std::vector<bool> m_failingFlags;     // one per task read, in document order
    std::vector<std::string> m_heldBack;  // alerts of the task being read
};

}  // namespace

MonitoringSession::MonitoringSession(AppSettings settings, MonitoringView& view, QObject* parent)
    : QObject(parent),
      m_view(view),
      m_settings(std::move(settings)),
      m_taskListTimer(this),
      m_reportsTimer(this),
      m_transfers(std::make_shared<QThreadPool>()) {
    setConnectionLimit(std::make_shared<ConnectionLimit>());
    setUiTurns(std::make_shared<UiTurns>());
    m_taskListTimer.setObjectName(QStringLiteral("taskListTimer"));
    m_reportsTimer.setObjectName(QStringLiteral("reportsTimer"));
    connect(&m_taskListTimer, &QTimer::timeout, this, [this] { OnTimer(kRefreshTaskListTimer); });
    connect(&m_reportsTimer, &QTimer::timeout, this, [this] { OnTimer(kRefreshReportsTimer); });
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] {
        CheckForResume(ResumeDetector::WallClock::now(), ResumeDetector::MonotonicClock::now());
        refreshStateText();
    });
    m_state.setStaleAfter(2 * std::chrono::milliseconds(m_settings.taskListPeriodMs()));
    connect(&ModalTracker::instance(), &ModalTracker::opened, this,
            &MonitoringSession::modalOpened);
    connect(&ModalTracker::instance(), &ModalTracker::closed, this,
            &MonitoringSession::modalClosed);
}

std::shared_ptr<QThreadPool> MakeTransferPool(int maxThreads) {
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30'000);
    return pool;
}

// The transfers still running are told to stop and waited for, which is a moment; their answers
// are dropped with this object. A transfer not begun yet runs here and ends at once.
MonitoringSession::~MonitoringSession() {
    endRun();
    for (QFuture<void>& transfer : m_running) {
        transfer.waitForFinished();
    }
    m_connections->setOwnerHost(m_connectionOwner, {});
}

void MonitoringSession::applySettings(const AppSettings& settings) {
    m_settings = settings;
    m_connections->setOwnerHost(m_connectionOwner, ConnectionHostOf(m_settings.apiBase));
    m_state.setStaleAfter(2 * std::chrono::milliseconds(m_settings.taskListPeriodMs()));
    RestartWithPeriod(m_taskListTimer, m_settings.taskListPeriodMs());
    RestartWithPeriod(m_reportsTimer, m_settings.reportsPeriodMs());
}

bool MonitoringSession::isMonitoring() const {
    return m_phase != SessionPhase::Stopped && m_phase != SessionPhase::Exiting;
}

bool MonitoringSession::isSettled() const {
    const bool busy = m_phase == SessionPhase::Starting ||
                      m_phase == SessionPhase::RefreshingTaskList ||
                      m_phase == SessionPhase::RefreshingReports;
    return !busy && !m_turns->waits(this) && m_heldBackTicks.empty() && !m_heldBackRunQueued;
}

// --- Events -------------------------------------------------------------------------------

void MonitoringSession::launch() {
    startTimers();
    m_resumeTimer.start(kResumeCheckPeriodMs);
}

void MonitoringSession::start(StartKind kind) {
    if (m_phase != SessionPhase::Stopped) {
        return;  // one start at a time, and none while monitoring
    }
    startTimers();
    if (kind == StartKind::User && (m_strUserName.empty() || m_strPassword.empty())) {
        m_view.showStartFailure(StartOutcome::EmptyFields, {});
        emit startFinished(StartOutcome::EmptyFields);
        return;
    }
    m_startKind = kind;
    if (kind == StartKind::Automatic) {
        m_view.InitTaskTree();  // the account shows while its tasks are fetched
    }
    beginRun();
    setPhase(SessionPhase::Starting);
    fetchTaskList();
}

void MonitoringSession::OnTimer(int timerId) {
    if (m_phase == SessionPhase::Stopped || m_phase == SessionPhase::Exiting) {
        // A stopped monitoring never logs in, alerts or touches the tree until the next start.
        return;
    }
    if (holdsTicksBack()) {
        m_heldBackTicks.insert(timerId);
        return;
    }
    if (timerId == kRefreshTaskListTimer) {
        setPhase(SessionPhase::RefreshingTaskList);
        fetchTaskList();
    } else if (timerId == kRefreshReportsTimer) {
        DownloadReports();
    }
}

void MonitoringSession::RefreshNow() {
    OnTimer(kRefreshTaskListTimer);
    OnTimer(kRefreshReportsTimer);
}

void MonitoringSession::stop() {
    if (m_phase == SessionPhase::Exiting) {
        return;
    }
    const bool wasStarting = m_phase == SessionPhase::Starting;
    recordStopped();
    endRun();
    stopTimers();
    enterStoppedState();
    if (wasStarting) {
        emit startFinished(StartOutcome::Ended);
    }
}

void MonitoringSession::requestExit() {
    recordStopped();
    endRun();
    stopTimers();
    m_resumeTimer.stop();
    setPhase(SessionPhase::Exiting);
}

void MonitoringSession::modalOpened() {
    ++m_modalDepth;
}

void MonitoringSession::modalClosed() {
    m_modalDepth = std::max(0, m_modalDepth - 1);
    if (!holdsTicksBack()) {
        queueHeldBackTicks();
    }
}

// --- Answers ------------------------------------------------------------------------------

void MonitoringSession::onTaskListAnswer(int run, const FetchResult& answer) {
    if (!runLasts(run)) {
        return;  // the view stays as the stop left it
    }
    if (m_phase == SessionPhase::Starting) {
        finishStart(answer);
    } else if (m_phase == SessionPhase::RefreshingTaskList) {
        finishTaskListRefresh(answer);
    }
}

void MonitoringSession::finishStart(const FetchResult& answer) {
    const int run = m_run;
    if (m_startKind == StartKind::Automatic) {
        // Only a good answer is read; any other ends quietly, and the state tells what happened.
        recordStarted();
        const FetchResult judged = JudgeTaskListAnswer(answer, answer.ok() && ParseTaskList() == 0);
        if (judged.ok()) {
            if (!runLasts(run)) {
                return;
            }
            recordGoodRefresh();
            emit startFinished(StartOutcome::Started);
            DownloadReports();
        } else if (runLasts(run)) {
            recordFailedRefresh(judged);
            emit startFinished(StartOutcome::Rejected);
            becomeIdle();
        }
        return;
    }
    m_view.beginTaskList();
    // Only a good answer is read: after a refusal or a failed write the old list.zv must not be
    // read as this account's answer.
    const FetchResult judged = JudgeTaskListAnswer(answer, answer.ok() && ParseTaskList() == 0);
    StartOutcome outcome = StartOutcome::Started;
    if (judged.outcome == FetchOutcome::Unreachable) {
        outcome = StartOutcome::Unreachable;
    } else if (judged.outcome == FetchOutcome::ServiceError) {
        outcome = StartOutcome::ServiceError;
    } else if (judged.outcome == FetchOutcome::TimedOut) {
        outcome = StartOutcome::TimedOut;
    } else if (judged.outcome == FetchOutcome::LocalWriteFailed) {
        outcome = StartOutcome::LocalWriteFailed;
    } else if (judged.outcome == FetchOutcome::Rejected) {
        outcome = StartOutcome::Rejected;
    }
    if (!runLasts(run)) {
        return;  // stopped or ended from inside an alert box
    }
    if (outcome == StartOutcome::Started) {
        recordStarted();
        recordGoodRefresh();
        emit startFinished(outcome);
        DownloadReports();
        return;
    }
    m_taskList.clear();
    m_view.showStartFailure(outcome, judged);
    if (!runLasts(run)) {
        return;
    }
    // Only a refusal says something about the account; otherwise what the user typed stays.
    if (outcome == StartOutcome::Rejected) {
        forgetAccount();
    }
    enterStoppedState();
    emit startFinished(outcome);
}

// After any answer but a good task list the last good tasks stay on show and the state says
// since when they are all there is.
void MonitoringSession::finishTaskListRefresh(const FetchResult& answer) {
    const int run = m_run;
    // The document is loaded once and read from memory.
    const auto document = answer.ok() ? TaskListDocument::Load(taskListFile().string()) : nullptr;
    if (!document) {
        recordFailedRefresh(JudgeTaskListAnswer(answer, /*holdsTaskList=*/false));
        becomeIdle();
        return;
    }
    m_view.beginTaskList();
    ParseTaskList(document.get());
    if (!runLasts(run)) {
        return;
    }
    recordGoodRefresh();
    becomeIdle();
}

void MonitoringSession::onReportsAnswer(int run) {
    if (!runLasts(run) || m_phase != SessionPhase::RefreshingReports) {
        return;
    }
    emit reportsRefreshed();
    becomeIdle();
}

void MonitoringSession::setAccount(std::string userName, std::string password) {
    m_strUserName = std::move(userName);
    m_strPassword = std::move(password);
}

const task* MonitoringSession::findTask(const std::string& key) const {
    const auto found = std::ranges::find(m_taskList, key, TaskKeyOf);
    return found != m_taskList.end() ? &*found : nullptr;
}

// --- Work ---------------------------------------------------------------------------------

int MonitoringSession::ParseTaskList() {
    return ParseTaskList(TaskListDocument::Load(taskListFile().string()).get());
}

int MonitoringSession::ParseTaskList(const TaskListDocument* document) {
    m_taskList.clear();
    m_alertHistory.setOnlyOnChange(m_settings.alertOnlyOnChange);
    const int run = m_run;
    TaskListReader reader(m_taskList, m_view, m_alertHistory, m_strUserName,
                          ShowsBoxes(m_settings.alertStyle), mutedTest(),
                          [this, run] { return runLasts(run); });
    const int result = ReadTaskList(document, reader);
    m_failingTasks = reader.takeFailing();
    const std::vector<task>& failing = m_failingTasks;
    m_failingTaskCount = static_cast<int>(failing.size());
    m_failingFlags = reader.takeFailingFlags();
    m_view.taskListRead(result);
    if (result == 0 && runLasts(run)) {
        const RefreshAlerts alerts =
            m_alertHistory.completeRefresh(m_strUserName, m_taskList, failing, mutedTest());
        notifyRefreshAlerts(alerts);
        if (runLasts(run)) {
            m_view.refreshAlerted(alerts);
        }
    }
    emit taskListChanged();
    return result;
}

// One desktop notification for the refresh; where it cannot be shown anywhere, the boxes the
// style left out come up instead.
void MonitoringSession::notifyRefreshAlerts(const RefreshAlerts& alerts) {
    if (!SendsNotifications(m_settings.alertStyle) || alerts.empty()) {
        return;
    }
    if (m_view.showNotification(alerts) || ShowsBoxes(m_settings.alertStyle)) {
        return;
    }
    const int run = m_run;
    for (const std::string& name : alerts.failing) {
        if (!runLasts(run)) {
            return;
        }
        m_view.showAlertBox(FailureAlertText(name));
    }
}

void MonitoringSession::fetchTaskList() {
    if (!prepareFolder()) {
        // Nothing is fetched that could not be stored safely; the answer says why.
        FetchResult refused{.outcome = FetchOutcome::LocalWriteFailed,
                            .localError = m_checkedFolder.systemError(),
                            .folderProblem = m_checkedFolder.problem()};
        m_turns->post(this, [this, run = m_run, refused] { onTaskListAnswer(run, refused); });
        return;
    }
    warnOfClearPassword();
    track(QFuture<void>(RunInBackground(
        *m_transfers, this,
        [url = TaskListUrl(m_settings.apiBase), file = taskListFile().string(),
         userName = m_strUserName, password = m_strPassword,
         options = transferOptions(TransferKind::TaskList)] {
            return DownloadFile(url, file, userName, password, options);
        },
        [this, run = m_run](const FetchResult& answer) {
            // Read into the view on a turn of its own; a stop drops it.
            m_turns->post(this, [this, run, answer] { onTaskListAnswer(run, answer); });
        })));
}

// Every task's report into its file, side by side.
void MonitoringSession::DownloadReports() {
    setPhase(SessionPhase::RefreshingReports);
    track(QFuture<void>(RunInBackground(
        *m_transfers, this,
        [jobs = prepareFolder() ? PlanReportDownloads(m_taskList, m_settings.apiBase, folder())
                                : std::vector<FetchJob>(),
         userName = m_strUserName, password = m_strPassword,
         options = transferOptions(TransferKind::Report)] {
            DownloadFiles(jobs, userName, password, options);
            return true;
        },
        [this, run = m_run](bool) {
            m_turns->post(this, [this, run] { onReportsAnswer(run); });
        })));
}

void MonitoringSession::track(QFuture<void> transfer) {
    std::erase_if(m_running, [](const QFuture<void>& running) { return running.isFinished(); });
    m_running.push_back(std::move(transfer));
}

FetchOptions MonitoringSession::transferOptions(TransferKind kind) const {
    return {.totalTimeoutMs = m_settings.timeoutMs(),
            .stop = m_transferStop.get_token(),
            .connections = m_connections,
            .claimant = {.owner = m_connectionOwner, .kind = kind}};
}

// An http:// address of another machine keeps working, but standard error says once what it costs.
void MonitoringSession::warnOfClearPassword() {
    const std::string& address = m_settings.apiBase;
    if (SendsPasswordInClear(address) && std::exchange(m_clearPasswordWarned, address) != address) {
        std::fprintf(stderr,
                     "warning: %s is http:// to another machine: the password of \"%s\" goes over "
                     "the network unencrypted (https:// would protect it)\n",
                     address.c_str(), m_strUserName.c_str());
    }
}

// A folder of its own is made and checked at the first fetch, and what a run that ended meanwhile
// left staged there is removed (the working directory's leftovers go at the program's start). A
// refused folder is checked again at every fetch, and said once on standard error.
bool MonitoringSession::prepareFolder() {
    if (m_folder.empty() || m_checkedFolder.isOpen()) {
        return true;
    }
    m_checkedFolder = CheckedFolder(m_folder);
    if (!m_checkedFolder.isOpen()) {
        if (m_checkedFolder.whyNot() != std::exchange(m_folderRefusal, m_checkedFolder.whyNot())) {
            std::fprintf(stderr,
                         "refusing the folder of account \"%s\": %s; nothing is fetched for it\n",
                         m_strUserName.c_str(), m_checkedFolder.whyNot().c_str());
        }
        return false;
    }
    m_folderRefusal.clear();
    KeepToOwner(m_checkedFolder.path());  // made by an earlier version with the umask's mode
    RemoveStagingLeftovers(m_checkedFolder.path());
    return true;
}

// The session is at its service's host from now on, so that the limit keeps connections back
// for it while another account's transfers run there.
void MonitoringSession::setConnectionLimit(std::shared_ptr<ConnectionLimit> limit) {
    if (m_connections) {
        m_connections->setOwnerHost(m_connectionOwner, {});
    }
    m_connections = std::move(limit);
    m_connectionOwner = m_connections->newOwner();
    m_connections->setOwnerHost(m_connectionOwner, ConnectionHostOf(m_settings.apiBase));
}

void MonitoringSession::setUiTurns(std::shared_ptr<UiTurns> turns) {
    m_turns = std::move(turns);
}

void MonitoringSession::setTransferPool(std::shared_ptr<QThreadPool> pool) {
    m_transfers = std::move(pool);
}

int MonitoringSession::beginRun() {
    m_transferStop = std::stop_source();
    return ++m_run;
}

void MonitoringSession::endRun() {
    m_transferStop.request_stop();
    ++m_run;
    m_turns->drop(this);
}

// --- Phase and state ----------------------------------------------------------------------

void MonitoringSession::setPhase(SessionPhase phase) {
    if (phase == m_phase) {
        return;
    }
    const bool wasMonitoring = isMonitoring();
    m_phase = phase;
    emit phaseChanged(phase);
    if (wasMonitoring != isMonitoring()) {
        emit monitoringChanged(isMonitoring());
    }
}

void MonitoringSession::becomeIdle() {
    setPhase(SessionPhase::Monitoring);
    queueHeldBackTicks();
}

void MonitoringSession::enterStoppedState() {
    m_heldBackTicks.clear();
    setPhase(SessionPhase::Stopped);
    m_state.stopped();
    announceState();
}

void MonitoringSession::forgetAccount() {
    m_strUserName.clear();
    m_strPassword.clear();
    m_view.accountChanged();
}

// A good task list also ends the reports of tasks no longer listed, and goes into the history.
void MonitoringSession::recordGoodRefresh() {
    m_state.refreshSucceeded(static_cast<int>(m_taskList.size()), m_failingTaskCount,
                             MonitoringState::Clock::now(),
                             CountMuted(m_failingTasks, mutedTest()));
    RemoveVanishedReports(m_taskList, folder().empty() ? std::filesystem::path(".") : folder());
    if (m_history) {
        std::vector<history::TaskSeen> seen;
        seen.reserve(m_taskList.size());
        for (std::size_t i = 0; i < m_taskList.size(); ++i) {
            seen.push_back({.id = m_taskList[i].id,
                            .name = m_taskList[i].name,
                            .failing = i < m_failingFlags.size() && m_failingFlags[i]});
        }
        m_history->recordTaskList(historyAccount(), std::move(seen));
    }
    announceState();
}

AccountIdentity MonitoringSession::identity() const {
    return AccountIdentity::At(m_strUserName, m_settings.apiBase);
}

history::AccountKey MonitoringSession::historyAccount() const {
    AccountIdentity account = identity();
    return {.service = std::move(account.address), .userName = std::move(account.userName)};
}

void MonitoringSession::recordStarted() {
    m_startRecorded = true;
    if (m_history) {
        m_history->recordStarted(historyAccount());
    }
}

// Every 开始监控 row gets its 停止监控 row, also where the run ends while its start is still
// inside an alert box (the automatic start records its start before it reads the list).
void MonitoringSession::recordStopped() {
    if (!std::exchange(m_startRecorded, false)) {
        return;
    }
    if (m_history) {
        m_history->recordStopped(historyAccount());
    }
}

void MonitoringSession::refreshStateText() {
    if (m_state.text() != m_shownStateText) {
        announceState();
    }
}

void MonitoringSession::mutesChanged() {
    m_state.setMutedCount(CountMuted(m_failingTasks, mutedTest()));
    announceState();
}

MutedTask MonitoringSession::mutedTest() const {
    const std::string& account = m_muteAccount.empty() ? m_strUserName : m_muteAccount;
    if (!m_mutes || !m_mutes->hasMutes(account)) {
        return {};
    }
    return [mutes = m_mutes, account](const task& record) {
        return mutes->isMuted(account, record.id);
    };
}

void MonitoringSession::announceState() {
    m_shownStateText = m_state.text();
    emit stateChanged();
}

// `answer` as JudgeTaskListAnswer judged it.
void MonitoringSession::recordFailedRefresh(const FetchResult& answer) {
    const FetchOutcome outcome = answer.outcome;
    m_state.refreshFailed(answer, !m_taskList.empty(), MonitoringState::Clock::now());
    if (m_history) {
        if (const auto fault = ServiceFaultOf(outcome)) {
            m_history->recordServiceFailure(historyAccount(), *fault);
        }
    }
    announceState();
}

// --- Held-back ticks ----------------------------------------------------------------------

bool MonitoringSession::holdsTicksBack() const {
    return m_modalDepth > 0 || m_phase == SessionPhase::Starting ||
           m_phase == SessionPhase::RefreshingTaskList ||
           m_phase == SessionPhase::RefreshingReports;
}

// They run from the event loop, once the stack of whatever ended has unwound.
void MonitoringSession::queueHeldBackTicks() {
    if (m_heldBackTicks.empty() || m_heldBackRunQueued) {
        return;
    }
    m_heldBackRunQueued = true;
    QMetaObject::invokeMethod(this, &MonitoringSession::runHeldBackTicks, Qt::QueuedConnection);
}

// One held-back tick at a time, the task list's first: the next runs when this one is done.
void MonitoringSession::runHeldBackTicks() {
    m_heldBackRunQueued = false;
    if (holdsTicksBack() || m_heldBackTicks.empty()) {
        return;
    }
    const int timerId = *m_heldBackTicks.begin();
    m_heldBackTicks.erase(m_heldBackTicks.begin());
    OnTimer(timerId);
    if (!holdsTicksBack()) {
        queueHeldBackTicks();
    }
}

// --- Timers and wake-ups ------------------------------------------------------------------

void MonitoringSession::startTimers() {
    m_taskListTimer.start(m_settings.taskListPeriodMs());
    m_reportsTimer.start(m_settings.reportsPeriodMs());
}

void MonitoringSession::stopTimers() {
    m_taskListTimer.stop();
    m_reportsTimer.stop();
    m_heldBackTicks.clear();
}

void MonitoringSession::CheckForResume(ResumeDetector::WallClock::time_point wall,
                                       ResumeDetector::MonotonicClock::time_point monotonic) {
    if (m_resumeDetector.observe(wall, monotonic)) {
        OnResume();
    }
}

// After a sleep or a network outage the view is stale: refresh now instead of at the next tick
// (held back, as any tick, while a transfer runs or a box is open).
void MonitoringSession::OnResume() {
    if (isMonitoring()) {
        RefreshNow();
    }
}

}  // namespace zarvo
