// The alerts one acts on and hears, alike for every account: the actions of a notification
// (查看, 静音 1 小时), the sounds of failing, recovering and a lost service with their repeat, the
// failing tasks of the tray menu, and the pause of every alert.
#include "desktop/desktop_integration.h"
#include "desktop/desktop_notifier.h"
#include "sound/alert_sounds.h"
#include "sound/canberra_player.h"
#include "text/time_text.h"
#include "ui/translation.h"
#include "window/account_branch.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>

namespace zarvo {

namespace {

// Two things last this long: the pause begun by pauseAlerts and the mute set from a notification's
// action. The menu text spells the hour out in words, so a change here needs one there too.
constexpr auto kPauseLength = std::chrono::hours(1);
// The pause's end is looked at at least this often, so a clock that jumped ends it in time.
constexpr auto kPauseCheck = std::chrono::seconds(30);
// How many notifications' tasks are kept for their actions.
constexpr std::size_t kNotifiedKept = 64;
// A refresh of the session sounded already (its first box, or its notification).
constexpr const char* kSoundedProperty = "zarvoAlertSounded";
// The session's last refresh had lost its service.
constexpr const char* kLostProperty = "zarvoServiceLost";

}  // namespace

// Built anew on each call from the monitors as they stand. The entries point into the monitors, so
// use them at once and do not store them.
std::vector<CZarvoDlg::AlertAccount> CZarvoDlg::alertAccounts() {
    std::vector<AlertAccount> accounts;
    for (const auto& monitor : m_accounts) {
        accounts.push_back({.session = &monitor->session(),
                            .branch = &monitor->branch(),
                            .muteAccount = monitor->muteAccount()});
    }
    return accounts;
}

// Gives nothing for an account that is not monitored now or has no root in the tree, so callers
// may use the root of the result without a check. The copy returned points to the monitor's own
// objects and stays good after the temporary list is gone.
std::optional<CZarvoDlg::AlertAccount> CZarvoDlg::alertAccount(const history::AccountKey& account) {
    for (AlertAccount& candidate : alertAccounts()) {
        if (candidate.session->isMonitoring() && candidate.session->historyAccount() == account &&
            candidate.branch->root()) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The lambda holds the session by reference. The session is the sender, so the connection ends
// with it and the reference is not used afterwards.
void CZarvoDlg::watchAccountAlerts(MonitoringSession& session) {
    connect(&session, &MonitoringSession::stateChanged, this,
            [this, &session] { checkServiceLost(session); });
}

// With null the window's own player is used, made on the first such call and kept for later ones.
// A player passed in stays the caller's.
void CZarvoDlg::setSoundPlayer(SoundPlayer* player) {
    SoundPlayer* use = player;
    if (!use) {
        if (!m_ownPlayer) {
            m_ownPlayer = std::make_unique<DeferredPlayer>();
        }
        use = m_ownPlayer.get();
    }
    const AppSettings& current = settings();
    // A new AlertSounds knows neither the settings nor the pause, so both are handed over again at
    // each change of player.
    m_sounds = std::make_unique<AlertSounds>(*use);
    m_sounds->setSettings(current.sound, current.soundFile, current.repeatSoundMinutes);
    m_sounds->setSilenced([this] { return alertsPaused(); });
    m_desktop->setSoundPlayer(use);
}

// --- Sounds -------------------------------------------------------------------------------

void CZarvoDlg::alertRefreshBegins(MonitoringSession& session) {
    // The flag belongs to one session and one refresh. Cleared here, it lets each account sound
    // once per refresh without silencing another.
    session.setProperty(kSoundedProperty, false);
}

// False means the box is not to open and was not counted, so alertBoxAnswered may follow only a
// true. With three failing tasks in one refresh, the first box plays the sound and sets the flag;
// the second and third only raise the count.
bool CZarvoDlg::alertBoxOpens(MonitoringSession& session) {
    if (alertsPaused()) {
        return false;
    }
    if (!session.property(kSoundedProperty).toBool()) {
        session.setProperty(kSoundedProperty, true);
        m_sounds->play(SoundEvent::Failure);
    }
    ++m_openAlertBoxes;
    return true;
}

// Once no alert box is open any more (the next one of a refresh opens at once), the repeat ends.
void CZarvoDlg::alertBoxAnswered() {
    --m_openAlertBoxes;
    // The check waits for the event loop. When the first of two boxes closes, the count falls from
    // 1 to 0 and the next box raises it to 1 again before the timer runs, so the repeat goes on.
    // Checked at once, it would end between the boxes.
    QTimer::singleShot(0, this, [this] {
        if (m_openAlertBoxes == 0 && m_sounds) {
            m_sounds->stopRepeat();
        }
    });
}

// Sounds a refresh that neither a box nor a notification has sounded yet. One sound at most is
// played and failing goes first: two failing tasks and one recovered give the failure sound alone.
void CZarvoDlg::soundRefresh(MonitoringSession& session, const RefreshAlerts& alerts) {
    const bool sounded = session.property(kSoundedProperty).toBool();
    // Cleared after it was read and before the return below, so a refresh that stays silent leaves
    // no mark for the next one.
    session.setProperty(kSoundedProperty, false);
    if (sounded || alertsPaused()) {
        return;
    }
    if (!alerts.failing.empty()) {
        m_sounds->play(SoundEvent::Failure);
    } else if (alerts.anyRecovered) {
        m_sounds->play(SoundEvent::Recovery);
    }
}

// A refresh that gets no task list after one that did (or after the start) has lost the service.
void CZarvoDlg::checkServiceLost(MonitoringSession& session) {
    if (!m_sounds) {
        return;  // the window goes
    }
    // A session that is not monitoring counts as not lost, so a loss after a stop and a new start
    // sounds again.
    const bool lost = session.isMonitoring() && session.state().failure() != nullptr;
    const bool before = session.property(kLostProperty).toBool();
    // Stored during a pause too: a service lost while paused does not sound later just because the
    // pause ended. Only the change counts, so the refreshes lost, lost, good, lost sound at the
    // first and the fourth.
    session.setProperty(kLostProperty, lost);
    if (lost && !before && !alertsPaused()) {
        m_sounds->play(SoundEvent::ServiceLost);
    }
}

void CZarvoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_sounds) {
        m_sounds->stopRepeat();
    }
}

void CZarvoDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Both events also come for the opposite change, losing the focus or being minimized, so the
    // state is asked as well. The repeat ends only when the window has come before the user.
    const bool shown =
        (event->type() == QEvent::ActivationChange && isActiveWindow()) ||
        (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized());
    if (shown && m_sounds) {
        m_sounds->stopRepeat();
    }
}

