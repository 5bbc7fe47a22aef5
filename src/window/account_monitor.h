// A further account in the main window: its own monitoring session, in its own folder, and its
// branch of the task tree. Its start is always the quiet one: a failure never brings a box, it
// shows on the account's item and in the state line, and the next tick tries again.
#pragma once

#include "session/monitoring_session.h"
#include "settings/app_settings.h"
#include "window/account_branch.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace zarvo {

class CZarvoDlg;

class AccountMonitor : public QObject, public MonitoringView {
    Q_OBJECT
public:
    // `account` of `settings`, shown in `window`'s tree.
    AccountMonitor(CZarvoDlg& window, const AppSettings& settings, FurtherAccount account);
    ~AccountMonitor() override;

    const FurtherAccount& account() const { return m_account; }
    const std::string& userName() const { return m_account.userName; }
    // The address the account speaks to.
    const std::string& apiBase() const { return m_session.settings().apiBase; }
    // The section of its tasks' mutes (FurtherAccountMuteSection).
    const std::string& muteAccount() const;
    MonitoringSession& session() { return m_session; }
    const MonitoringSession& session() const { return m_session; }
    AccountBranch& branch() { return m_branch; }
    const AccountBranch& branch() const { return m_branch; }

    // Starts monitoring, once the password is known (from where the settings keep it, unless
    // one was typed in this run).
    void start();
    // Ends monitoring at once and takes the account out of the tree.
    void stop();
    void setPassword(std::string password);
    // The settings of the window, with this account's address.
    void applySettings(const AppSettings& settings);

    // The account's item tells its state.
    void showState();

private:
    void EmptyTaskTree() override;
    void InitTaskTree() override;
    void beginTaskList() override;
    void addTaskItem(const task& record, TaskImage image) override;
    void showAlertBox(const std::string& message) override;
    void taskListRead(int result) override;
    bool showNotification(const RefreshAlerts& alerts) override;
    void refreshAlerted(const RefreshAlerts& alerts) override;
    void showStartFailure(StartOutcome outcome, const FetchResult& answer) override;
    void accountChanged() override;

    CZarvoDlg& m_window;
    FurtherAccount m_account;
    AppSettings m_appSettings;  // the window's, for the password's place
    std::optional<std::string> m_password;
    bool m_wanted = false;  // started, and not stopped since
    AccountBranch m_branch;
    MonitoringSession m_session;
};

}  // namespace zarvo
