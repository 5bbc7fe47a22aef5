// Start-up of the main window, the tray icon, hiding, the about entry and the confirmed exit.
#include "desktop/desktop_integration.h"
#include "session/modal_guard.h"
#include "ui/message_box.h"
#include "ui/screen_fit.h"
#include "ui/translation.h"
#include "views/about_dlg.h"
#include "window/account_monitor.h"
#include "window/chart_entry.h"
#include "window/task_look.h"
#include "window/zarvo_dlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <utility>

namespace zarvo {

namespace {

constexpr unsigned kAboutCommand = 0x10;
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
    auto* reportAction =
        new QAction(QCoreApplication::translate("MainWindow", "可用率报告(&R)…"), this);
    reportAction->setObjectName(QStringLiteral("actionAvailabilityReport"));
    connect(reportAction, &QAction::triggered, this, &CZarvoDlg::OnAvailabilityReport);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(settingsAction);
    addAction(historyAction);
    addAction(reportAction);
    addPauseAction();
    addAction(about);

    setWindowIcon(m_hIcon);
    AddTrayIcon();
    LoadUserInfo();
    DeleteForgottenEntry();
    m_listReport->showReportColumns();
    m_btnStart->setDefault(true);
    m_btnStop->setEnabled(false);
    m_chkRemember->setChecked(true);
    showMonitoringState();
    AutoLogin();
    m_editUserName->setFocus();
    InstallChartEntry(
        *m_treeTasks, [this](const QTreeWidgetItem& root) { return accountOfRoot(&root); },
        m_history, *this,
        {.showHistory = [this](const history::TaskName& task) { OnShowHistory(task); },
         .mute = [this](const std::string& account, const std::string& id,
                        MuteAction action) { muteTask(account, id, action); }});
    return true;
}

void CZarvoDlg::AddTrayIcon() {
    m_desktop->addTrayIcon(m_history != nullptr, anyMonitoring());
    showMonitoringState();
}

// The state shows in the status caption above the tree, and in the tray tip's second line and
// the tray icon's picture.
// With further accounts the line counts every account's tasks, its tooltip and the tray menu
// tell each account's state.
void CZarvoDlg::showMonitoringState() {
    const auto now = MonitoringState::Clock::now();
    const AccountsState states(accountStates());
    const QString text = Translated(states.describe(now)) + pauseText();
    const QString failingLine = showFailingTasks();
    QStringList lines;
    if (!furtherAccounts().empty()) {
        for (const TrText& line : states.lines(now)) {
            lines.append(Translated(line));
        }
    }
    if (m_grpStatus) {
        m_grpStatus->setTitle(QCoreApplication::translate("MainWindow", kStatusCaption) + text);
        m_grpStatus->setToolTip(lines.join(QLatin1Char('\n')));
    }
    m_desktop->showState(failingLine.isEmpty() ? text : text + QLatin1Char('\n') + failingLine,
                         states.trayLook(), states.badgeCount());
    m_desktop->showAccountLines(lines);
    showTaskLooks();
}

void CZarvoDlg::showTaskLooks() {
    for (int index = 0; index < m_treeTasks->topLevelItemCount(); ++index) {
        QTreeWidgetItem* root = m_treeTasks->topLevelItem(index);
        if (const TreeAccount account = accountOfRoot(root); account.session) {
            static_cast<AccountItem*>(root)->setLook(LookOf(*account.session, m_history));
        }
    }
}

void CZarvoDlg::rememberPlace(const std::filesystem::path& file) {
    RememberPlace(*this, file);
}

// A left click (and so also a double click) shows the window; nothing else reacts. A
// minimized window stays minimized.
void CZarvoDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        show();
        activateWindow();
    }
}

void CZarvoDlg::ShowAtStart(bool minimized) {
    if (minimized) {
        OnBnClickedHide();
    } else {
        show();
    }
}

// Without a notification area a hidden window could never come back, so it is minimized then.
void CZarvoDlg::OnBnClickedHide() {
    if (m_desktop->canHideToTray()) {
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
    if (answer != QMessageBox::Yes) {
        return;
    }
    Exit();
}

void CZarvoDlg::Exit() {
    if (std::exchange(m_exiting, true)) {
        return;
    }
    for (const auto& monitor : accounts()) {
        monitor->session().requestExit();
    }
    m_splash.reset();
    const auto leave = [this] {
        OnDestroy();
        hide();
        emit exitConfirmed(0);
        QCoreApplication::exit(0);
    };
    if (!m_chkRemember->isChecked()) {
        ForgetUserInfo(leave);  // with the keyring, once the entry is gone or a moment later
        return;
    }
    leave();
}

void CZarvoDlg::OnDestroy() {
    m_desktop->removeTrayIcon();
}

void CZarvoDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        RunModal([&about] { return about.exec(); });
    }
}

}  // namespace zarvo
