// Starting and stopping the monitoring, and the two timers that keep the view fresh.
#include "app/background_work.h"
#include "app/loading_splash.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "monitor/fetch.h"
#include "monitor/task_list.h"
#include "monitor/xml_document.h"
#include "settings/credential_store.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkInformation>
#include <QPushButton>

namespace zarvo {

namespace {

constexpr const char* kEmptyFieldsMessage = "监控宝的用户名和密码不能为空！";
constexpr const char* kRejectedMessage = "监控宝的用户名和密码不正确，请重新输入！";
constexpr const char* kNoConnectionMessage = "无法连接监控宝服务器，请检查网络连接！";

std::string ServiceErrorMessage(const FetchResult& answer) {
    if (answer.oversized) {
        return "监控宝服务器返回的文档过大，请稍后再试！";
    }
    return "监控宝服务器返回错误（HTTP " + std::to_string(answer.httpStatus) + "），请稍后再试！";
}

void ShowPlainMessage(QWidget* owner, const std::string& text) {
    MessageBox::show(owner, {QString::fromStdString(text), QString(), MessageBox::Buttons::Ok,
                             MessageBox::Icon::None, false});
}

// A completed answer whose file holds no task-list document means, as for a start, that the
// service did not accept the account.
bool HoldsXmlDocument(const char* fileName) {
    return XmlDocument::Load(fileName) != nullptr;
}

}  // namespace

void CZarvoDlg::OnBnClickedStart() {
    HandlerScope scope(*this);
    LoadingSplash splash(this);
    startTimers();
    m_strUserName = m_editUserName->text().toStdString();
    m_strPassword = m_editPassword->text().toStdString();
    if (m_strUserName.empty() || m_strPassword.empty()) {
        ShowPlainMessage(this, kEmptyFieldsMessage);
        return;
    }
    setMonitoringButtons(true);
    const int run = beginRun();
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return;  // stopped, or the program ends: the view stays as the stop left it
    }
    EmptyTaskTree();
    InitTaskTree();
    if (answer.outcome == FetchOutcome::Unreachable ||
        answer.outcome == FetchOutcome::ServiceError) {
        // Nothing was learnt about the account, so what the user typed stays.
        g_taskList.clear();
        ShowPlainMessage(this, answer.outcome == FetchOutcome::Unreachable
                                   ? kNoConnectionMessage
                                   : ServiceErrorMessage(answer));
        enterStoppedState();
        return;
    }
    // A refusal is never read as a task list, whatever its body looks like.
    if (answer.outcome == FetchOutcome::Rejected || ParseTaskList() == 1) {
        g_taskList.clear();
        ShowPlainMessage(this, kRejectedMessage);
        UpdateData(true);
        m_strUserName.clear();
        m_strPassword.clear();
        UpdateData(false);
        enterStoppedState();
        return;
    }
    recordGoodRefresh();
    if (m_chkRemember->isChecked()) {
        SaveUserInfo();
    }
    DownloadReports(*this);
    splash.close();
}

void CZarvoDlg::AutoLogin() {
    HandlerScope scope(*this);
    startTimers();
    const std::string storedUserName = LoadStoredUserName(kCredentialFile);
    if (!m_chkRemember->isChecked() || storedUserName.empty()) {
        return;
    }
    LoadingSplash splash(this);
    InitTaskTree();
    const int run = beginRun();
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return;
    }
    // Only a good answer is read; any other ends quietly, and the state tells what happened.
    const bool good = answer.ok() && ParseTaskList() == 0;
    setMonitoringButtons(true);
    if (good) {
        recordGoodRefresh();
        DownloadReports(*this);
    } else {
        recordFailedRefresh(answer);
    }
    splash.close();
}

void CZarvoDlg::OnTimer(int timerId) {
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
        DownloadReports(*this);
    }
}

void CZarvoDlg::RefreshNow() {
    OnTimer(kRefreshTaskListTimer);
    OnTimer(kRefreshReportsTimer);
}

// The tree is rebuilt only from a good task list; after any other answer the last good tasks
// stay on show and the state says since when they are all there is.
int CZarvoDlg::RefreshTaskList() {
    const int run = m_run;
    const FetchResult answer = FetchTaskList();
    if (run != m_run) {
        return 1;
    }
    if (!answer.ok() || !HoldsXmlDocument(kTaskListFile)) {
        recordFailedRefresh(answer);
        return 1;
    }
    EmptyTaskTree();
    InitTaskTree();
    const int result = ParseTaskList();
    recordGoodRefresh();
    return result;
}

void CZarvoDlg::OnBnClickedStop() {
    HandlerScope scope(*this);
    endRun();
    stopTimers();
    enterStoppedState();
    EmptyTaskTree();
    m_listReport->deleteAllItems();
}

// Each start begins a run; a stop or the exit ends it and stops its transfers. A handler that
// waited for a transfer goes on only while its run lasts, so nothing half-done shows.
int CZarvoDlg::beginRun() {
    m_transferStop = std::stop_source();
    return ++m_run;
}

void CZarvoDlg::endRun() {
    m_transferStop.request_stop();
    ++m_run;
}

FetchOptions CZarvoDlg::transferOptions() const {
    return {.stop = m_transferStop.get_token()};
}

// The task list, fetched while the window goes on answering.
FetchResult CZarvoDlg::FetchTaskList() {
    return RunInBackground<FetchResult>([url = TaskListUrl(m_settings.apiBase),
                                         userName = m_strUserName, password = m_strPassword,
                                         options = transferOptions()] {
        return DownloadFile(url, kTaskListFile, userName, password, options);
    });
}

void CZarvoDlg::CheckForResume(ResumeDetector::WallClock::time_point wall,
                               ResumeDetector::MonotonicClock::time_point monotonic) {
    if (m_resumeDetector.observe(wall, monotonic)) {
        OnResume();
    }
}

void CZarvoDlg::WatchNetwork() {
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
void CZarvoDlg::OnResume() {
    if (m_monitoring) {
        RefreshNow();
    }
}

void CZarvoDlg::enterStoppedState() {
    setMonitoringButtons(false);
    m_state.stopped();
    showMonitoringState();
}

void CZarvoDlg::recordGoodRefresh() {
    m_state.refreshSucceeded(static_cast<int>(g_taskList.size()), m_failingTaskCount,
                             MonitoringState::Clock::now());
    showMonitoringState();
}

// A good answer that holds no task list counts, as at a start, as a refused account.
void CZarvoDlg::recordFailedRefresh(const FetchResult& answer) {
    m_state.refreshFailed(answer.ok() ? FetchOutcome::Rejected : answer.outcome, answer.httpStatus,
                          !g_taskList.empty(), MonitoringState::Clock::now(), answer.oversized);
    showMonitoringState();
}

}  // namespace zarvo
