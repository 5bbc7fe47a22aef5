// One account in the main window: its monitoring session, its branch of the task tree and its
// alerts. Every account is one, the account typed into the window's fields included; its start
// policy is the only difference:
// - Typed: the account of the window's fields. A start by the user that fails tells why in a
//   box of the window, a refusal empties the fields, it keeps its files in the working
//   directory and its mutes under its user name, and its item shows no state of its own.
// - Quiet: a further account of the settings. Its start is always the quiet one: a failure never
//   brings a box, it shows on the account's item and in the state line, and the next tick tries
//   again. It keeps its files in a folder of its own, and its password where the settings say.
#pragma once

#include "monitor/monitoring_state.h"
#include "session/monitoring_session.h"
#include "settings/account_identity.h"
#include "settings/app_settings.h"
#include "window/account_branch.h"

#include <QObject>
#include <QTimer>

#include <optional>
#include <string>

namespace zarvo {

class AccountHost;

enum class StartPolicy { Typed, Quiet };

class AccountMonitor : public QObject, public MonitoringView {
    Q_OBJECT
public:
    // The typed account, under the window's `settings`; its user name and password come from
    // the window's fields (session().setAccount).
    AccountMonitor(AccountHost& host, const AppSettings& settings);
    // The further account `account` of `settings`.
    AccountMonitor(AccountHost& host, const AppSettings& settings, FurtherAccount account);
    ~AccountMonitor() override;

    StartPolicy policy() const { return m_policy; }
    // The further account as the settings list it; empty for the typed account.
    const FurtherAccount& account() const { return m_account; }
    const std::string& userName() const;
    // Who the account is: its user name at the address it speaks to.
    AccountIdentity identity() const;
    // The address the account speaks to.
    const std::string& apiBase() const { return m_session.settings().apiBase; }
    // The section of its tasks' mutes.
    const std::string& muteAccount() const;
    MonitoringSession& session() { return m_session; }
    const MonitoringSession& session() const { return m_session; }
    AccountBranch& branch() { return m_branch; }
    const AccountBranch& branch() const { return m_branch; }
    // The account's state: its session's, or "密码不可用" while it waits for a password.
    const MonitoringState& state() const;
    // Monitoring, starting, or waiting for a password to start with.
    bool isMonitoring() const;
    // Whether one of its alert boxes is open: the monitor is on the call stack beneath it.
    bool showsBox() const { return m_openBoxes > 0; }

    // Starts monitoring. A further account first needs its password: from where the settings
    // keep it, unless one was typed in this run. Without one that can be sent it does not log
    // in, says so, and asks again at each tick.
    void start(StartKind kind = StartKind::Automatic);
    // Ends monitoring at once and takes the account out of the tree.
    void stop();
    // A password typed for a further account in this run.
    void setPassword(std::string password);
    // The settings of the window (with a further account's own address).
    void applySettings(const AppSettings& settings);

    // The account's item tells its state (a further account's).
    void showState();

private:
    AccountMonitor(AccountHost& host, const AppSettings& settings, StartPolicy policy,
                   FurtherAccount account);

    void EmptyTaskTree() override;
    void InitTaskTree() override;
    void beginTaskList() override;
    void addTaskItems(std::span<const task> records, std::span<const TaskImage> images) override;
    void showAlertBox(const TaskAlert& alert) override;
    void taskListRead(int result) override;
    bool showNotification(const RefreshAlerts& alerts) override;
    void refreshAlerted(const RefreshAlerts& alerts) override;
    void showStartFailure(StartOutcome outcome, const FetchResult& answer) override;
    void accountChanged() override;

    QString alertCaption() const;
    // The password of a further account, then its start.
    void fetchPassword();
    void passwordUnavailable(const char* why);

    AccountHost& m_host;
    const StartPolicy m_policy;
    FurtherAccount m_account;
    AppSettings m_appSettings;  // the window's, for the password's place
    std::optional<std::string> m_password;
    bool m_wanted = false;         // started, and not stopped since
    bool m_mutesReloaded = false;  // the mute file changed before the list being read
    int m_openBoxes = 0;           // its alert boxes open, one inside the other
    bool m_fetchingPassword = false;
    int m_passwordAsks = 0;  // the keyring's answer to the last ask is the one that counts
    // While a further account has no password to send: its state, and the next ask.
    std::optional<MonitoringState> m_noPassword;
    QTimer m_passwordRetry;  // a child, named passwordRetryTimer
    AccountBranch m_branch;
    MonitoringSession m_session;
};

}  // namespace zarvo
