// The main window: account fields, task tree, report list, buttons, tray icon.
#pragma once

#include "availability/report_model.h"
#include "desktop/account_passwords.h"
#include "session/monitoring_session.h"
#include "settings/alert_pause.h"
#include "settings/app_settings.h"
#include "settings/mute_list.h"
#include "ui/report_list.h"
#include "window/account_host.h"
#include "window/chart_entry.h"
#include "window/task_item.h"

#include <QDialog>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zarvo {

class AccountBranch;
class AccountMonitor;
class AvailabilityColumn;
struct ReportChoice;
class ConnectionLimit;
class UiTurns;
class DesktopIntegration;
class AlertSounds;
class HistoryFeed;
class NetworkWatch;
class SoundPlayer;
class TaskFilter;
enum class NotificationAction;

// The main window shows the accounts it monitors, each one AccountMonitor in one ordered list:
// the account typed into its fields first, then the enabled further accounts of the settings.
// It shows their task trees with their alerts, the report list, the buttons, the state in the
// caption and the tray icon.
class CZarvoDlg : public QDialog, private AccountHost {
    Q_OBJECT

public:
    explicit CZarvoDlg(AppSettings settings = {}, QWidget* parent = nullptr);
    ~CZarvoDlg() override;

    // Start-up and the window's life (app/shell.cpp).
    bool OnInitDialog();
    void AddTrayIcon();
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void OnBnClickedHide();
    void OnBnClickedCancel();
    void ConfirmExit();
    // Ends the program as a confirmed exit does, without asking (SIGTERM, SIGINT); once only.
    void Exit();
    void OnDestroy();
    void OnSysCommand(unsigned commandId);
    // Shows the window as a start asks: in front, or (`minimized`) as 隐藏 leaves it.
    void ShowAtStart(bool minimized);
    // Restores the window's size and position kept in `file`, within the screen, and keeps them
    // there from now on (ui/screen_fit.h).
    void rememberPlace(const std::filesystem::path& file);

    // Where the session records its events and the 事件记录 window reads them; set before
    // OnInitDialog, or the history stays off. Not owned.
    void setHistory(HistoryFeed* history);
    // Opens the 事件记录 window, filtered to `taskId` when given.
    void OnShowHistory(const std::optional<history::TaskName>& task = std::nullopt);

    // Data exchange between the session's account and the edit fields: true reads the fields.
    void UpdateData(bool saveAndValidate);

    // The typed account's branch of the task tree (window/task_tree.cpp), as its session has it.
    void InitTaskTree();
    // Takes the typed account's items (the root included) out without a selection change.
    void EmptyTaskTree();
    // A good task list is about to be read: it updates the tree in place.
    void beginTaskList();

    // Muted tasks (app/task_mutes.cpp). The list starts empty and kept nowhere; the program
    // hands it the one kept in the user's state folder.
    void setMuteList(MuteList mutes);
    // Mutes the task `id` of `account`, or ends its mute, and keeps the change.
    void muteTask(const std::string& account, const std::string& id, MuteAction action);
    // The mutes changed (or one ran out): the marks are drawn anew.
    void mutesChanged();

    // Monitoring control (app/monitoring_control.cpp).
    void OnBnClickedStart();
    void OnBnClickedStop();
    void AutoLogin();

    // Reports (app/report_view.cpp).
    void OnTvnSelchangedTaskTree(QTreeWidgetItem* newItem);
    // Shows the report in `fileName` in the report list.
    void ShowTaskReport(const std::string& fileName);

    // Availability (window/availability_report_entry.cpp): the tree's column of the last days,
    // read anew for the tasks under `root` (an account's item); the summary of the task `item`
    // beside the report list; the report dialog and the report it asks for, written in the
    // background (availabilityReportWritten says when).
    void refreshAvailability(QTreeWidgetItem* root);
    AvailabilityColumn& availabilityColumn();
    void OnAvailabilityReport();
    void writeAvailabilityReport(const ReportChoice& choice, const QString& path);

