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

#include <QElapsedTimer>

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

// A list is handed to the view in slices of this many tasks at most; after each, the read goes on
// in the same turn of the event loop until the turn has taken kTurnBudgetMs, then on the next.
constexpr std::size_t kSliceTasks = 128;
constexpr qint64 kTurnBudgetMs = 4;

// The reports of a long list are fetched this many at a time.
constexpr std::size_t kReportsPerPlan = 1'000;

std::shared_ptr<const std::vector<task>> NoTasks() {
    static const auto none = std::make_shared<const std::vector<task>>();
    return none;
}

}  // namespace

// What the worker that fetched the task list made of it: the answer as judged, and for a good
// list its contents and what the history is to record of them.
struct MonitoringSession::TaskListAnswer {
    FetchResult answer;
    bool heldNoTaskList = false;  // a good answer whose file held no task-list document
    std::shared_ptr<TaskListContents> contents;  // a good list, or null
    std::vector<history::TaskSeen> seen;         // its tasks, with their failing flags
};

// A task list being read into the task list and the view: how far, and what it found so far.
struct MonitoringSession::Reading {
    int run = 0;
    // The tasks move from the contents into the session's list as they are handed to the view.
    std::shared_ptr<TaskListContents> contents;
    std::shared_ptr<std::vector<task>> tasks;
    bool inOneTurn = false;
    bool showsBoxes = false;
    MutedTask muted;
    std::size_t nextTask = 0;   // the first task not handed to the view yet
    std::size_t nextAlert = 0;  // the first alert not looked at yet
    std::vector<task> failing;
    std::function<void()> then;
};

MonitoringSession::MonitoringSession(AppSettings settings, MonitoringView& view, QObject* parent)
    : QObject(parent),
      m_view(view),
      m_settings(std::move(settings)),
      m_taskListTimer(this),
      m_reportsTimer(this),
      m_taskList(NoTasks()),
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

// Reads the list that a good answer stored in `file` and judges the answer by it; for a good list,
// also what the history is to record of it, and the reports of tasks no longer listed leave
// `folder`. On the worker that fetched the list (or, for the benchmark's baseline, here).
void MonitoringSession::ReadStoredTaskList(TaskListAnswer& read, const std::string& file,
                                           const std::filesystem::path& folder) {
    std::optional<TaskListContents> contents = ReadTaskListContents(file);
    ReturnFreedMemory(contents ? contents->tasks.size() : 0);  // the document's
    read.answer = JudgeTaskListAnswer(read.answer, contents);
    read.heldNoTaskList = !contents;
    if (!read.answer.ok()) {
        return;
    }
    read.seen.reserve(contents->tasks.size());
    for (std::size_t i = 0; i < contents->tasks.size(); ++i) {
        read.seen.push_back({.id = contents->tasks[i].id,
                             .name = contents->tasks[i].name,
                             .failing = contents->images[i] == kImageFailed});
    }
    RemoveVanishedReports(contents->tasks, folder);
    read.contents = std::make_shared<TaskListContents>(std::move(*contents));
}

void MonitoringSession::onTaskListAnswer(int run, const std::shared_ptr<TaskListAnswer>& answer) {
    if (!runLasts(run)) {
        return;  // the view stays as the stop left it
    }
    if (m_readOnThisThread && answer->answer.ok()) {
        // The benchmark's baseline: the file is read here, as the window once did.
        ReadStoredTaskList(*answer, taskListFile().string(),
                           folder().empty() ? std::filesystem::path(".") : folder());
    }
    if (m_phase == SessionPhase::Starting) {
        finishStart(answer);
    } else if (m_phase == SessionPhase::RefreshingTaskList) {
        finishTaskListRefresh(answer);
    }
}