// --- Notifications and their actions ------------------------------------------------------

bool CZarvoDlg::notifyAlerts(MonitoringSession& session, const QString& summary,
                             const RefreshAlerts& alerts) {
    if (alertsPaused()) {
        return true;  // silenced: no boxes instead either
    }
    // Failing keys go in before recovered ones. The View action takes the first key it can show,
    // so it prefers a task that is failing.
    NotifiedTasks tasks{.account = session.historyAccount(), .keys = alerts.failingKeys};
    tasks.keys.insert(tasks.keys.end(), alerts.recoveredKeys.begin(), alerts.recoveredKeys.end());
    // The token ties the notification to its tasks when an action comes back. With a 65th entry
    // one is dropped, and an action on that notification then finds nothing and does nothing.
    const quint64 token = ++m_lastToken;
    m_notified.emplace(token, std::move(tasks));
    while (m_notified.size() > kNotifiedKept) {
        m_notified.erase(m_notified.begin());
    }
    std::optional<SoundEvent> event;
    if (!alerts.failing.empty()) {
        event = SoundEvent::Failure;
    } else if (alerts.anyRecovered) {
        event = SoundEvent::Recovery;
    }
    DesktopNotification notification{
        .summary = summary,
        .body = Translated(DescribeNotification(alerts)),
        .image = QImage(QStringLiteral(":/icons/failed-132.png")),
        .offersActions = true,
        .token = token,
    };
    if (event && m_sounds->enabled()) {
        notification.sound = m_sounds->soundOf(*event);
    }
    const bool shown = m_desktop->notify(notification);
    // Marks the refresh as sounded, so that soundRefresh adds no second sound. If the notification
    // was not shown, the flag stays as it was and a box or soundRefresh can still sound.
    if (shown && event) {
        session.setProperty(kSoundedProperty, true);
        m_sounds->soundedElsewhere(*event);
    }
    return shown;
}

