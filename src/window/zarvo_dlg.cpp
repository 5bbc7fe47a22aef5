#include "window/zarvo_dlg.h"

#include "desktop/desktop_integration.h"
#include "monitor/connection_limit.h"
#include "session/history_feed.h"
#include "session/network_watch.h"
#include "session/ui_turns.h"
#include "sound/alert_sounds.h"
#include "views/history_window.h"
#include "window/account_branch.h"
#include "window/account_monitor.h"
#include "window/availability_column.h"

#include "res/app_icon.h"
#include "res/dialog_templates.h"
#include "ui/dialog_builder.h"
#include "ui/theme.h"
#include "window/task_filter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace zarvo {

namespace {

template <typename Widget>
Widget* Control(const QWidget& dialog, int id) {
    return qobject_cast<Widget*>(ControlById(dialog, id));
}

}  // namespace

CZarvoDlg::CZarvoDlg(AppSettings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_hIcon(res::AppIcon()),
      m_connections(std::make_shared<ConnectionLimit>()),
      m_turns(std::make_shared<UiTurns>()),
      m_transferPool(MakeTransferPool()) {
    m_desktop = new DesktopIntegration(m_hIcon, this);
    setObjectName(QStringLiteral("zarvoMainDialog"));
    BuildDialog(*this, res::MainDialogTemplate(), DialogFrame::Growing);
    m_editUserName = Control<QLineEdit>(*this, res::IDC_USERNAME);
    m_editPassword = Control<QLineEdit>(*this, res::IDC_PASSWORD);
    m_btnStart = Control<QPushButton>(*this, res::IDC_START);
    m_btnStop = Control<QPushButton>(*this, res::IDC_STOP);
    m_btnHide = Control<QPushButton>(*this, res::IDC_HIDE);
    m_btnExit = Control<QPushButton>(*this, res::IDC_EXIT);
    m_btnAutoRun = Control<QPushButton>(*this, res::IDC_AUTORUN);
    m_chkRemember = Control<QCheckBox>(*this, res::IDC_REMEMBER);
    // The labels before the login fields name them for screen readers.
    Control<QLabel>(*this, res::IDC_USERNAME_LABEL)->setBuddy(m_editUserName);
    Control<QLabel>(*this, res::IDC_PASSWORD_LABEL)->setBuddy(m_editPassword);
    m_grpStatus = Control<QGroupBox>(*this, res::IDC_STATUS_GROUP);
    m_treeTasks = Control<QTreeWidget>(*this, res::IDC_TASK_TREE);
    m_listReport = Control<ReportListView>(*this, res::IDC_REPORT_LIST);
    // White behind the tasks, as always, unless the palette is dark: white text on white then.
    m_treeTasks->setPalette(WhiteWhereLight(m_treeTasks->palette()));
    m_filter = new TaskFilter(*m_treeTasks, *Control<QLineEdit>(*this, res::IDC_FILTER),
                              *Control<QCheckBox>(*this, res::IDC_FAILING_ONLY),
                              *Control<QLabel>(*this, res::IDC_FILTER_COUNT), this);
    m_muteEndTimer.setSingleShot(true);
    m_accounts.push_back(
        std::make_unique<AccountMonitor>(static_cast<AccountHost&>(*this), settings));
    InstallAvailability();
    wireControls();
    wireShortcuts();
    wireAlerts();
    syncFurtherAccounts(settings, {});
}

CZarvoDlg::~CZarvoDlg() {
    OnDestroy();
    // The further accounts go first; the task items look at the mute list, which goes before
    // the tree does.
    m_retired.clear();
    while (!m_accounts.empty()) {
        m_accounts.pop_back();
    }
    // Nothing sounds any more: what is still told of the sessions' ends goes unheard.
    m_desktop->setSoundPlayer(nullptr);
    m_sounds.reset();
    const QSignalBlocker quiet(m_treeTasks);
    m_treeTasks->clear();
}

void CZarvoDlg::wireControls() {
    connect(m_btnStart, &QPushButton::clicked, this, &CZarvoDlg::OnBnClickedStart);
    connect(m_btnStop, &QPushButton::clicked, this, &CZarvoDlg::OnBnClickedStop);
    connect(m_btnHide, &QPushButton::clicked, this, &CZarvoDlg::OnBnClickedHide);
    connect(m_btnExit, &QPushButton::clicked, this, &CZarvoDlg::OnBnClickedCancel);
    connect(m_btnAutoRun, &QPushButton::clicked, this, &CZarvoDlg::OnBnClickedAutoRun);
    connect(m_chkRemember, &QCheckBox::clicked, this, &CZarvoDlg::OnBnClickedRemember);
    connect(
        m_treeTasks, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnTvnSelchangedTaskTree(current); });
    // The splash and the remembered account follow the typed account's start.
    connect(&session(), &MonitoringSession::phaseChanged, this, &CZarvoDlg::showStartProgress);
    connect(&session(), &MonitoringSession::startFinished, this, &CZarvoDlg::onStartFinished);
    connect(&m_muteEndTimer, &QTimer::timeout, this, &CZarvoDlg::mutesChanged);
    connect(m_desktop, &DesktopIntegration::trayActivated, this, &CZarvoDlg::OnTrayNotify);
    connect(m_desktop, &DesktopIntegration::showWindowRequested, this,
            [this] { OnTrayNotify(QSystemTrayIcon::Trigger); });
    connect(m_desktop, &DesktopIntegration::refreshRequested, this, &CZarvoDlg::refreshAll);
    connect(m_desktop, &DesktopIntegration::historyRequested, this, [this] { OnShowHistory(); });
    connect(m_desktop, &DesktopIntegration::settingsRequested, this, &CZarvoDlg::OnSettings);
    connect(m_desktop, &DesktopIntegration::availabilityReportRequested, this,
            &CZarvoDlg::OnAvailabilityReport);
    connect(m_desktop, &DesktopIntegration::exitRequested, this, &CZarvoDlg::ConfirmExit);
}