void MonitoringSession::finishStart(const std::shared_ptr<TaskListAnswer>& read) {
    const int run = m_run;
    const FetchResult& judged = read->answer;
    if (m_startKind == StartKind::Automatic) {
        // Only a good answer is read; any other ends quietly, and the state tells what happened.
        recordStarted();
        if (judged.ok()) {
            readTaskList(std::move(read->contents), m_readOnThisThread, [this, read] {
                recordGoodRefresh(std::move(read->seen));
                emit startFinished(StartOutcome::Started);
                DownloadReports();
            });
            return;
        }
        if (read->heldNoTaskList) {
            readNoTaskList();
        }
        if (runLasts(run)) {
            recordFailedRefresh(judged);
            emit startFinished(StartOutcome::Rejected);
            becomeIdle();
        }
        return;
    }
    m_view.beginTaskList();
    // Only a good answer is read: after a refusal or a failed write the old list.zv must not be
    // read as this account's answer.
    if (judged.ok()) {
        readTaskList(std::move(read->contents), m_readOnThisThread, [this, read] {
            recordStarted();
            recordGoodRefresh(std::move(read->seen));
            emit startFinished(StartOutcome::Started);
            DownloadReports();
        });
        return;
    }
    if (read->heldNoTaskList) {
        readNoTaskList();
    }
    StartOutcome outcome = StartOutcome::Rejected;
    if (judged.outcome == FetchOutcome::Unreachable) {
        outcome = StartOutcome::Unreachable;
    } else if (judged.outcome == FetchOutcome::ServiceError) {
        outcome = StartOutcome::ServiceError;
    } else if (judged.outcome == FetchOutcome::TimedOut) {
        outcome = StartOutcome::TimedOut;
    } else if (judged.outcome == FetchOutcome::LocalWriteFailed) {
        outcome = StartOutcome::LocalWriteFailed;
    }
    if (!runLasts(run)) {
        return;
    }
    m_taskList = NoTasks();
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
void MonitoringSession::finishTaskListRefresh(const std::shared_ptr<TaskListAnswer>& read) {
    if (!read->answer.ok()) {
        recordFailedRefresh(read->answer);
        becomeIdle();
        return;
    }
    m_view.beginTaskList();
    readTaskList(std::move(read->contents), m_readOnThisThread, [this, read] {
        recordGoodRefresh(std::move(read->seen));
        becomeIdle();
    });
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
    const auto found = std::ranges::find(*m_taskList, key, TaskKeyOf);
    return found != m_taskList->end() ? &*found : nullptr;
}

// --- Work ---------------------------------------------------------------------------------

int MonitoringSession::ParseTaskList() {
    std::optional<TaskListContents> contents = ReadTaskListContents(taskListFile().string());
    if (!contents || contents->tooManyTasks) {
        readNoTaskList();
        return 1;
    }
    readTaskList(std::make_shared<TaskListContents>(std::move(*contents)), /*inOneTurn=*/true, {});
    return 0;
}

void MonitoringSession::readNoTaskList() {
    m_taskList = NoTasks();
    m_failingTasks.clear();
    m_failingTaskCount = 0;
    m_view.taskListRead(1);
    emit taskListChanged();
}

void MonitoringSession::readTaskList(std::shared_ptr<TaskListContents> contents, bool inOneTurn,
                                     std::function<void()> then) {
    m_alertHistory.setOnlyOnChange(m_settings.alertOnlyOnChange);
    // The session's list holds the tasks handed to the view so far.
    auto tasks = std::make_shared<std::vector<task>>();
    tasks->reserve(contents->tasks.size());
    m_taskList = tasks;
    auto reading =
        std::make_shared<Reading>(Reading{.run = m_run,
                                          .contents = std::move(contents),
                                          .tasks = std::move(tasks),
                                          .inOneTurn = inOneTurn,
                                          .showsBoxes = ShowsBoxes(m_settings.alertStyle),
                                          .muted = mutedTest(),
                                          .then = std::move(then)});
    m_reading = reading;
    readSlices(reading);
}

// Hands the view slices of the list until the turn's budget is spent, then goes on in a later
// turn (a stop drops it). Each slice ends before a task with an alert, whose boxes come up once
// the tasks before it are in the tree.
void MonitoringSession::readSlices(const std::shared_ptr<Reading>& reading) {
    Reading& r = *reading;
    std::vector<task>& tasks = r.contents->tasks;
    const std::vector<TaskImage>& images = r.contents->images;
    const std::vector<ListedAlert>& alerts = r.contents->alerts;
    QElapsedTimer turn;
    turn.start();
    while (r.nextTask < tasks.size()) {
        // Once the run ended (from inside a box), the rest is read at once, without boxes.
        const bool inOneTurn = r.inOneTurn || !runLasts(r.run);
        if (!inOneTurn && turn.elapsed() >= kTurnBudgetMs) {
            m_turns->post(this, [this, reading] {
                if (m_reading == reading && runLasts(reading->run)) {
                    readSlices(reading);
                }
            });
            return;
        }
        if (r.nextAlert < alerts.size() && alerts[r.nextAlert].task == r.nextTask) {
            showAlertBoxesOf(r);
            continue;
        }
        std::size_t end =
            std::min(tasks.size(), r.nextTask + (inOneTurn ? tasks.size() : kSliceTasks));
        if (r.nextAlert < alerts.size()) {
            end = std::min(end, alerts[r.nextAlert].task);
        }
        const std::size_t count = end - r.nextTask;
        for (std::size_t i = r.nextTask; i < end; ++i) {
            if (images[i] == kImageFailed) {
                r.failing.push_back(tasks[i]);
            }
            r.tasks->push_back(std::move(tasks[i]));
        }
        m_view.addTaskItems(std::span(*r.tasks).subspan(r.nextTask, count),
                            std::span(images).subspan(r.nextTask, count));
        r.nextTask = end;
    }
    // The end of the read (the tree's last arrangement, the state, the history) takes a turn of
    // its own once the slices took most of this one.
    if (!r.inOneTurn && runLasts(r.run) && turn.elapsed() >= kTurnBudgetMs / 2) {
        m_turns->post(this, [this, reading] {
            if (m_reading == reading && runLasts(reading->run)) {
                finishReading(reading);
            }
        });
        return;
    }
    finishReading(reading);
}

// The boxes of the task next to be handed to the view, where the alert style has boxes: every
// alert of a failing task, or with OnlyOnChange only for a task that was not failing at the
// previous good refresh; none for a muted task. Once a box was answered by a stop or the exit,
// the rest of the boxes stay away.
void MonitoringSession::showAlertBoxesOf(Reading& r) {
    const std::vector<ListedAlert>& alerts = r.contents->alerts;
    const task& record = r.contents->tasks[r.nextTask];
    const bool shows = r.showsBoxes && m_alertHistory.shouldAlert(m_strUserName, record) &&
                       !(r.muted && r.muted(record));
    for (; r.nextAlert < alerts.size() && alerts[r.nextAlert].task == r.nextTask; ++r.nextAlert) {
        if (shows && runLasts(r.run)) {
            m_view.showAlertBox({.account = m_strUserName,
                                 .taskId = record.id,
                                 .taskName = alerts[r.nextAlert].taskName});
        }
    }
}

void MonitoringSession::finishReading(const std::shared_ptr<Reading>& reading) {
    Reading& r = *reading;
    if (m_reading == reading) {
        m_reading.reset();
    }
    m_failingTasks = std::move(r.failing);
    m_failingTaskCount = static_cast<int>(m_failingTasks.size());
    m_view.taskListRead(0);
    if (runLasts(r.run)) {
        const RefreshAlerts alerts =
            m_alertHistory.completeRefresh(m_strUserName, *m_taskList, m_failingTasks, mutedTest());
        notifyRefreshAlerts(alerts);
        if (runLasts(r.run)) {
            m_view.refreshAlerted(alerts);
        }
    }
    emit taskListChanged();
    // What the worker read is all in the session's list and the view now.
    r.contents.reset();
    if (r.then && runLasts(r.run)) {
        r.then();
    }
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
        m_view.showAlertBox({.account = m_strUserName, .taskName = name});
    }
}