void CZarvoDlg::onNotificationAction(quint64 token, NotificationAction action) {
    const auto found = m_notified.find(token);
    if (found == m_notified.end()) {
        return;
    }
    const NotifiedTasks& tasks = found->second;
    const std::optional<AlertAccount> account = alertAccount(tasks.account);
    if (!account) {
        return;  // the account stopped or is gone
    }
    // This branch ends the method even when no task could be shown; every other action goes on to
    // the mute below.
    if (action == NotificationAction::View) {
        // The first task named that the account still has.
        for (const std::string& key : tasks.keys) {
            if (showTask(tasks.account, key)) {
                return;
            }
        }
        return;
    }
    bool changed = false;
    for (const std::string& key : tasks.keys) {
        const task* record = account->session->findTask(key);
        // Mutes are kept by task id, so a task without one is left out.
        if (record && !record->id.empty()) {
            // muteFor stands left of the ||, so it runs for each task. The other way round, the
            // first success would make `changed` true and the remaining tasks would not be muted.
            changed = m_muteList.muteFor(account->muteAccount, record->id, kPauseLength) || changed;
        }
    }
    if (changed) {
        m_muteList.save();
        mutesChanged();
    }
}

// False means the window was left alone: the account is not monitored, the session lacks the task,
// or the tree has no item for it. onNotificationAction relies on this to try the next key.
bool CZarvoDlg::showTask(const history::AccountKey& account, const std::string& taskKey) {
    const std::optional<AlertAccount> found = alertAccount(account);
    if (!found || !found->session->findTask(taskKey)) {
        return false;
    }
    AccountItem* root = found->branch->root();
    TaskItem* item = nullptr;
    // The cast needs each child of an account's root to be a TaskItem. The loop stops at the first
    // match.
    for (int i = 0; i < root->childCount() && !item; ++i) {
        auto* child = static_cast<TaskItem*>(root->child(i));
        if (child->key() == taskKey) {
            item = child;
        }
    }
    if (!item) {
        return false;
    }
    // Reached only once the item is found, so a vanished task does not bring up the window.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    root->setExpanded(true);
    m_treeTasks->setCurrentItem(item);
    m_treeTasks->scrollToItem(item);
    return true;
}

// --- The tray's failing tasks -------------------------------------------------------------

QString CZarvoDlg::showFailingTasks() {
    // `menu` and `keys` grow together, one entry each per listed task, because the tray reports a
    // choice by its index alone. Anything that skips a task has to skip it in both.
    QStringList menu;
    std::vector<std::pair<history::AccountKey, std::string>> keys;
    std::vector<std::string> counted;  // as the state line counts them, muted ones too
    const std::vector<AlertAccount> accounts = alertAccounts();
    for (const AlertAccount& account : accounts) {
        const MonitoringSession& session = *account.session;
        if (!session.isMonitoring() || !account.branch->root()) {
            continue;
        }
        // Tasks of accounts other than the typed one carry their user name in brackets, which
        // tells equal task names apart.
        const bool further = account.session != &typedAccount().session();
        for (const task& record : session.failingTasks()) {
            // Counting and listing differ: a task counts only if the last refresh was good, muted
            // or not, while the menu lists it in either case unless it is muted.
            if (session.state().lastRefreshGood()) {
                counted.push_back(record.name);
            }
            if (!record.id.empty() && m_muteList.isMuted(account.muteAccount, record.id)) {
                continue;
            }
            const QString name = QString::fromStdString(record.name);
            menu.append(further ? QCoreApplication::translate("MainWindow", "%1（%2）")
                                      .arg(name, QString::fromStdString(session.userName()))
                                : name);
            keys.emplace_back(session.historyAccount(), TaskKeyOf(record));
        }
    }
    // Replaced before the new menu is shown, so an index chosen from that menu meets the list it
    // was built with.
    m_trayTasks = std::move(keys);
    m_desktop->showFailingTasks(menu);
    if (counted.empty()) {
        return {};
    }
    return QCoreApplication::translate("MainWindow", "异常：%1")
        .arg(Translated(DescribeNames(counted)));
}

