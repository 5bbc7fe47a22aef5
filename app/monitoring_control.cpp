// Starting and stopping the monitoring, and the two timers that keep the view fresh.
#include "app/loading_splash.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "monitor/fetch.h"
#include "monitor/task_list.h"
#include "settings/credential_store.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace zarvo {

namespace {

constexpr const char* kEmptyFieldsMessage = "监控宝的用户名和密码不能为空！";
constexpr const char* kRejectedMessage = "监控宝的用户名和密码不正确，请重新输入！";
constexpr const char* kNoConnectionMessage = "无法连接监控宝服务器，请检查网络连接！";

void ShowPlainMessage(QWidget* owner, const char* text) {
    MessageBox::show(owner, {QString::fromUtf8(text), QString(), MessageBox::Buttons::Ok,
                             MessageBox::Icon::None, false});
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
    const int transfer = DownloadFile(TaskListUrl(m_settings.apiBase), kTaskListFile, m_strUserName, m_strPassword);
    EmptyTaskTree();
    InitTaskTree();
    if (transfer != 0) {
        // The service could not be reached: that says nothing about the account, so what the
        // user typed stays. Whatever part of a document arrived is not trusted.
        g_taskList.clear();
        ShowPlainMessage(this, kNoConnectionMessage);
        setMonitoringButtons(false);
        return;
    }
    if (ParseTaskList() == 1) {
        ShowPlainMessage(this, kRejectedMessage);
        UpdateData(true);
        m_strUserName.clear();
        m_strPassword.clear();
        UpdateData(false);
        setMonitoringButtons(false);
        return;
    }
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
    DownloadFile(TaskListUrl(m_settings.apiBase), kTaskListFile, m_strUserName, m_strPassword);
    ParseTaskList();
    setMonitoringButtons(true);
    DownloadReports(*this);
    splash.close();
}

void CZarvoDlg::OnTimer(int timerId) {
    if (m_handlerDepth > 0) {
        m_heldBackTicks.insert(timerId);
        return;
    }
    HandlerScope scope(*this);
    if (timerId == kRefreshTaskListTimer) {
        RefreshTaskList();
    } else if (timerId == kRefreshReportsTimer) {
        DownloadReports(*this);
    }
}

int CZarvoDlg::RefreshTaskList() {
    DownloadFile(TaskListUrl(m_settings.apiBase), kTaskListFile, m_strUserName, m_strPassword);
    EmptyTaskTree();
    InitTaskTree();
    return ParseTaskList();
}

void CZarvoDlg::OnBnClickedStop() {
    HandlerScope scope(*this);
    stopTimers();
    setMonitoringButtons(false);
    EmptyTaskTree();
    m_listReport->deleteAllItems();
}

}  // namespace zarvo
