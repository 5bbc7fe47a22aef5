#include "app/monitoring_session.h"

#include "app/background_work.h"
#include "monitor/reports.h"
#include "monitor/xml_document.h"
#include "settings/mute_list.h"

#include <QNetworkInformation>

#include <utility>

namespace zarvo {

std::vector<task> g_taskList;

namespace {

// How often the clocks are compared to notice that the machine has slept.
constexpr int kResumeCheckPeriodMs = 15'000;

// A completed answer whose file holds no task-list document means, as for a start, that the
// service did not accept the account.
bool HoldsXmlDocument(const char* fileName) {
    return XmlDocument::Load(fileName) != nullptr;
}

// A running timer whose period changed starts afresh with the new one; a stopped timer stays
// stopped and takes its period when monitoring starts.
void RestartWithPeriod(QTimer& timer, int periodMs) {
    if (timer.isActive() && timer.interval() != periodMs) {
        timer.start(periodMs);
    }
}

// Puts read tasks into g_taskList and the view and collects the failing ones. Alert boxes come
// up where the alert style has boxes: at once, or with OnlyOnChange or muted tasks once the task
// has been read completely, as its id may follow. A muted task has none.
class TaskListReader : public TaskListSink {
public:
    TaskListReader(MonitoringView& view, const AlertHistory& history, std::string account,
                   bool showsBoxes, MutedTask muted)
        : view_(view),
          history_(history),
          account_(std::move(account)),
          showsBoxes_(showsBoxes),
          muted_(std::move(muted)) {}

    void alert(const std::string& message) override {
        if (!showsBoxes_) {
            return;
        }
        if (history_.onlyOnChange() || muted_) {
            heldBack_.push_back(message);
            return;
        }
        view_.showAlertBox(message);
    }

    void taskRead(task record, TaskImage image) override {
        if (image == kImageFailed) {
            failing_.push_back(record);
            if (!heldBack_.empty() && history_.shouldAlert(account_, record) &&
                !(muted_ && muted_(record))) {
                for (const std::string& message : heldBack_) {
                    view_.showAlertBox(message);
                }
            }
        }
        heldBack_.clear();
        g_taskList.push_back(std::move(record));
        view_.addTaskItem(g_taskList.back(), image);
    }

    std::vector<task> takeFailing() { return std::move(failing_); }

private:
    MonitoringView& view_;
    const AlertHistory& history_;
    const std::string account_;
    const bool showsBoxes_;
    const MutedTask muted_;
    std::vector<task> failing_;
    std::vector<std::string> heldBack_;  // alerts of the task being read
};

}  // namespace

MonitoringSession::MonitoringSession(AppSettings settings, MonitoringView& view, QObject* parent)
    : QObject(parent), m_view(view), m_settings(std::move(settings)) {
    m_taskListTimer.setObjectName(QStringLiteral("taskListTimer"));
    m_reportsTimer.setObjectName(QStringLiteral("reportsTimer"));
    connect(&m_taskListTimer, &QTimer::timeout, this, [this] { OnTimer(kRefreshTaskListTimer); });
    connect(&m_reportsTimer, &QTimer::timeout, this, [this] { OnTimer(kRefreshReportsTimer); });
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] {
        CheckForResume(ResumeDetector::WallClock::now(), ResumeDetector::MonotonicClock::now());
    });
}

// A handler still waiting for its transfers is ended with them.
MonitoringSession::~MonitoringSession() {
    endRun();
}

void MonitoringSession::applySettings(const AppSettings& settings) {
    m_settings = settings;
    RestartWithPeriod(m_taskListTimer, m_settings.taskListPeriodMs());
    RestartWithPeriod(m_reportsTimer, m_settings.reportsPeriodMs());
}

