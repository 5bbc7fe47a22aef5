// What the GUI tests say of the main dialog: the shared application fixture under the name the
// tests use, the demo account's alerts and the answers of the service, and the button states of
// monitoring.
#pragma once

#include "monitor/task_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/task_items.h"
#include "tests/support/window_parts.h"
#include "views/settings_dlg.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

using DialogHarness = AppFixture;

// The alerts of the demo account's two failing tasks, in document order.
inline const std::string kAlertFor10002 = FailureAlertText("用户登录接口");
inline const std::string kAlertFor10007 = FailureAlertText("图片存储服务");
inline constexpr const char* kRejected = "监控宝的用户名和密码不正确，请重新输入！";
inline constexpr const char* kNoConnection = "无法连接监控宝服务器，请检查网络连接！";

// The buttons as monitoring shows them: start disabled and stop enabled, or the other way.
inline bool IsMonitoring(const CZarvoDlg& dialog) {
    return !StartButton(dialog)->isEnabled() && StopButton(dialog)->isEnabled();
}

inline bool IsStopped(const CZarvoDlg& dialog) {
    return StartButton(dialog)->isEnabled() && !StopButton(dialog)->isEnabled();
}

// The settings dialog as 设置… opens it over `main`: its settings and the account typed there,
// the settings it accepts handed back to `main`. Not shown.
inline std::unique_ptr<CSettingsDlg> OpenSettingsDialog(
    CZarvoDlg& main, std::filesystem::path settingsFile = DefaultAppSettingsFile()) {
    auto dialog = std::make_unique<CSettingsDlg>(
        main.settings(),
        TrialAccount{.userName = UserNameEdit(main)->text().toStdString(),
                     .password = PasswordEdit(main)->text().toStdString()},
        std::move(settingsFile), &main);
    QObject::connect(dialog.get(), &CSettingsDlg::settingsAccepted, &main,
                     [&main, shown = dialog.get()](const AppSettings& accepted) {
                         main.applySettings(accepted, shown->accountChanges());
                     });
    return dialog;
}

}  // namespace zarvo::test
