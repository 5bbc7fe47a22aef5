// Starting and stopping the monitoring from the window: the session does the work, the window
// shows the splash while a start waits and tells the user how a start went.
#include "settings/credential_store.h"
#include "ui/loading_splash.h"
#include "ui/message_box.h"
#include "ui/translation.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace zarvo {

namespace {

constexpr const char* kEmptyFieldsMessage =
    QT_TRANSLATE_NOOP("MainWindow", "监控宝的用户名和密码不能为空！");

}  // namespace

// The main account starts as the user typed it; every enabled further account starts beside it.
void CZarvoDlg::OnBnClickedStart() {
    UpdateData(true);
    startFurtherAccounts();
    typedAccount().start(StartKind::User);
}

// A good start by the user remembers the account when the box asks for it.
void CZarvoDlg::onStartFinished(StartOutcome outcome) {
    m_splash.reset();
    if (outcome == StartOutcome::Started && session().phase() != SessionPhase::Exiting &&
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
void CZarvoDlg::typedStartFailed(StartOutcome outcome, const FetchResult& answer) {
    m_splash.reset();
    if (outcome == StartOutcome::EmptyFields) {
        MessageBox::show(this,
                         {.text = QCoreApplication::translate("MainWindow", kEmptyFieldsMessage)});
    } else if (outcome != StartOutcome::Started && outcome != StartOutcome::Ended) {
        MessageBox::show(this, {.text = Translated(StartFailure(answer))});
    }
}

void CZarvoDlg::typedAccountChanged() {
    UpdateData(false);
}

// The further accounts start at once; the main account once its password is there.
void CZarvoDlg::AutoLogin() {
    session().launch();
    if (!furtherAccounts().empty()) {
        startFurtherAccounts();
    }
    const std::string storedUserName = LoadStoredUserName(kCredentialFile);
    if (!m_chkRemember->isChecked() || storedUserName.empty()) {
        return;
    }
    // With the keyring the password arrives later; the box may have been cleared meanwhile.
    LoadPasswordAsync([this](bool ready) {
        if (ready && m_chkRemember->isChecked()) {
            typedAccount().start(StartKind::Automatic);
        }
    });
}

void CZarvoDlg::OnBnClickedStop() {
    stopFurtherAccounts();
    typedAccount().stop();
    m_listReport->deleteAllItems();
}

}  // namespace zarvo
