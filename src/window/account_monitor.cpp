#include "window/account_monitor.h"

#include "desktop/account_passwords.h"
#include "settings/mute_list.h"
#include "ui/message_box.h"
#include "ui/translation.h"
#include "window/account_host.h"

#include <cstdio>
#include <utility>

namespace zarvo {

namespace {

// How long a further account waits for the keyring's answer before it says the password is
// unavailable.
constexpr int kPasswordAnswerMs = 5000;

// The window's settings as a further account uses them: with the account's own address.
AppSettings SettingsOf(const AppSettings& settings, StartPolicy policy,
                       const FurtherAccount& account) {
    if (policy == StartPolicy::Typed) {
        return settings;
    }
    AppSettings own = settings;
    own.apiBase = EffectiveApiBase(settings, account);
    own.accounts.clear();
    return own;
}

}  // namespace

AccountMonitor::AccountMonitor(AccountHost& host, const AppSettings& settings)
    : AccountMonitor(host, settings, StartPolicy::Typed, {}) {}

AccountMonitor::AccountMonitor(AccountHost& host, const AppSettings& settings,
                               FurtherAccount account)
    : AccountMonitor(host, settings, StartPolicy::Quiet, std::move(account)) {}

AccountMonitor::AccountMonitor(AccountHost& host, const AppSettings& settings, StartPolicy policy,
                               FurtherAccount account)
    : m_host(host),
      m_policy(policy),
      m_account(std::move(account)),
      m_appSettings(settings),
      m_passwordRetry(this),
      m_branch(
          host.accountParts().tree, host.accountParts().filter, host.accountParts().reports,
          host.accountParts().mutes, [this] { return m_host.rootPositionOf(*this); },
          policy == StartPolicy::Quiet ? MuteSectionOf(AccountIdentity::Of(settings, m_account))
                                       : std::string()),
      m_session(SettingsOf(settings, policy, m_account), *this) {
    const AccountParts parts = host.accountParts();
    if (m_policy == StartPolicy::Quiet) {
        m_session.setFolder(FolderOf(identity()));
        m_session.setMuteAccount(m_branch.muteAccount());
    }
    m_session.setConnectionLimit(parts.connections);
    m_session.setUiTurns(parts.turns);
    m_session.setTransferPool(parts.transferPool);
    m_session.setMuteList(&parts.mutes);
    m_session.setHistory(parts.history);
    m_passwordRetry.setObjectName(QStringLiteral("passwordRetryTimer"));
    m_passwordRetry.setSingleShot(true);
    connect(&m_passwordRetry, &QTimer::timeout, this, [this] {
        if (m_wanted && !m_session.isMonitoring()) {
            fetchPassword();
        }
    });
    connect(&m_session, &MonitoringSession::stateChanged, this, [this] {
        showState();
        m_host.accountStateChanged();
    });
    connect(&m_session, &MonitoringSession::monitoringChanged, this,
            [this] { m_host.accountMonitoringChanged(); });
    // The typed account's timers run from the window's automatic start on.
    if (m_policy == StartPolicy::Quiet) {
        m_session.launch();
    }
}

// Its item leaves the tree with it; the window hears nothing more of it. A further account
// dropped from the settings ends as the program's exit ends it; the typed account goes with
// the window.
AccountMonitor::~AccountMonitor() {
    QObject::disconnect(&m_session, nullptr, this, nullptr);
    if (m_policy == StartPolicy::Quiet) {
        m_session.requestExit();
    }
    m_branch.empty();
}

const std::string& AccountMonitor::userName() const {
    return m_policy == StartPolicy::Typed ? m_session.userName() : m_account.userName;
}

AccountIdentity AccountMonitor::identity() const {
    return m_policy == StartPolicy::Typed ? m_session.identity()
                                          : AccountIdentity::At(m_account.userName, apiBase());
}

// The typed account's item keeps the user name of the list on show until the next one.
const std::string& AccountMonitor::muteAccount() const {
    if (const AccountItem* root = m_branch.root()) {
        return root->muteAccount();
    }
    return m_branch.muteAccount().empty() ? userName() : m_branch.muteAccount();
}

const MonitoringState& AccountMonitor::state() const {
    return m_noPassword ? *m_noPassword : m_session.state();
}

bool AccountMonitor::isMonitoring() const {
    return m_session.isMonitoring() || m_noPassword.has_value();
}

void AccountMonitor::start(StartKind kind) {
    m_wanted = true;
    if (m_policy == StartPolicy::Typed) {
        m_session.start(kind);
        return;
    }
    if (!m_password) {
        fetchPassword();
        return;
    }
    if (m_password->empty()) {
        m_password.reset();  // the next tick asks its place again
        passwordUnavailable("the password is empty");
        return;
    }
    m_passwordRetry.stop();
    const bool wasWaiting = std::exchange(m_noPassword, std::nullopt).has_value();
    m_session.setAccount(m_account.userName, *m_password);
    m_session.start(StartKind::Automatic);
    if (wasWaiting) {
        showState();
        m_host.accountStateChanged();
        m_host.accountMonitoringChanged();
    }
}

// A password that could not be read is asked for again at the next tick; none is ever sent
// empty.
void AccountMonitor::fetchPassword() {
    if (m_fetchingPassword) {
        return;
    }
    m_fetchingPassword = true;
    const int ask = ++m_passwordAsks;
    // A keyring that does not answer counts as unavailable after a while; its answer, should it
    // come after all, is still taken.
    QTimer::singleShot(kPasswordAnswerMs, this, [this, ask] {
        if (m_fetchingPassword && ask == m_passwordAsks && m_wanted && !m_password) {
            m_fetchingPassword = false;
            passwordUnavailable("the keyring does not answer");
        }
    });
    LookUpPasswordToStart(FurtherPasswordPlace(m_appSettings, m_account), this,
                          [this, ask](const PasswordLookup& lookup) {
                              if (ask == m_passwordAsks) {
                                  m_fetchingPassword = false;
                              }
                              if (!m_wanted || m_password || m_session.isMonitoring()) {
                                  return;  // stopped meanwhile, or a password was typed or came
                              }
                              if (ask != m_passwordAsks && !lookup.usable()) {
                                  return;  // a later ask answers for itself
                              }
                              if (const std::optional<std::string> password = lookup.usable()) {
                                  m_password = *password;
                                  start();
                              } else {
                                  passwordUnavailable(WhyNoPassword(lookup));
                              }
                          });
}

void AccountMonitor::passwordUnavailable(const char* why) {
    std::fprintf(stderr, "%s at %s: not monitored, its password is unavailable: %s\n",
                 m_account.userName.c_str(), apiBase().c_str(), why);
    const bool wasMonitoring = isMonitoring();
    if (!m_noPassword) {
        m_noPassword.emplace();
        m_noPassword->passwordUnavailable();
    }
    if (!m_branch.root()) {
        m_branch.init(m_account.userName);
        m_host.accountRootsChanged();
    }
    m_passwordRetry.start(m_appSettings.taskListPeriodMs());
    showState();
    m_host.accountStateChanged();
    if (!wasMonitoring) {
        m_host.accountMonitoringChanged();
    }
}

void AccountMonitor::stop() {
    m_wanted = false;
    m_passwordRetry.stop();
    const bool wasWaiting = std::exchange(m_noPassword, std::nullopt).has_value();
    m_session.stop();
    m_branch.empty();
    if (wasWaiting) {
        m_host.accountStateChanged();
        m_host.accountMonitoringChanged();
    }
}

void AccountMonitor::setPassword(std::string password) {
    m_password = password;
    m_session.setAccount(m_account.userName, std::move(password));
    if (m_noPassword && m_wanted) {
        start();
    }
}

void AccountMonitor::applySettings(const AppSettings& settings) {
    m_appSettings = settings;
    m_session.applySettings(SettingsOf(settings, m_policy, m_account));
}

void AccountMonitor::showState() {
    AccountItem* root = m_branch.root();
    if (!root || m_policy == StartPolicy::Typed) {
        return;
    }
    const MonitoringState& shown = state();
    const bool failing = shown.lacksPassword() || shown.failure() != nullptr ||
                         (shown.lastRefreshGood() && shown.failingCount() > 0);
    root->showState(Translated(shown.describe(MonitoringState::Clock::now())), failing);
}

QString AccountMonitor::alertCaption() const {
    return m_policy == StartPolicy::Typed ? AlertCaption() : AlertCaption(&m_account.userName);
}

void AccountMonitor::EmptyTaskTree() {
    m_branch.empty();
}

void AccountMonitor::InitTaskTree() {
    m_branch.init(userName());
    m_host.accountRootsChanged();
    showState();
}

// A good task list is read into the tree as it stands; only another account starts it afresh.
void AccountMonitor::beginTaskList() {
    const bool fresh = !m_branch.root() || m_branch.root()->name() != userName();
    // Another Zarvo or the user may have changed the mutes since: this list is judged by them.
    m_mutesReloaded = m_host.accountParts().mutes.reload() || m_mutesReloaded;
    m_host.accountListBegins(m_session);
    m_branch.begin(userName());
    if (fresh) {
        m_host.accountRootsChanged();
        showState();
    }
}

void AccountMonitor::addTaskItems(std::span<const task> records,
                                  std::span<const TaskImage> images) {
    m_branch.add(records, images, userName());
}

// The tasks before the failing one are in the tree while its alert is open. The window may
// drop the account meanwhile; it keeps the monitor until its last box has returned.
void AccountMonitor::showAlertBox(const TaskAlert& alert) {
    if (!m_host.accountBoxOpens(m_session)) {
        return;
    }
    ++m_openBoxes;
    MessageBox::show(&m_host.accountParts().boxOwner,
                     {AlertBoxText(alert), alertCaption(), MessageBox::Buttons::Ok,
                      MessageBox::Icon::Error, true});
    m_host.accountBoxAnswered();
    if (--m_openBoxes == 0) {
        m_host.accountBoxesClosed(*this);
    }
}

void AccountMonitor::taskListRead(int result) {
    const bool ended = m_branch.finishRead(result);
    MuteList& mutes = m_host.accountParts().mutes;
    if (ended) {
        mutes.save();
    }
    if (std::exchange(m_mutesReloaded, false) || ended) {
        m_host.accountMutesChanged();
    }
}

bool AccountMonitor::showNotification(const RefreshAlerts& alerts) {
    return m_host.notifyAccountAlerts(m_session, alertCaption(), alerts);
}

void AccountMonitor::refreshAlerted(const RefreshAlerts& alerts) {
    m_host.accountRefreshAlerted(m_session, alerts);
}

// The quiet start tells nothing; the state line and the account's item do.
void AccountMonitor::showStartFailure(StartOutcome outcome, const FetchResult& answer) {
    if (m_policy == StartPolicy::Typed) {
        m_host.typedStartFailed(outcome, answer);
    }
}

void AccountMonitor::accountChanged() {
    if (m_policy == StartPolicy::Typed) {
        m_host.typedAccountChanged();
    }
}

}  // namespace zarvo