// Ctrl+F goes to the filter; F5 refreshes now, held back like a tick while a transfer runs or a
// box is open.
void CZarvoDlg::wireShortcuts() {
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, m_filter, &TaskFilter::focusText);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this, &CZarvoDlg::refreshAll);
}

void CZarvoDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        session().setAccount(m_editUserName->text().toStdString(),
                             m_editPassword->text().toStdString());
    } else {
        m_editUserName->setText(QString::fromStdString(session().userName()));
        m_editPassword->setText(QString::fromStdString(session().password()));
    }
}

// 开始监控 starts the typed account, whatever the further accounts are doing; 停止监控 stops
// every account.
void CZarvoDlg::setMonitoringButtons(bool typedMonitoring, bool anyMonitoring) {
    // A disabled button would hand the focus on to the next one ("隐藏"), and the next Enter
    // would hide the window; the user-name field takes it instead, where Enter means start.
    if ((focusWidget() == m_btnStart && typedMonitoring) ||
        (focusWidget() == m_btnStop && !anyMonitoring)) {
        m_editUserName->setFocus();
    }
    m_btnStart->setEnabled(!typedMonitoring);
    m_btnStop->setEnabled(anyMonitoring);
    m_desktop->setRefreshEnabled(anyMonitoring);
}

void CZarvoDlg::reject() {
    OnBnClickedCancel();
}

void CZarvoDlg::closeEvent(QCloseEvent* event) {
    event->ignore();  // the window only goes away through the confirmed exit
    OnBnClickedCancel();
}

bool CZarvoDlg::hasWaitingNotifications() const {
    return m_desktop->hasWaitingNotifications();
}

bool CZarvoDlg::hasPendingFigures() const {
    return m_availability && m_availability->isReading();
}

void CZarvoDlg::setHistory(HistoryFeed* history) {
    m_history = history;
    for (const auto& monitor : m_accounts) {
        monitor->session().setHistory(history);
    }
}

void CZarvoDlg::OnShowHistory(const std::optional<history::TaskName>& task) {
    if (m_history) {
        ShowHistoryWindow(*m_history, this, task);
    }
}

}  // namespace zarvo
