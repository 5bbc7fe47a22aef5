// The "添加账号" / "编辑账号" dialog of the settings: a further account's user name, password,
// service address and whether it is monitored.
#pragma once

#include "settings/app_settings.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zarvo {

class CAccountDlg : public QDialog {
    Q_OBJECT
public:
    // Whether another entry of the list is already this account.
    using IsListed = std::function<bool(const FurtherAccount&)>;

    // Adds an account when `account` is null, or edits it; `isListed` refuses a second entry of
    // the same account.
    CAccountDlg(const FurtherAccount* account, IsListed isListed, QWidget* parent);

    // Refuses, beside its field, an empty user name or password, an address that is not usable
    // and an account already listed; stays open then.
    void accept() override;

    // The password stored for the account being edited, as it comes: shown unless the field was
    // typed into meanwhile.
    void offerPassword(const std::string& password);

    FurtherAccount account() const;
    std::string password() const;
    // Whether the password is another than the one offered: one typed, not the stored one shown.
    bool passwordTyped() const;

private:
    bool check(QLineEdit* field, QLabel* error, const QString& problem);

    IsListed m_isListed;
    QLineEdit* m_editUserName = nullptr;
    QLabel* m_labelUserNameError = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QLabel* m_labelPasswordError = nullptr;
    QLineEdit* m_editApiBase = nullptr;
    QLabel* m_labelApiBaseError = nullptr;
    QCheckBox* m_chkEnabled = nullptr;
    std::optional<std::string> m_offered;  // the stored password, once shown
};

}  // namespace zarvo
