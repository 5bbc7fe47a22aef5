// The set-up the window's tests, the benchmarks and the soak share: a scratch working directory,
// the demo service on 127.0.0.1 with the program's API base pointed at it, a remembered account,
// every message box answered and recorded, and the main dialog; what the tests say of it (the
// demo account's alerts, the buttons of monitoring, the settings dialog over it). Nothing here
// depends on a test framework.
#pragma once

#include "demo/demo_service.h"
#include "monitor/task_list.h"
#include "session/history_feed.h"
#include "tests/support/box_recorder.h"
#include "tests/support/fixture_application.h"
#include "tests/support/session_fixture.h"
#include "tests/support/settle.h"
#include "tests/support/task_items.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/window_parts.h"
#include "views/settings_dlg.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

// A main dialog wired to a demo service on 127.0.0.1, in a temporary working directory, with
// every message box recorded and answered.
class AppFixture {
public:
    // `settings` are the dialog's, with the API base of the service.
    explicit AppFixture(demo::DemoConfig config = demo::DefaultDemoConfig(),
                        AppSettings settings = {});
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // Types an account into the edit fields.
    void typeAccount(const std::string& user, const std::string& password);

    // The dialog's start-up (OnInitDialog), waited for until what it started has settled.
    void initDialog();

    // Types `account` and clicks Start, waited for until the start has settled.
    void startMonitoring(const Account& account = kDemoAccount);

    // From now on the service lists `tasks`; a tick of the task-list timer reads them, and the
    // window catches up.
    void refreshTaskListWith(const std::vector<demo::DemoTask>& tasks);

    // The event history, in the working directory, its events kept for a year; the dialog
    // records into it from now on.
    HistoryFeed& recordHistory();

    // Lets queued work (held-back timer ticks) run.
    static void processEvents() { ProcessEvents(); }

    // Texts of the root's children.
    std::vector<std::string> taskItems() const;

    std::size_t requestsFor(std::string_view suffix) const {
        return service.requestCountFor(suffix);
    }

    TempWorkDir workDir;
    BoxRecorder boxes;
    demo::DemoService service;
    std::optional<HistoryFeed> history;  // outlives the dialog that records into it
    std::unique_ptr<CZarvoDlg> dialog;
};

// A main dialog without a service, in a temporary working directory, with every message box
// recorded and answered: for what it reads from local files.
struct LocalDialogFixture {
    TempWorkDir workDir;
    BoxRecorder boxes;
    CZarvoDlg dialog;
};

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
