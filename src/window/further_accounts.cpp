// The further accounts in the main window: one monitor each, in the settings' order after the
// main account, started and stopped with it; their items' labels and the states of all.
#include "session/network_watch.h"
#include "settings/account_folder.h"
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
    const QUrl url(QString::fromStdString(apiBase));
    return url.port() < 0 ? url.host()
                          : url.host() + QLatin1Char(':') + QString::number(url.port());
}

}  // namespace

void CZarvoDlg::syncFurtherAccounts(const AppSettings& settings, const AccountChanges& changes) {
    std::vector<std::unique_ptr<AccountMonitor>> kept;
    for (const FurtherAccount& account : settings.accounts) {
        if (!account.enabled) {
            continue;
        }
        const std::string apiBase = EffectiveApiBase(settings, account);
        auto found = std::ranges::find_if(m_further, [&](const auto& monitor) {
            return monitor && monitor->userName() == account.userName &&
                   monitor->apiBase() == apiBase;
        });
        std::unique_ptr<AccountMonitor> monitor;
        if (found != m_further.end()) {
            monitor = std::move(*found);
            monitor->applySettings(settings);
        } else {
            monitor = std::make_unique<AccountMonitor>(*this, settings, account);
        }
        for (const EnteredPassword& entered : changes.passwords) {
            if (IsSameAccount(entered.account, account)) {
                monitor->setPassword(entered.password);
            }
        }
        kept.push_back(std::move(monitor));
    }
    // Those no longer wanted stop at once, and their items go.
    m_further.clear();
    m_further = std::move(kept);
    if (m_monitoringWanted) {
        for (const auto& monitor : m_further) {
            if (!monitor->session().isMonitoring()) {
                monitor->start();
            }
        }
    }
    labelRoots();
    showMonitoringState();
    showMonitoringButtons();
}

void CZarvoDlg::startFurtherAccounts() {
    m_monitoringWanted = true;
    for (const auto& monitor : m_further) {
        monitor->start();
    }
}

void CZarvoDlg::stopFurtherAccounts() {
    m_monitoringWanted = false;
    for (const auto& monitor : m_further) {
        monitor->stop();
    }
}

AccountMonitor* CZarvoDlg::furtherAccount(const std::string& userName) const {
    const auto found = std::ranges::find(m_further, userName, &AccountMonitor::userName);
    return found != m_further.end() ? found->get() : nullptr;
}

bool CZarvoDlg::anyMonitoring() const {
    return m_session.isMonitoring() || std::ranges::any_of(m_further, [](const auto& monitor) {
               return monitor->session().isMonitoring();
           });
}

void CZarvoDlg::showMonitoringButtons() {
    setMonitoringButtons(anyMonitoring());
}

void CZarvoDlg::refreshAll() {
    m_session.RefreshNow();
    for (const auto& monitor : m_further) {
        monitor->session().RefreshNow();
    }
}

int CZarvoDlg::rootPositionOf(const AccountMonitor* monitor) const {
    int position = m_mainBranch && m_mainBranch->root() ? 1 : 0;
    for (const auto& other : m_further) {
        if (other.get() == monitor) {
            break;
        }
        position += other->branch().root() ? 1 : 0;
    }
    return position;
}

void CZarvoDlg::labelRoots() {
    struct Root {
        AccountItem* item;
        std::string userName;
        std::string apiBase;
    };
    std::vector<Root> roots;
    if (m_mainBranch && m_mainBranch->root()) {
        roots.push_back({m_mainBranch->root(), m_mainBranch->root()->name(), settings().apiBase});
    }
    for (const auto& monitor : m_further) {
        if (AccountItem* root = monitor->branch().root()) {
            roots.push_back({root, monitor->userName(), monitor->apiBase()});
        }
    }
    for (const Root& root : roots) {
        const bool alike = std::ranges::count(roots, root.userName, &Root::userName) > 1;
        const QString name = QString::fromStdString(root.userName);
        root.item->setLabel(alike ? QCoreApplication::translate("MainWindow", "%1（%2）")
                                        .arg(name, HostOf(root.apiBase))
                                  : QString());
    }
}

std::filesystem::path CZarvoDlg::folderOfRoot(const QTreeWidgetItem* root) const {
    for (const auto& monitor : m_further) {
        if (monitor->branch().root() == root) {
            return monitor->session().folder();
        }
    }
    return {};
}

TreeAccount CZarvoDlg::accountOfRoot(const QTreeWidgetItem* root) const {
    const auto* item = static_cast<const AccountItem*>(root);
    if (m_mainBranch && root == m_mainBranch->root()) {
        return {.session = &m_session, .muteAccount = item->muteAccount()};
    }
    for (const auto& monitor : m_further) {
        if (monitor->branch().root() == root) {
            return {.session = &monitor->session(), .muteAccount = item->muteAccount()};
        }
    }
    return {};
}

// The main session watches the network; when it is back, every further account refreshes too.
void CZarvoDlg::WatchNetwork() {
    m_session.WatchNetwork();
    const auto* watch = m_session.findChild<NetworkWatch*>(QStringLiteral("networkWatch"));
    connect(watch, &NetworkWatch::online, this, [this] {
        for (const auto& monitor : m_further) {
            monitor->session().OnResume();
        }
    });
}

std::vector<AccountStateOf> CZarvoDlg::accountStates() const {
    std::vector<AccountStateOf> states{{.name = m_session.userName(), .state = &m_session.state()}};
    for (const auto& monitor : m_further) {
        states.push_back({.name = monitor->userName(), .state = &monitor->session().state()});
    }
    return states;
}

}  // namespace zarvo
