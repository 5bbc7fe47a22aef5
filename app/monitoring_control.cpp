// Starting and stopping the monitoring from the window: the session does the work, the window
// shows the splash while a start waits and tells the user how a start went.
#include "app/loading_splash.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "settings/credential_store.h"

#include <QCheckBox>
#include <QLineEdit>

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

}  // namespace

void CZarvoDlg::OnBnClickedStart() {
    UpdateData(true);
    m_session.start(StartKind::User);
}

// A good start by the user remembers the account when the box asks for it.
void CZarvoDlg::onStartFinished(StartOutcome outcome) {
    m_splash.reset();
    if (outcome == StartOutcome::Started && m_session.phase() != SessionPhase::Exiting &&
        m_chkRemember->isChecked()) {
        SaveUserInfo();
    }
}

void CZarvoDlg::showStartProgress(SessionPhase phase) {
    if (phase == SessionPhase::Starting) {
        m_splash = std::make_unique<LoadingSplash>(this);
    } else {
        m_splash.reset();
    }
}

// What a start that did not get going tells the user.
void CZarvoDlg::showStartFailure(StartOutcome outcome, const FetchResult& answer) {
    m_splash.reset();
    switch (outcome) {
        case StartOutcome::EmptyFields:
            ShowPlainMessage(this, kEmptyFieldsMessage);
            break;
        case StartOutcome::Rejected:
            ShowPlainMessage(this, kRejectedMessage);
            break;
        case StartOutcome::Unreachable:
            ShowPlainMessage(this, kNoConnectionMessage);
            break;
        case StartOutcome::ServiceError:
            ShowPlainMessage(this, ServiceErrorMessage(answer));
            break;
        case StartOutcome::Started:
        case StartOutcome::Ended:
            break;
    }
}

void CZarvoDlg::accountChanged() {
    UpdateData(false);
}

void CZarvoDlg::AutoLogin() {
    m_session.startTimers();
    const std::string storedUserName = LoadStoredUserName(kCredentialFile);
    if (!m_chkRemember->isChecked() || storedUserName.empty()) {
        return;
    }
    m_session.autoStart();
}

void CZarvoDlg::OnBnClickedStop() {
    m_session.stop();
    EmptyTaskTree();
    m_listReport->deleteAllItems();
}

}  // namespace zarvo
