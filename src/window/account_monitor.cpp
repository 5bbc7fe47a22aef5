#include "window/account_monitor.h"

#include "desktop/account_passwords.h"
#include "settings/account_folder.h"
#include "settings/mute_list.h"
#include "ui/message_box.h"
#include "ui/translation.h"
#include "window/zarvo_dlg.h"

#include <utility>

namespace zarvo {

namespace {

// The window's settings with the account's own address.
AppSettings SettingsOf(const AppSettings& settings, const FurtherAccount& account) {
    AppSettings own = settings;
    own.apiBase = EffectiveApiBase(settings, account);
    own.accounts.clear();
    return own;
}

}  // namespace

AccountMonitor::AccountMonitor(CZarvoDlg& window, const AppSettings& settings,
                               FurtherAccount account)
    : m_window(window),
      m_account(std::move(account)),
      m_appSettings(settings),
      m_branch(
          *window.m_treeTasks, *window.m_filter, *window.m_listReport, window.m_muteList,
          [this] { return m_window.rootPositionOf(this); },
          FurtherAccountMuteSection(m_account.userName, EffectiveApiBase(settings, m_account))),
      m_session(SettingsOf(settings, m_account), *this) {
    m_session.setFolder(AccountFolder(m_account.userName, m_session.settings().apiBase));
    m_session.setMuteAccount(FurtherAccountMuteSection(m_account.userName, apiBase()));
    m_session.setConnectionLimit(window.m_connections);
    m_session.setUiTurns(window.m_turns);
    m_session.setTransferPool(window.m_transferPool);
    m_session.setMuteList(&window.m_muteList);
    m_session.setHistory(window.m_history);
    connect(&m_session, &MonitoringSession::reportsRefreshed, this,
            [this] { m_window.refreshAvailability(m_branch.root()); });
    window.watchAccountAlerts(m_session);
    connect(&m_session, &MonitoringSession::stateChanged, this, [this] {
        showState();
        m_window.showMonitoringState();
    });
    connect(&m_session, &MonitoringSession::monitoringChanged, this,
            [this] { m_window.showMonitoringButtons(); });
    m_session.launch();
}

// Its item leaves the tree with it; the window hears nothing more of it.
AccountMonitor::~AccountMonitor() {
    QObject::disconnect(&m_session, nullptr, this, nullptr);
    m_session.requestExit();
    m_branch.empty();
}

const std::string& AccountMonitor::muteAccount() const {
    return m_branch.muteAccount();
}

void AccountMonitor::start() {
    m_wanted = true;
    if (m_password) {
        m_session.setAccount(m_account.userName, *m_password);
        m_session.start(StartKind::Automatic);
        return;
    }
    FetchAccountPassword(m_appSettings, m_account, this,
                         [this](std::optional<std::string> password) {
                             m_password = password.value_or(std::string());
                             if (m_wanted) {
                                 start();
                             }
                         });
}

void AccountMonitor::stop() {
    m_wanted = false;
    m_session.stop();
    m_branch.empty();
}

void AccountMonitor::setPassword(std::string password) {
    m_password = password;
    m_session.setAccount(m_account.userName, std::move(password));
}

void AccountMonitor::applySettings(const AppSettings& settings) {
    m_appSettings = settings;
    m_session.applySettings(SettingsOf(settings, m_account));
}

void AccountMonitor::showState() {
    AccountItem* root = m_branch.root();
    if (!root) {
        return;
    }
    const MonitoringState& state = m_session.state();
    const bool failing =
        state.failure() != nullptr || (state.lastRefreshGood() && state.failingCount() > 0);
    root->showState(Translated(state.describe(MonitoringState::Clock::now())), failing);
}

void AccountMonitor::EmptyTaskTree() {
    m_branch.empty();
}

void AccountMonitor::InitTaskTree() {
    m_branch.init(m_account.userName);
    m_window.labelRoots();
    showState();
}

void AccountMonitor::beginTaskList() {
    const bool fresh = !m_branch.root();
    m_window.alertRefreshBegins(m_session);
    m_branch.begin(m_account.userName);
    if (fresh) {
        m_window.labelRoots();
        showState();
    }
}

void AccountMonitor::addTaskItem(const task& record, TaskImage image) {
    m_branch.add(record, image, m_account.userName);
}

void AccountMonitor::showAlertBox(const std::string& message) {
    m_branch.showReadSoFar();
    if (!m_window.alertBoxOpens(m_session)) {
        return;
    }
    MessageBox::show(&m_window, {AlertBoxText(message), AlertCaption(&m_account.userName),
                                 MessageBox::Buttons::Ok, MessageBox::Icon::Error, true});
    m_window.alertBoxAnswered();
}

void AccountMonitor::taskListRead(int result) {
    if (m_branch.finishRead(result)) {
        m_window.m_muteList.save();
        m_window.mutesChanged();
    }
}

bool AccountMonitor::showNotification(const RefreshAlerts& alerts) {
    return m_window.notifyAlerts(m_session, AlertCaption(&m_account.userName), alerts);
}

void AccountMonitor::refreshAlerted(const RefreshAlerts& alerts) {
    m_window.soundRefresh(m_session, alerts);
}

// The quiet start tells nothing; the state line and the account's item do.
void AccountMonitor::showStartFailure(StartOutcome, const FetchResult&) {}

void AccountMonitor::accountChanged() {}

}  // namespace zarvo
