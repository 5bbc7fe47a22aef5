// The accounts in the main window: one monitor each, the typed account first and the enabled
// further accounts after it in the settings' order, started and stopped together; what the
// window offers them; their items' labels and the states of all.
#include "desktop/desktop_integration.h"
#include "desktop/desktop_notifier.h"
#include "session/network_watch.h"
#include "ui/translation.h"
#include "window/account_branch.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

namespace zarvo {

namespace {

// The host (and the port, where one is written) of `apiBase`, as the label's brackets show it.
QString HostOf(const std::string& apiBase) {
    // QUrl::port() is -1 when the address names no port, so the host stands alone; a written port
    // 8443 gives the host followed by ":8443".
    const QUrl url(QString::fromStdString(apiBase));
    return url.port() < 0 ? url.host()
                          : url.host() + QLatin1Char(':') + QString::number(url.port());
}

}  // namespace

MonitoringSession& CZarvoDlg::session() {
    return typedAccount().session();
}

const MonitoringSession& CZarvoDlg::session() const {
    return typedAccount().session();
}

// The typed session holds the window's settings unchanged, while a further account's session has
// its own address and an emptied account list.
const AppSettings& CZarvoDlg::settings() const {
    return session().settings();
}

// Rebuilds the monitor list from the settings, reusing a monitor whose user name and address are
// unchanged so that its session runs on. With ann and ben present and settings that enable ben and
// cleo, the new list is the typed account, ben's existing monitor and a new one for cleo; ann's
// stays behind and is ended below.
void CZarvoDlg::syncFurtherAccounts(const AppSettings& settings, const AccountChanges& changes) {
    std::vector<std::unique_ptr<AccountMonitor>> kept;
    kept.push_back(std::move(m_accounts.front()));
    for (const FurtherAccount& account : settings.accounts) {
        if (!account.enabled) {
            continue;
        }
        const AccountIdentity identity = AccountIdentity::Of(settings, account);
        auto found = std::ranges::find_if(m_accounts, [&](const auto& monitor) {
            // Entries already moved into `kept`, the typed account's among them, are null here and
            // must be skipped before identity() is called.
            return monitor && monitor->identity() == identity;
        });
        std::unique_ptr<AccountMonitor> monitor;
        if (found != m_accounts.end()) {
            monitor = std::move(*found);
            monitor->applySettings(settings);
        } else {
            monitor = std::make_unique<AccountMonitor>(static_cast<AccountHost&>(*this), settings,
                                                       account);
            watchAccountAlerts(monitor->session());
            watchAvailability(*monitor);
        }
        for (const EnteredPassword& entered : changes.passwords) {
            if (IsSameAccount(entered.account, account)) {
                // A new monitor only stores the password here; its start below then uses it
                // without asking the place the settings name.
                monitor->setPassword(entered.password);
            }
        }
        kept.push_back(std::move(monitor));
    }
    // By the time a leaving monitor is stopped or destroyed, m_accounts is the complete new list,
    // so the window's answers to its reports count only the accounts that remain.
    std::vector<std::unique_ptr<AccountMonitor>> leaving =
        std::exchange(m_accounts, std::move(kept));
    // Those no longer wanted stop at once, and their items go. One beneath its own open alert
    // box is only stopped: it goes once the box has returned.
    for (auto& gone : leaving) {
        if (gone && gone->showsBox()) {
            gone->stop();
            m_retired.push_back(std::move(gone));
        }
    }
    // Destroying the others is what ends them: the monitor's destructor asks its session to exit
    // and empties its branch.
    leaving.clear();
    if (m_monitoringWanted) {
        for (const auto& monitor : furtherAccounts()) {
            // A monitor waiting for its password counts as monitoring, so it keeps its own retry
            // timer and is not started again here.
            if (!monitor->isMonitoring()) {
                monitor->start();
            }
        }
    }
    // Labels are made after the leaving items are gone, so an account that has lost its only
    // namesake also loses its brackets.
    labelRoots();
    showMonitoringState();
    showMonitoringButtons();
}

// Called when the last open box of a monitor returns; for one still in m_accounts there is nothing
// to do.
void CZarvoDlg::accountBoxesClosed(AccountMonitor& monitor) {
    if (std::ranges::find(m_retired, &monitor, &std::unique_ptr<AccountMonitor>::get) ==
        m_retired.end()) {
        return;
    }
    // The box's caller is still on the stack: the monitor goes once it has unwound.
    QMetaObject::invokeMethod(this, &CZarvoDlg::deleteRetiredAccounts, Qt::QueuedConnection);
}

void CZarvoDlg::deleteRetiredAccounts() {
    // Boxes are checked for each monitor because several may be retired at once, and one whose box
    // is still open has to wait for its own call.
    std::erase_if(m_retired, [](const auto& monitor) { return !monitor->showsBox(); });
}

void CZarvoDlg::startFurtherAccounts() {
    // The flag outlives this call: syncFurtherAccounts() reads it to decide whether accounts added
    // later start at once.
    m_monitoringWanted = true;
    for (const auto& monitor : furtherAccounts()) {
        monitor->start();
    }
}

void CZarvoDlg::stopFurtherAccounts() {
    m_monitoringWanted = false;
    for (const auto& monitor : furtherAccounts()) {
        monitor->stop();
    }
}

// User names need not be unique across addresses: the first match wins, and null means no monitor
// has that name. The window keeps ownership, so the pointer must not be held across a change of
// accounts.
AccountMonitor* CZarvoDlg::furtherAccount(const std::string& userName) const {
    const auto further = furtherAccounts();
    const auto found = std::ranges::find(further, userName, &AccountMonitor::userName);
    return found != further.end() ? found->get() : nullptr;
}

// This includes further accounts that are only waiting for a password.
bool CZarvoDlg::anyMonitoring() const {
    return std::ranges::any_of(m_accounts,
                               [](const auto& monitor) { return monitor->isMonitoring(); });
}

void CZarvoDlg::showMonitoringButtons() {
    setMonitoringButtons(typedAccount().isMonitoring(), anyMonitoring());
}

void CZarvoDlg::refreshAll() {
    for (const auto& monitor : m_accounts) {
        monitor->session().RefreshNow();
    }
}

// The monitor's constructor already calls this, so the tree, the filter and the report list must
// exist before the first monitor is made.
AccountParts CZarvoDlg::accountParts() {
    return {.tree = *m_treeTasks,
            .filter = *m_filter,
            .reports = *m_listReport,
            .mutes = m_muteList,
            .connections = m_connections,
            .turns = m_turns,
            .transferPool = m_transferPool,
            .history = m_history,
            .boxOwner = *this};
}

// Counts the items actually in the tree ahead of this monitor's, not the monitors. If the typed
// account has an item, ann has none and ben comes next, ben's position is 1, not 2.
int CZarvoDlg::rootPositionOf(const AccountMonitor& monitor) const {
    int position = 0;
    for (const auto& other : m_accounts) {
        if (other.get() == &monitor) {
            break;
        }
        position += other->branch().root() ? 1 : 0;
    }
    return position;
}

void CZarvoDlg::accountRootsChanged() {
    labelRoots();
}

void CZarvoDlg::accountStateChanged() {
    showMonitoringState();
}

void CZarvoDlg::accountMonitoringChanged() {
    showMonitoringButtons();
}

bool CZarvoDlg::notifyAccountAlerts(MonitoringSession& session, const QString& summary,
                                    const RefreshAlerts& alerts) {
    return notifyAlerts(session, summary, alerts);
}

void CZarvoDlg::accountRefreshAlerted(MonitoringSession& session, const RefreshAlerts& alerts) {
    soundRefresh(session, alerts);
}

void CZarvoDlg::accountListBegins(MonitoringSession& session) {
    alertRefreshBegins(session);
}

bool CZarvoDlg::accountBoxOpens(MonitoringSession& session) {
    return alertBoxOpens(session);
}

void CZarvoDlg::accountBoxAnswered() {
    alertBoxAnswered();
}

void CZarvoDlg::accountMutesChanged() {
    mutesChanged();
}

// Collects the items first, then compares their names. Two items named ann both get their host in
// brackets, while a single ben gets an empty label.
void CZarvoDlg::labelRoots() {
    struct Root {
        AccountItem* item;
        AccountIdentity identity;
    };
    std::vector<Root> roots;
    for (const auto& monitor : m_accounts) {
        if (AccountItem* root = monitor->branch().root()) {
            // The typed account's item keeps the name it was made with until the next list.
            roots.push_back({root, AccountIdentity::At(root->name(), monitor->apiBase())});
        }
    }
    for (const Root& root : roots) {
        // The count includes the item itself, so more than 1 means there is a namesake.
        const bool alike = std::ranges::count_if(roots, [&](const Root& other) {
                               return other.identity.userName == root.identity.userName;
                           }) > 1;
        const QString name = QString::fromStdString(root.identity.userName);
        // Both values go into one arg() call, so a "%2" inside a user name is not taken for the
        // host's place.
        root.item->setLabel(alike ? QCoreApplication::translate("MainWindow", "%1（%2）")
                                        .arg(name, HostOf(root.identity.address))
                                  : QString());
    }
}

// `root` must be a real item: a monitor without one also has a null root(), so null would match
// it. An unknown item gives an empty path.
std::filesystem::path CZarvoDlg::folderOfRoot(const QTreeWidgetItem* root) const {
    for (const auto& monitor : m_accounts) {
        if (monitor->branch().root() == root) {
            return monitor->session().folder();
        }
    }
    return {};
}

// The mute section is read from the item, which keeps the one it was made with. The session
// pointer belongs to the monitor and lasts no longer than it.
TreeAccount CZarvoDlg::accountOfRoot(const QTreeWidgetItem* root) const {
    const auto* item = static_cast<const AccountItem*>(root);
    for (const auto& monitor : m_accounts) {
        if (monitor->branch().root() == root) {
            return {.session = &monitor->session(), .muteAccount = item->muteAccount()};
        }
    }
    return {};
}

// The window watches the network; when it is back, every account refreshes.
void CZarvoDlg::WatchNetwork() {
    m_networkWatch = std::make_unique<NetworkWatch>(this);
    m_networkWatch->setObjectName(QStringLiteral("networkWatch"));
    // The list is walked when the signal arrives, so accounts added after this connection are
    // included.
    connect(m_networkWatch.get(), &NetworkWatch::online, this, [this] {
        for (const auto& monitor : m_accounts) {
            monitor->session().OnResume();
        }
    });
}

// The states are pointers, not copies. A monitor's state() switches between its session's and its
// no-password state, which start() and stop() destroy, so the result should be used at once and
// not stored.
std::vector<AccountStateOf> CZarvoDlg::accountStates() const {
    std::vector<AccountStateOf> states;
    for (const auto& monitor : m_accounts) {
        states.push_back({.name = monitor->userName(), .state = &monitor->state()});
    }
    return states;
}

}  // namespace zarvo
