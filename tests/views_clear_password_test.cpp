// An http:// address of another machine keeps working, but the settings dialog and the account
// dialog say beside the address field, while it holds one, that the password goes unencrypted;
// https:// and this machine's addresses bring no note. In Chinese and in English.
#include "settings/app_settings.h"
#include "tests/support/temp_workdir.h"
#include "ui/translation.h"
#include "views/account_dlg.h"
#include "views/settings_dlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zarvo {
namespace {

struct Address {
    std::string text;
    bool inClear;
};

const std::vector<Address> kAddresses = {
    {"http://monitor.example:8080/api", true},
    {"HTTP://Monitor.Example", true},
    {"http://192.0.2.7/api", true},
    {"http://localhost.example.com", true},
    {"http://[2001:db8::1]:8080", true},
    {"https://monitor.example:8443/api", false},
    {"http://localhost:8080/api", false},
    {"http://LOCALHOST.", false},
    {"http://demo.localhost", false},
    {"http://127.0.0.1:9", false},
    {"http://127.42.0.1", false},
    {"http://[::1]:8080", false},
    {"", false},
    {"monitor.example", false},  // no address: its own message says so
    {"ftp://monitor.example", false},
};

// Types each address into `field` and checks that `note` shows exactly for those in clear.
void ExpectNoteFollows(QWidget& dialog, QLineEdit& field, const QLabel& note,
                       const QString& noteText) {
    for (const Address& address : kAddresses) {
        SCOPED_TRACE(address.text);
        EXPECT_EQ(SendsPasswordInClear(address.text), address.inClear);
        field.setText(QString::fromStdString(address.text));
        EXPECT_EQ(note.isVisibleTo(&dialog), address.inClear);
        EXPECT_EQ(note.text(), noteText);
    }
}

class ClearPasswordTest : public testing::TestWithParam<bool> {
protected:
    bool english() const { return GetParam(); }
    QString noteText() const {
        return english() ? QStringLiteral(
                               "This address uses http://: the password is sent "
                               "unencrypted.")
                         : QStringLiteral("此地址使用 http://，密码将不加密发送。");
    }

    test::TempWorkDir workDir;
    Translations m_translations{*QCoreApplication::instance(), GetParam()};
};

TEST_P(ClearPasswordTest, TheSettingsDialogSaysItBesideTheAddress) {
    CSettingsDlg dialog(AppSettings{.apiBase = "http://monitor.example/api"}, TrialAccount{},
                        workDir.path() / "zarvo.conf");
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("labelApiBaseClearPassword"));
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("editApiBase"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&dialog));  // as the dialog opens with the settings in force
    ExpectNoteFollows(dialog, *field, *note, noteText());
}

TEST_P(ClearPasswordTest, TheAccountDialogSaysItBesideTheAddress) {
    const FurtherAccount account{.userName = "shop", .apiBase = "http://monitor.example/api"};
    CAccountDlg dialog(&account, {}, nullptr);
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("labelAccountApiBaseClearPassword"));
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("editAccountApiBase"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(note->isVisibleTo(&dialog));
    ExpectNoteFollows(dialog, *field, *note, noteText());
}

INSTANTIATE_TEST_SUITE_P(Languages, ClearPasswordTest, testing::Bool(), [](const auto& param_info) {
    return std::string(param_info.param ? "English" : "Chinese");
});

}  // namespace
}  // namespace zarvo