StartOutcome MonitoringSession::start() {
    startTimers();
    if (m_strUserName.empty() || m_strPassword.empty()) {
        m_view.showStartFailure(StartOutcome::EmptyFields, {});
        return StartOutcome::EmptyFields;
    }
    setMonitoring(true);
    const int run = beginRun();
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return StartOutcome::Ended;  // the view stays as the stop left it
    }
    m_view.beginTaskList();
    StartOutcome outcome = StartOutcome::Started;
    if (answer.outcome == FetchOutcome::Unreachable) {
        outcome = StartOutcome::Unreachable;
    } else if (answer.outcome == FetchOutcome::ServiceError) {
        outcome = StartOutcome::ServiceError;
    } else if (answer.outcome == FetchOutcome::Rejected || ParseTaskList() == 1) {
        // A refusal is never read as a task list, whatever its body looks like.
        outcome = StartOutcome::Rejected;
    }
    if (outcome == StartOutcome::Started) {
        recordGoodRefresh();
        return outcome;
    }
    g_taskList.clear();
    m_view.showStartFailure(outcome, answer);
    // Only a refusal says something about the account; otherwise what the user typed stays.
    if (outcome == StartOutcome::Rejected) {
        forgetAccount();
    }
    enterStoppedState();
    return outcome;
}

void MonitoringSession::autoStart() {
    m_view.InitTaskTree();
    const int run = beginRun();
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return;
    }
    // Only a good answer is read; any other ends quietly, and the state tells what happened.
    const bool good = answer.ok() && ParseTaskList() == 0;
    setMonitoring(true);
    if (good) {
        recordGoodRefresh();
        DownloadReports();
    } else {
        recordFailedRefresh(answer);
    }
}

void MonitoringSession::stop() {
    endRun();
    stopTimers();
    enterStoppedState();
}

// Each start begins a run; a stop or the exit ends it and stops its transfers. A handler that
// waited for a transfer goes on only while its run lasts.
int MonitoringSession::beginRun() {
    m_transferStop = std::stop_source();
    return ++m_run;
}

void MonitoringSession::endRun() {
    m_transferStop.request_stop();
    ++m_run;
}

FetchOptions MonitoringSession::transferOptions() const {
    return {.stop = m_transferStop.get_token()};
}

void MonitoringSession::OnTimer(int timerId) {
    if (m_handlerDepth > 0) {
        m_heldBackTicks.insert(timerId);
        return;
    }
    // A stopped monitoring never logs in, alerts or touches the tree until the next start.
    if (!m_monitoring) {
        return;
    }
    HandlerScope scope(*this);
    if (timerId == kRefreshTaskListTimer) {
        RefreshTaskList();
    } else if (timerId == kRefreshReportsTimer) {
        DownloadReports();
    }
}

void MonitoringSession::RefreshNow() {
    OnTimer(kRefreshTaskListTimer);
    OnTimer(kRefreshReportsTimer);
}

// After any answer but a good task list the last good tasks stay on show and the state says
// since when they are all there is.
int MonitoringSession::RefreshTaskList() {
    const int run = m_run;
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return 1;
    }
    if (!answer.ok() || !HoldsXmlDocument(kTaskListFile)) {
        recordFailedRefresh(answer);
        return 1;
    }
    m_view.beginTaskList();
    const int result = ParseTaskList();
    recordGoodRefresh();
    return result;
}

