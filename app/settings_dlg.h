// The "设置…" dialog: the service address, the alert style, the refresh intervals and the start
// at logon, with a trial connection to the service.
#pragma once

#include "settings/app_settings.h"

#include <QDialog>

#include <filesystem>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zarvo {

class CZarvoDlg;

class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // Shows `owner`'s settings; "确定" writes them to `settingsFile` and hands them to `owner`.
    explicit CSettingsDlg(CZarvoDlg& owner,
                          std::filesystem::path settingsFile = DefaultAppSettingsFile());

    // Validates, saves and applies; stays open with a message beside the address when the
    // address is not usable.
    void accept() override;
    // Fetches the task list with the account typed in the main window and shows the outcome.
    void testConnection();

    // The settings as the fields show them now.
    AppSettings enteredSettings() const;

private:
    void buildFields();
    void showSettings(const AppSettings& settings);
    bool checkApiBase();
    void applyAutostart();

    CZarvoDlg& owner_;
    std::filesystem::path settingsFile_;
    bool autostartAtOpen_ = false;

    QLineEdit* editApiBase_ = nullptr;
    QLabel* labelApiBaseError_ = nullptr;
    QComboBox* comboAlertStyle_ = nullptr;
    QCheckBox* chkOnlyOnChange_ = nullptr;
    QSpinBox* spinTaskListMinutes_ = nullptr;
    QSpinBox* spinReportsMinutes_ = nullptr;
    QCheckBox* chkAutostart_ = nullptr;
    QPushButton* btnTestConnection_ = nullptr;
    QLabel* labelConnectionResult_ = nullptr;
};

}  // namespace zarvo