    // Remembered account and start at logon (app/settings_glue.cpp).
    void SaveUserInfo();
    void LoadUserInfo();
    void OnBnClickedAutoRun();
    // The remembered password, after LoadUserInfo: with the keyring it is read from there, and
    // `then` runs once it is in the password field (at once with the file), with whether there
    // is one to start with.
    void LoadPasswordAsync(std::function<void(bool ready)> then);
    // Deletes user.ini and, with the keyring, the account's entry there; `then` runs after, at
    // the latest a moment later: a deletion that has not finished by then is done at the next
    // start (DeleteForgottenEntry).
    void ForgetUserInfo(std::function<void()> then);
    void DeleteForgottenEntry();
    // Moves the remembered password from where `from` keeps it to where `to` keeps it.
    void SwitchPasswordStore(const AppSettings& from, const AppSettings& to);
    // 记住我的信息 clicked: with the keyring, clearing it deletes the entry there at once.
    void OnBnClickedRemember(bool checked);

    // The settings dialog (window/settings_apply.cpp), and the settings it accepted with the
    // passwords typed there for further accounts.
    void OnSettings();
    void applySettings(const AppSettings& accepted, const AccountChanges& changes = {});

    // Every account, the typed one first, then the enabled further accounts of the settings in
    // the settings' order, each with its own session and item in the tree (window/accounts.cpp).
    std::span<const std::unique_ptr<AccountMonitor>> accounts() const { return m_accounts; }
    AccountMonitor& typedAccount() const { return *m_accounts.front(); }
    std::span<const std::unique_ptr<AccountMonitor>> furtherAccounts() const {
        return accounts().subspan(1);
    }
    AccountMonitor* furtherAccount(const std::string& userName) const;
    // Whether any account monitors (or starts): what the buttons show.
    bool anyMonitoring() const;

    // Every account refreshes at once when the network comes back (where the kernel tells).
    void WatchNetwork();

    // The typed account's session.
    MonitoringSession& session();
    const MonitoringSession& session() const;
    const AppSettings& settings() const;

    // Notifications waiting for the notification service; none before the first was sent.
    bool hasWaitingNotifications() const;
    // Whether work off the user-interface thread is still to come back: the availability
    // column's reading of the reports.
    bool hasPendingFigures() const;

    // The file the settings dialog saves into; DefaultAppSettingsFile() when never set.
    void setSettingsFile(std::filesystem::path file) { m_settingsFile = std::move(file); }

    // Alerts one acts on and hears (window/alert_actions.cpp), alike for every account.
    // The pause of every alert; the program hands the one kept in the user's state folder.
    void setAlertPause(AlertPause pause);
    // "暂停提醒 1 小时" and "恢复提醒": boxes, notifications and sounds of every account.
    void pauseAlerts();
    void resumeAlerts();
    bool alertsPaused() const { return m_alertPause.active(); }
    // What plays the alert sounds; until set, libcanberra. Not owned; outlives the window.
    void setSoundPlayer(SoundPlayer* player);
    AlertSounds& alertSounds() { return *m_sounds; }
    // Shows the window in front with the task `taskKey` (TaskKeyOf) of `account` selected and
    // its report shown; false, and nothing done, when that account does not monitor the task.
    bool showTask(const history::AccountKey& account, const std::string& taskKey);
    // The user chose `action` on the notification of `token`; one for a task no longer there,
    // or after monitoring stopped, does nothing.
    void onNotificationAction(quint64 token, NotificationAction action);
    // The failing tasks the tray menu lists, in its order: the account and the task's key.
    const std::vector<std::pair<history::AccountKey, std::string>>& trayTasks() const {
        return m_trayTasks;
    }

signals:
    // The user confirmed the exit; the application ends with `exitCode`.
    void exitConfirmed(int exitCode);
    // An availability report was written into `path`, or (`written` false) could not be.
    void availabilityReportWritten(const QString& path, bool written);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // The window shown or made active ends the repeat of the failure sound.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the accounts' monitors are offered (window/accounts.cpp).
    AccountParts accountParts() override;
    int rootPositionOf(const AccountMonitor& monitor) const override;
    void accountRootsChanged() override;
    void accountStateChanged() override;
    void accountMonitoringChanged() override;
    bool notifyAccountAlerts(MonitoringSession& session, const QString& summary,
                             const RefreshAlerts& alerts) override;
    void accountRefreshAlerted(MonitoringSession& session, const RefreshAlerts& alerts) override;
    void accountListBegins(MonitoringSession& session) override;
    bool accountBoxOpens(MonitoringSession& session) override;
    void accountBoxAnswered() override;
    void accountMutesChanged() override;
    void accountBoxesClosed(AccountMonitor& monitor) override;
    void typedStartFailed(StartOutcome outcome, const FetchResult& answer) override;
    void typedAccountChanged() override;