// The worker fetches the list and reads it: the window's thread only hands what it read to the
// view. A good list also ends the reports of tasks no longer listed.
void MonitoringSession::fetchTaskList() {
    if (!prepareFolder()) {
        // Nothing is fetched that could not be stored safely; the answer says why.
        auto refused = std::make_shared<TaskListAnswer>();
        refused->answer = {.outcome = FetchOutcome::LocalWriteFailed,
                           .localError = m_checkedFolder.systemError(),
                           .folderProblem = m_checkedFolder.problem()};
        m_turns->post(this, [this, run = m_run, refused] { onTaskListAnswer(run, refused); });
        return;
    }
    warnOfClearPassword();
    track(QFuture<void>(RunInBackground(
        *m_transfers, this,
        [url = TaskListUrl(m_settings.apiBase), file = taskListFile().string(),
         folder = folder().empty() ? std::filesystem::path(".") : folder(),
         userName = m_strUserName, password = m_strPassword,
         options = transferOptions(TransferKind::TaskList), readHere = m_readOnThisThread] {
            auto read = std::make_shared<TaskListAnswer>();
            read->answer = DownloadFile(url, file, userName, password, options);
            if (read->answer.ok() && !readHere) {
                ReadStoredTaskList(*read, file, folder);
            }
            return read;
        },
        [this, run = m_run](const std::shared_ptr<TaskListAnswer>& read) {
            // Read into the view on a turn of its own; a stop drops it.
            m_turns->post(this, [this, run, read] { onTaskListAnswer(run, read); });
        })));
}

// Every task's report into its file, side by side. The requests are planned on the worker, a
// part of the list at a time, so that a long list's addresses are never all held at once.
void MonitoringSession::DownloadReports() {
    setPhase(SessionPhase::RefreshingReports);
    track(QFuture<void>(RunInBackground(
        *m_transfers, this,
        [tasks = prepareFolder() ? m_taskList : NoTasks(), apiBase = m_settings.apiBase,
         folder = folder(), userName = m_strUserName, password = m_strPassword,
         options = transferOptions(TransferKind::Report)] {
            const std::span<const task> all(*tasks);
            for (std::size_t first = 0; first < all.size() && !options.stop.stop_requested();
                 first += kReportsPerPlan) {
                const std::span<const task> part =
                    all.subspan(first, std::min(kReportsPerPlan, all.size() - first));
                DownloadFiles(PlanReportDownloads(part, apiBase, folder), userName, password,
                              options);
            }
            ReturnFreedMemory(all.size());  // the transfers' buffers and handles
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
    m_reading.reset();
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

// A good task list goes into the state and the history.
void MonitoringSession::recordGoodRefresh(std::vector<history::TaskSeen> seen) {
    m_state.refreshSucceeded(static_cast<int>(m_taskList->size()), m_failingTaskCount,
                             MonitoringState::Clock::now(),
                             CountMuted(m_failingTasks, mutedTest()));
    if (m_history) {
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
    m_state.refreshFailed(answer, !m_taskList->empty(), MonitoringState::Clock::now());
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
