// The "设置…" dialog: the service address, the alert style, the refresh intervals, the transfer
// time-out, the days of history, the start at logon and where the password is kept, with a trial
// connection to the service.
#pragma once

#include "desktop/account_passwords.h"
#include "monitor/connection_check.h"
#include "settings/app_settings.h"

#include <QDialog>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace zarvo {

class SoundPlayer;

// The account typed in the main window, which the trial connection uses.
struct TrialAccount {
    std::string userName;
    std::string password;
};

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Shows `settings`; "确定" writes the settings entered to `settingsFile` and hands them over
    // through settingsAccepted.
    CSettingsDlg(AppSettings settings, TrialAccount account,
                 std::filesystem::path settingsFile = DefaultAppSettingsFile(),
                 QWidget* parent = nullptr);
    // Ends a trial connection still running, at once.
    ~CSettingsDlg() override;

    // Validates, saves and applies; stays open with a message beside the address when the
    // address is not usable.
    void accept() override;
    // Closing the dialog in any way ends a trial connection still running, at once.
    void done(int result) override;
    // Starts fetching the task list, on a thread of its own, with the trial account; the outcome
    // is shown when it arrives. The window answers meanwhile.
    void testConnection();
    bool isTestingConnection() const { return m_connectionCheck.joinable(); }
    // "试听": plays the failure sound as the fields say (the file entered, or the theme's).
    void previewSound();
    // What "试听" plays through; until set, libcanberra. Not owned; outlives the dialog.
    void setSoundPlayer(SoundPlayer* player) { m_player = player; }

    // "添加账号…" and "编辑账号…" open the account dialog over this one (not waiting for it);
    // "删除账号" asks first and takes the account off the list. What the list holds is saved with
    // the settings on "确定"; the passwords go with accountChanges().
    void addAccount();
    void editAccount();
    void deleteAccount();

    // The settings as the fields show them now, with the further accounts as listed.
    AppSettings enteredSettings() const;
    // The passwords typed for the accounts added or edited; complete once "确定" has accepted
    // the settings (when settingsAccepted comes). Hand them with the settings in force before and
    // the accepted ones to ApplyAccountChanges.
    const AccountChanges& accountChanges() const { return m_accountChanges; }

signals:
    // "确定" accepted `settings`, saved (or, where the file could not be written, for this run).
    void settingsAccepted(const AppSettings& settings);

private:
    void connectionChecked(int checkId, const ConnectionCheck& check);
    void stopConnectionCheck();
    void endConnectionCheck();
    void buildFields();
    void showSettings(const AppSettings& settings);
    bool checkApiBase();
    void applyAutostart();
    void buildAccountList(QFormLayout* form);
    void showAccounts(int selected);
    void updateAccountButtons();
    void openAccountDialog(std::optional<std::size_t> edited);
    // `typed`: the password is not the stored one as it was offered.
    void accountEntered(std::optional<std::size_t> edited, const FurtherAccount& account,
                        const std::string& password, bool typed);
    bool isListed(const FurtherAccount& account, std::optional<std::size_t> edited) const;

    const AppSettings m_settings;
    const TrialAccount m_account;
    std::filesystem::path m_settingsFile;
    bool m_autostartAtOpen = false;

    QLineEdit* m_editApiBase = nullptr;
    QLabel* m_labelApiBaseError = nullptr;
    QComboBox* m_comboAlertStyle = nullptr;
    QCheckBox* m_chkOnlyOnChange = nullptr;
    QCheckBox* m_chkSound = nullptr;
    QLineEdit* m_editSoundFile = nullptr;
    QSpinBox* m_spinRepeatSound = nullptr;
    QPushButton* m_btnPreviewSound = nullptr;
    SoundPlayer* m_player = nullptr;
    std::unique_ptr<SoundPlayer> m_ownPlayer;
    QSpinBox* m_spinTaskListMinutes = nullptr;
    QSpinBox* m_spinReportsMinutes = nullptr;
    QSpinBox* m_spinTimeoutSeconds = nullptr;
    QSpinBox* m_spinHistoryDays = nullptr;
    QCheckBox* m_chkAutostart = nullptr;
    QCheckBox* m_chkKeyring = nullptr;
    QListWidget* m_listAccounts = nullptr;
    QPushButton* m_btnAddAccount = nullptr;
    QPushButton* m_btnEditAccount = nullptr;
    QPushButton* m_btnDeleteAccount = nullptr;
    QPushButton* m_btnTestConnection = nullptr;
    QLabel* m_labelConnectionResult = nullptr;

    // The trial connection running, if any; its outcome comes back as a queued call tagged with
    // its id, so one that was stopped meanwhile is dropped.
    // The further accounts as the list shows them, and the passwords typed for them.
    std::vector<FurtherAccount> m_accounts;
    AccountChanges m_accountChanges;

    std::jthread m_connectionCheck;
    int m_connectionCheckId = 0;
};

}  // namespace zarvo
