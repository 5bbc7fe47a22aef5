// Start-up of the main window, the tray icon, hiding, the about entry and the confirmed exit.
#include "app/about_dlg.h"
#include "app/chart_entry.h"
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "settings/credential_store.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace zarvo {

namespace {

constexpr unsigned kAboutCommand = 0x10;
constexpr const char* kTrayTip = "网站监视器 Zarvo [Quillfen]";

}  // namespace

bool CZarvoDlg::OnInitDialog() {
    UpdateData(false);

    // Window managers here offer no way to extend the title-bar menu, so the about entry lives
    // in the window's context menu (right button, or the Menu key).
    auto* about = new QAction(QStringLiteral("关于 Zarvo(&A)..."), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(about);

    setWindowIcon(m_hIcon);
    AddTrayIcon();
    LoadUserInfo();
    InitReportColumns(*this);
    m_btnStart->setDefault(true);
    m_btnStop->setEnabled(false);
    m_chkRemember->setChecked(true);
    AutoLogin();
    m_editUserName->setFocus();
    InstallChartEntry(*this);
    return true;
}

void CZarvoDlg::AddTrayIcon() {
    m_trayIcon = std::make_unique<QSystemTrayIcon>();
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    m_trayIcon->setIcon(QIcon(m_hIcon.pixmap(16, 16)));
    m_trayIcon->setToolTip(QString::fromUtf8(kTrayTip));
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &CZarvoDlg::OnTrayNotify);
    m_trayIcon->show();
}

// A left click (and so also a double click) shows the window; nothing else reacts. A
// minimized window stays minimized.
void CZarvoDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        show();
        activateWindow();
    }
}

// Without a notification area a hidden window could never come back, so it is minimized then.
void CZarvoDlg::OnBnClickedHide() {
    if (m_trayIcon && QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void CZarvoDlg::OnBnClickedCancel() {
    ConfirmExit();
}

void CZarvoDlg::ConfirmExit() {
    HandlerScope scope(*this);
    const auto answer =
        MessageBox::show(this, {QStringLiteral("确定退出吗?"), QStringLiteral("请确认！"),
                                MessageBox::Buttons::YesNo, MessageBox::Icon::Question, false});
    if (answer != MessageBox::Yes) {
        return;
    }
    if (!m_chkRemember->isChecked()) {
        std::error_code ignored;
        std::filesystem::remove(kCredentialFile, ignored);
    }
    OnDestroy();
    stopTimers();
    hide();
    emit exitConfirmed(0);
    QCoreApplication::exit(0);
}

void CZarvoDlg::OnDestroy() {
    m_trayIcon.reset();
}

void CZarvoDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

}  // namespace zarvo