    // What every account's view does with its alerts (window/alert_actions.cpp).
    // One account as the alerts see it.
    struct AlertAccount {
        MonitoringSession* session = nullptr;
        AccountBranch* branch = nullptr;
        std::string muteAccount;
    };
    // Every account, the main account first.
    std::vector<AlertAccount> alertAccounts();
    // The account monitoring as `account` (its service and user name); none when gone or stopped.
    std::optional<AlertAccount> alertAccount(const history::AccountKey& account);
    // Hooks one account's session up to the alerts: its service lost sounds.
    void watchAccountAlerts(MonitoringSession& session);
    // A task list of `session` is about to be read: its alerts sound afresh.
    void alertRefreshBegins(MonitoringSession& session);
    // An alert box of `session` is to come up: false while alerts are paused; the first of a
    // refresh sounds. alertBoxAnswered() once it is closed.
    bool alertBoxOpens(MonitoringSession& session);
    void alertBoxAnswered();
    // One desktop notification of a refresh of `session`, under `summary`, with its actions and
    // its sound; silenced (and taken as shown) while alerts are paused.
    bool notifyAlerts(MonitoringSession& session, const QString& summary,
                      const RefreshAlerts& alerts);
    // After a refresh's alerts: the sound that neither a box nor a notification made.
    void soundRefresh(MonitoringSession& session, const RefreshAlerts& alerts);
    void checkServiceLost(MonitoringSession& session);
    // The pause's words for the state line; empty without a pause. Arms the pause's end.
    QString pauseText();
    // The tray's failing tasks, and the line of the tooltip naming the failing tasks.
    QString showFailingTasks();
    void wireAlerts();
    void addPauseAction();

    // The typed account's password at its keyring place `place`.
    void storeInKeyring(const PasswordPlace& place, const std::string& password);
    // Moves the password that user.ini holds into the keyring place `place`: the file lets go of
    // it only once the keyring has confirmed the write.
    void moveToKeyring(const PasswordPlace& place, const std::string& password);
    // Says once per run that the keyring could not keep the password.
    void warnKeyringUnavailable();

    void InstallAvailability();
    void watchAvailability(AccountMonitor& monitor);
    void showAvailabilitySummary(const QTreeWidgetItem* item);
    // The accounts a report covers, as AccountsOf finds them in the working directory.
    std::vector<availability::AccountSource> reportAccounts() const;

    void wireControls();
    void wireShortcuts();
    void setMonitoringButtons(bool typedMonitoring, bool anyMonitoring);
    // The buttons as every account's monitoring has them.
    void showMonitoringButtons();
    // 立即刷新 of every account.
    void refreshAll();

