// The set-up the GUI tests, the benchmarks and the soak share: the application on the offscreen
// platform, a scratch working directory, the demo service on 127.0.0.1 with the program's API
// base pointed at it, a remembered account, every message box answered and recorded, and the
// main dialog. Nothing here depends on a test framework.
#pragma once

#include "demo/demo_service.h"
#include "session/history_feed.h"
#include "tests/support/box_recorder.h"
#include "tests/support/settle.h"
#include "tests/support/temp_workdir.h"
#include "window/zarvo_dlg.h"

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

// Where the program's windows go.
enum class Platform {
    OffscreenUnlessSet,  // offscreen, unless QT_QPA_PLATFORM names another platform
    Offscreen,           // always offscreen, whatever the environment says
};

// The QApplication of a test, benchmark or soak program: named as the program is, and kept
// running when its last window closes, as the program is for its tray icon.
class FixtureApplication {
public:
    FixtureApplication(int& argc, char** argv, Platform platform = Platform::OffscreenUnlessSet);
    FixtureApplication(const FixtureApplication&) = delete;
    FixtureApplication& operator=(const FixtureApplication&) = delete;

private:
    QApplication m_application;
};

struct Account {
    std::string user;
    std::string password;
};

// The account of demo::DefaultDemoConfig().
inline const Account kDemoAccount{.user = "demo", .password = "demo123"};

// Points the program's API base setting (ZARVO_API_BASE) at `baseUrl`.
void UseApiBase(const std::string& baseUrl);

// Starts `service` on 127.0.0.1 and points the API base setting at it; throws when it does not
// listen.
void StartDemoService(demo::DemoService& service);

// Writes user.ini in the working directory as the program remembers `account`, so that a
// dialog's OnInitDialog starts monitoring with it; throws when the file cannot be written.
void RememberAccount(const Account& account = kDemoAccount);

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

}  // namespace zarvo::test