int MonitoringSession::ParseTaskList() {
    g_taskList.clear();
    m_alertHistory.setOnlyOnChange(m_settings.alertOnlyOnChange);
    TaskListReader reader(m_view, m_alertHistory, m_strUserName, ShowsBoxes(m_settings.alertStyle),
                          mutedTest());
    const int result = ReadTaskList(kTaskListFile, reader);
    m_failingTasks = reader.takeFailing();
    const std::vector<task>& failing = m_failingTasks;
    m_failingTaskCount = static_cast<int>(failing.size());
    m_view.taskListRead(result);
    if (result == 0) {
        notifyRefreshAlerts(
            m_alertHistory.completeRefresh(m_strUserName, g_taskList, failing, mutedTest()));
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
    for (const std::string& name : alerts.failing) {
        m_view.showAlertBox(FailureAlertText(name));
    }
}

void MonitoringSession::DownloadReports() {
    const int run = m_run;
    RunInBackground<std::vector<FetchResult>>(
        [jobs = PlanReportDownloads(g_taskList, m_settings.apiBase), userName = m_strUserName,
         password = m_strPassword,
         options = transferOptions()] { return DownloadFiles(jobs, userName, password, options); });
    if (run == m_run) {
        emit reportsRefreshed();
    }
}

FetchResult MonitoringSession::FetchTaskList() {
    return RunInBackground<FetchResult>([url = TaskListUrl(m_settings.apiBase),
                                         userName = m_strUserName, password = m_strPassword,
                                         options = transferOptions()] {
        return DownloadFile(url, kTaskListFile, userName, password, options);
    });
}

QTimer& MonitoringSession::timer(int timerId) {
    return timerId == kRefreshTaskListTimer ? m_taskListTimer : m_reportsTimer;
}

const QTimer& MonitoringSession::timer(int timerId) const {
    return timerId == kRefreshTaskListTimer ? m_taskListTimer : m_reportsTimer;
}

// Starting a running timer starts its period afresh.
void MonitoringSession::startTimers() {
    m_taskListTimer.start(m_settings.taskListPeriodMs());
    m_reportsTimer.start(m_settings.reportsPeriodMs());
}

void MonitoringSession::stopTimers() {
    m_taskListTimer.stop();
    m_reportsTimer.stop();
    m_heldBackTicks.clear();
}

bool MonitoringSession::isTimerRunning(int timerId) const {
    return timer(timerId).isActive();
}

int MonitoringSession::timerInterval(int timerId) const {
    return timer(timerId).interval();
}

void MonitoringSession::startResumeChecks() {
    m_resumeTimer.start(kResumeCheckPeriodMs);
}

void MonitoringSession::CheckForResume(ResumeDetector::WallClock::time_point wall,
                                       ResumeDetector::MonotonicClock::time_point monotonic) {
    if (m_resumeDetector.observe(wall, monotonic)) {
        OnResume();
    }
}

void MonitoringSession::WatchNetwork() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;  // no backend here: the clock comparison alone notices a wake-up
    }
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online) {
                    OnResume();
                }
            });
}

// After a sleep or a network outage the view is stale: refresh now instead of at the next tick
// (held back, as any tick, while a handler or a box is open).
void MonitoringSession::OnResume() {
    if (m_monitoring) {
        RefreshNow();
    }
}

void MonitoringSession::setMonitoring(bool monitoring) {
    m_monitoring = monitoring;
    emit monitoringChanged(monitoring);
}

void MonitoringSession::forgetAccount() {
    m_strUserName.clear();
    m_strPassword.clear();
    m_view.accountChanged();
}

void MonitoringSession::enterStoppedState() {
    setMonitoring(false);
    m_state.stopped();
    emit stateChanged();
}

void MonitoringSession::recordGoodRefresh() {
    m_state.refreshSucceeded(static_cast<int>(g_taskList.size()), m_failingTaskCount,
                             MonitoringState::Clock::now(),
                             CountMuted(m_failingTasks, mutedTest()));
    emit stateChanged();
}

// Between refreshes, only the number of muted failing tasks changes with the mutes.
void MonitoringSession::mutesChanged() {
    m_state.setMutedCount(CountMuted(m_failingTasks, mutedTest()));
    emit stateChanged();
}

// Looks muted tasks up only where the account has any.
MutedTask MonitoringSession::mutedTest() const {
    if (!m_mutes || !m_mutes->hasMutes(m_strUserName)) {
        return {};
    }
    return [mutes = m_mutes, account = m_strUserName](const task& record) {
        return mutes->isMuted(account, record.id);
    };
}

// A good answer that holds no task list counts, as at a start, as a refused account.
void MonitoringSession::recordFailedRefresh(const FetchResult& answer) {
    m_state.refreshFailed(answer.ok() ? FetchOutcome::Rejected : answer.outcome, answer.httpStatus,
                          !g_taskList.empty(), MonitoringState::Clock::now(), answer.oversized);
    emit stateChanged();
}

MonitoringSession::HandlerScope::HandlerScope(MonitoringSession& session) : session_(session) {
    ++session_.m_handlerDepth;
}

MonitoringSession::HandlerScope::~HandlerScope() {
    if (--session_.m_handlerDepth == 0 && !session_.m_heldBackTicks.empty()) {
        // Run them from the event loop, once this handler's stack has unwound.
        QMetaObject::invokeMethod(
            &session_, [session = &session_] { session->runHeldBackTicks(); },
            Qt::QueuedConnection);
    }
}

void MonitoringSession::runHeldBackTicks() {
    if (m_handlerDepth > 0) {
        return;  // the scope that ends the running handler queues this again
    }
    const std::set<int> ticks = std::exchange(m_heldBackTicks, {});
    for (const int timerId : ticks) {
        OnTimer(timerId);
    }
}

}  // namespace zarvo