    // The accounts (window/accounts.cpp).
    // Makes, keeps and removes the further accounts' monitors so that they are the enabled
    // further accounts of `settings`; a new one starts at once while monitoring was asked for.
    // One whose alert box is open is stopped and kept until the box has returned.
    void syncFurtherAccounts(const AppSettings& settings, const AccountChanges& changes);
    void startFurtherAccounts();
    void stopFurtherAccounts();
    // Deletes the monitors taken out of the list once none of them is on the call stack.
    void deleteRetiredAccounts();
    // The account items read as their user names, with the service's host where two would
    // read the same.
    void labelRoots();
    // The folder of the account whose item is `root`: empty for the working directory.
    std::filesystem::path folderOfRoot(const QTreeWidgetItem* root) const;
    // The session and mute section of the account whose item is `root`.
    TreeAccount accountOfRoot(const QTreeWidgetItem* root) const;
    // Every account's name and state, the main account first.
    std::vector<AccountStateOf> accountStates() const;
    // The splash stands while a start waits for its task list.
    void showStartProgress(SessionPhase phase);
    void onStartFinished(StartOutcome outcome);
    // The monitoring state, shown in the status caption and the tray icon.
    void showMonitoringState();
    // Every account's tasks show whether their data are old and since when they fail.
    void showTaskLooks();

    QIcon m_hIcon;
    // The file the settings were read from, where the settings dialog saves them; empty for
    // DefaultAppSettingsFile() as it is when the dialog opens.
    std::filesystem::path m_settingsFile;
    QTreeWidget* m_treeTasks = nullptr;      // child widget, owned by the dialog
    ReportListView* m_listReport = nullptr;  // child widget, owned by the dialog
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnStart = nullptr;
    QPushButton* m_btnStop = nullptr;
    QPushButton* m_btnHide = nullptr;
    QPushButton* m_btnExit = nullptr;
    QPushButton* m_btnAutoRun = nullptr;
    QCheckBox* m_chkRemember = nullptr;
    QGroupBox* m_grpStatus = nullptr;

    TaskFilter* m_filter = nullptr;                // child object, owned by the dialog
    AvailabilityColumn* m_availability = nullptr;  // child object, owned by the dialog
    QLabel* m_lblAvailability = nullptr;           // the summary over the report list

    DesktopIntegration* m_desktop = nullptr;  // the tray and notifications; a child object
    std::unique_ptr<QWidget> m_splash;
    HistoryFeed* m_history = nullptr;
    bool m_keyringWarned = false;  // the user was told that the keyring is unavailable
    // Monitoring was started (by the user or automatically) and not stopped since: an account
    // added or enabled meanwhile starts at once.
    bool m_monitoringWanted = false;
    bool m_exiting = false;  // the exit began: confirmed, or a termination signal
    MuteList m_muteList;     // task items point at it: declared before the session
    QTimer m_muteEndTimer;   // runs out with the first timed mute
    // The connections every account's transfers share.
    std::shared_ptr<ConnectionLimit> m_connections;
    // Every account's answers, read into the tree one per turn of the event loop.
    std::shared_ptr<UiTurns> m_turns;
    // The threads every account's transfers run on.
    std::shared_ptr<QThreadPool> m_transferPool;
    // Where the kernel tells that the network is back; a child named networkWatch, when watched.
    std::unique_ptr<NetworkWatch> m_networkWatch;
    // Every account: the typed one first, never absent.
    std::vector<std::unique_ptr<AccountMonitor>> m_accounts;
    // Accounts taken out of the list while one of their alert boxes was open.
    std::vector<std::unique_ptr<AccountMonitor>> m_retired;

    // The alerts one acts on and hears.
    std::unique_ptr<SoundPlayer> m_ownPlayer;  // libcanberra, until a player is set
    std::unique_ptr<AlertSounds> m_sounds;
    AlertPause m_alertPause;
    QTimer m_pauseEndTimer;
    QAction* m_pauseAction = nullptr;
    int m_openAlertBoxes = 0;
    // The tasks each notification with actions named, by its token; the latest few dozen.
    struct NotifiedTasks {
        history::AccountKey account;
        std::vector<std::string> keys;
    };
    std::map<quint64, NotifiedTasks> m_notified;
    quint64 m_lastToken = 0;
    std::vector<std::pair<history::AccountKey, std::string>> m_trayTasks;
};

}  // namespace zarvo
