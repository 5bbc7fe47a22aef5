// Start-up of the main window, the tray icon, hiding, the about entry and the confirmed exit.
#include "app/about_dlg.h"
#include "app/chart_entry.h"
#include "app/message_box.h"
#include "app/modal_guard.h"
#include "app/translation.h"
#include "app/tray_icon.h"
#include "app/zarvo_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace zarvo {

namespace {

constexpr unsigned kAboutCommand = 0x10;
constexpr const char* kTrayTip = QT_TRANSLATE_NOOP("MainWindow", "网站监视器 Zarvo [Quillfen]");
constexpr const char* kStatusCaption = QT_TRANSLATE_NOOP("MainWindow", "目前状态：");

}  // namespace

bool CZarvoDlg::OnInitDialog() {
    UpdateData(false);

    // Window managers here offer no way to extend the title-bar menu, so the about entry lives
    // in the window's context menu (right button, or the Menu key).
    auto* about = new QAction(QCoreApplication::translate("MainWindow", "关于 Zarvo(&A)..."), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    auto* settingsAction =
        new QAction(QCoreApplication::translate("MainWindow", "设置(&S)…"), this);
    settingsAction->setObjectName(QStringLiteral("actionSettings"));
    connect(settingsAction, &QAction::triggered, this, &CZarvoDlg::OnSettings);
    auto* historyAction =
        new QAction(QCoreApplication::translate("MainWindow", "事件记录(&H)…"), this);
    historyAction->setObjectName(QStringLiteral("actionHistory"));
    historyAction->setEnabled(m_history != nullptr);
    connect(historyAction, &QAction::triggered, this, [this] { OnShowHistory(); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(settingsAction);
    addAction(historyAction);
    addAction(about);

    setWindowIcon(m_hIcon);
    AddTrayIcon();
    LoadUserInfo();
    InitReportColumns(*this);
    m_btnStart->setDefault(true);
    m_btnStop->setEnabled(false);
    m_chkRemember->setChecked(true);
    showMonitoringState();
    AutoLogin();
    m_editUserName->setFocus();
    InstallChartEntry(*this);
    return true;
}

void CZarvoDlg::AddTrayIcon() {
    m_trayIcon = std::make_unique<QSystemTrayIcon>(this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    buildTrayMenu();
    m_trayIcon->setContextMenu(m_trayMenu.get());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &CZarvoDlg::OnTrayNotify);
    showMonitoringState();
    m_trayIcon->show();
}

// Most tray hosts expect a menu, and some deliver no clicks at all without one.
void CZarvoDlg::buildTrayMenu() {
    m_trayMenu = std::make_unique<QMenu>();
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    const auto addEntry = [this](const char* text, const char* objectName, auto handler) {
        QAction* action = m_trayMenu->addAction(QCoreApplication::translate("MainWindow", text));
        action->setObjectName(QString::fromUtf8(objectName));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "显示主窗口"), "actionTrayShow",
             [this] { OnTrayNotify(QSystemTrayIcon::Trigger); });
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "立即刷新"), "actionTrayRefresh", [this] {
        m_session.RefreshNow();
    })->setEnabled(m_session.isMonitoring());
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "事件记录"), "actionTrayHistory", [this] {
        OnShowHistory();
    })->setEnabled(m_history != nullptr);
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "设置…"), "actionTraySettings",
             [this] { OnSettings(); });
    addEntry(QT_TRANSLATE_NOOP("MainWindow", "退出"), "actionTrayExit", [this] { ConfirmExit(); });
}

// The state shows in the status caption above the tree, in the tray tip's second line and in
// the tray icon's picture.
void CZarvoDlg::showMonitoringState() {
    const MonitoringState& state = m_session.state();
    const QString text = Translated(state.describe(MonitoringState::Clock::now()));
    if (m_grpStatus) {
        m_grpStatus->setTitle(QCoreApplication::translate("MainWindow", kStatusCaption) + text);
    }
    if (!m_trayIcon) {
        return;
    }
    const TrayLook look = state.trayLook();
    m_trayIcon->setIcon(DrawTrayIcon(m_hIcon, look, state.badgeCount()));
    m_trayIcon->setToolTip(QCoreApplication::translate("MainWindow", kTrayTip) + QLatin1Char('\n') +
                           text);
    m_trayIcon->setProperty("trayLook", static_cast<int>(look));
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
    const auto answer =
        MessageBox::show(this, {QCoreApplication::translate("MainWindow", "确定退出吗?"),
                                QCoreApplication::translate("MainWindow", "请确认！"),
                                MessageBox::Buttons::YesNo, MessageBox::Icon::Question, false});
    if (answer != MessageBox::Yes) {
        return;
    }
    m_session.requestExit();
    m_splash.reset();
    const auto leave = [this] {
        OnDestroy();
        hide();
        emit exitConfirmed(0);
        QCoreApplication::exit(0);
    };
    if (!m_chkRemember->isChecked()) {
        ForgetUserInfo(leave);  // with the keyring, the program ends once the entry is gone
        return;
    }
    leave();
}

void CZarvoDlg::OnDestroy() {
    m_trayIcon.reset();
    m_trayMenu.reset();
}

void CZarvoDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        RunModal([&about] { return about.exec(); });
    }
}

}  // namespace zarvo