// --- The pause ----------------------------------------------------------------------------

void CZarvoDlg::setAlertPause(AlertPause pause) {
    m_alertPause = std::move(pause);
    showMonitoringState();
}

void CZarvoDlg::pauseAlerts() {
    m_alertPause.pause(kPauseLength);
    // A repeat already running would otherwise sound on into the pause.
    m_sounds->stopRepeat();
    showMonitoringState();
}

void CZarvoDlg::resumeAlerts() {
    m_alertPause.resume();
    showMonitoringState();
}

// "暂停提醒 1 小时" in the window's context menu, with the window's other entries.
void CZarvoDlg::addPauseAction() {
    m_pauseAction = new QAction(this);
    m_pauseAction->setObjectName(QStringLiteral("actionPauseAlerts"));
    // One action serves both ways. It asks for the pause when triggered and does not go by its
    // text, so a pause that ended meanwhile is not resumed but begun anew.
    connect(m_pauseAction, &QAction::triggered, this,
            [this] { alertsPaused() ? resumeAlerts() : pauseAlerts(); });
    addAction(m_pauseAction);
    // Called for its effect, the action's first text; the returned string is not needed here.
    pauseText();
}

void CZarvoDlg::wireAlerts() {
    setSoundPlayer(nullptr);
    watchAccountAlerts(session());
    connect(m_desktop, &DesktopIntegration::pauseRequested, this, &CZarvoDlg::pauseAlerts);
    connect(m_desktop, &DesktopIntegration::resumeRequested, this, &CZarvoDlg::resumeAlerts);
    connect(m_desktop, &DesktopIntegration::failingTaskChosen, this, [this](int index) {
        // The index comes from outside the window's own list, so one out of range is ignored.
        // Account and key are copied out, so they stay valid even if m_trayTasks is replaced
        // during showTask.
        if (index >= 0 && static_cast<std::size_t>(index) < m_trayTasks.size()) {
            const auto [account, key] = m_trayTasks[static_cast<std::size_t>(index)];
            showTask(account, key);
        }
    });
    connect(m_desktop, &DesktopIntegration::notificationAction, this,
            &CZarvoDlg::onNotificationAction);
    connect(&m_pauseEndTimer, &QTimer::timeout, this, &CZarvoDlg::showMonitoringState);
    // Single shot, because pauseText works out the next wait anew each time it starts the timer.
    m_pauseEndTimer.setSingleShot(true);
}

// Besides returning the text about the pause, empty when there is none, this sets the action's
// text, tells the desktop and restarts the timer for the pause's end. It has to run after each
// change of the pause.
QString CZarvoDlg::pauseText() {
    const auto until = m_alertPause.until();
    const bool paused = until.has_value();
    if (m_pauseAction) {
        m_pauseAction->setText(paused
                                   ? QCoreApplication::translate("MainWindow", "恢复提醒")
                                   : QCoreApplication::translate("MainWindow", "暂停提醒 1 小时"));
    }
    m_desktop->showPaused(paused);
    m_pauseEndTimer.stop();
    if (!paused) {
        return {};
    }
    using std::chrono::milliseconds;
    // Rounded up so the timer does not fire just before the end: 12.3 ms left waits 13 ms. With 59
    // minutes left the wait is cut to 30 s, and an end already past gives 0, not a negative wait.
    const auto wait =
        std::clamp(std::chrono::ceil<milliseconds>(*until - m_alertPause.now()), milliseconds(0),
                   std::chrono::duration_cast<milliseconds>(kPauseCheck));
    m_pauseEndTimer.start(static_cast<int>(wait.count()));
    return QCoreApplication::translate("MainWindow", "；提醒已暂停至 %1")
        .arg(QString::fromStdString(FormatTime(*until, "%H:%M", TimeZone::Local)));
}

}  // namespace zarvo
