// One Zarvo per working directory: a second start there hands over to the running one and ends
// at once without writing anything; a start elsewhere runs on its own; the guard of a killed
// instance does not stand in the way.
#include "app/zarvo_app.h"
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "desktop/single_instance.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"
#include "window/zarvo_dlg.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::FileSnapshot;
using test::WaitUntil;
using test::ZarvoProcess;

constexpr auto kHandOverLimit = 1000ms;
constexpr auto kStartLimit = 20s;
const std::vector<std::string> kTaskIds = {"1", "2", "3"};

// An account whose three tasks all pass, so that a start logs in, fetches every report and then
// sits quietly without alert boxes.
demo::DemoConfig QuietAccount() {
    demo::DemoConfig config;
    config.accounts.push_back(
        {.user = "demo",
         .password = "demo123",
         .tasks = demo::GeneratedTasks(static_cast<int>(kTaskIds.size()), 1000)});
    return config;
}

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                    AppSettings{.apiBase = service.baseUrl()}));
        RememberAccount(work.path());
    }

    static void RememberAccount(const std::filesystem::path& folder) {
        ASSERT_TRUE(SaveAccount(folder / kCredentialFile, "demo", "demo123"));
    }

    std::unique_ptr<ZarvoProcess> start(const std::filesystem::path& folder,
                                        const QStringList& arguments = {}) {
        return std::make_unique<ZarvoProcess>(folder, arguments,
                                              test::ZarvoEnvironment(configHome));
    }

    // The start in `folder` has logged in and stored the task list and every report.
    static bool HasLoggedIn(const std::filesystem::path& folder) {
        if (!std::filesystem::exists(folder / "list.zv")) {
            return false;
        }
        for (const std::string& id : kTaskIds) {
            if (!std::filesystem::exists(folder / (id + ".zv"))) {
                return false;
            }
        }
        return true;
    }

    static std::filesystem::path SocketFile(const std::filesystem::path& folder) {
        return QDir(QDir::tempPath()).filePath(InstanceGuardName(folder)).toStdString();
    }

    test::TempWorkDir work;
    std::filesystem::path configHome = work.path() / "config";
    demo::DemoService service{QuietAccount()};
};

TEST_F(SingleInstanceTest, SecondStartHandsOverAndEndsWithoutWritingAnything) {
    const auto first = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));
    // The first one's last writes (the remembered account after the reports) settle.
    ASSERT_TRUE(WaitUntil([&] { return service.requestCount() == 1 + kTaskIds.size(); }, 5s));
    std::this_thread::sleep_for(300ms);
    const auto before = FileSnapshot(work.path());
    const std::size_t requestsBefore = service.requestCount();

    const auto second = start(work.path(), {QStringLiteral("--minimized")});
    ASSERT_TRUE(second->waitForEnd(5s));
    EXPECT_TRUE(second->exitedNormally());
    EXPECT_EQ(second->exitCode(), 0) << second->standardError();
    EXPECT_LT(second->elapsed(), kHandOverLimit);
    EXPECT_EQ(FileSnapshot(work.path()), before);
    EXPECT_EQ(service.requestCount(), requestsBefore);
    EXPECT_TRUE(first->isRunning());
}

TEST_F(SingleInstanceTest, StartInAnotherFolderRunsAsAnotherAccount) {
    const std::filesystem::path other = work.path() / "other account";
    std::filesystem::create_directories(other);
    RememberAccount(other);
    const auto first = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));

    const auto second = start(other);
    EXPECT_TRUE(WaitUntil([&] { return HasLoggedIn(other); }, kStartLimit));
    EXPECT_TRUE(second->isRunning());
    EXPECT_TRUE(first->isRunning());
}

TEST_F(SingleInstanceTest, GuardLeftByAKilledInstanceIsTakenOver) {
    auto killed = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit));
    killed->kill();
    const SingleInstance guard(work.path());
    // What the killed one left behind: its lock file and its socket.
    ASSERT_TRUE(QFileInfo::exists(guard.lockFilePath()));
    ASSERT_TRUE(std::filesystem::exists(SocketFile(work.path())));
    std::filesystem::remove(work.path() / "list.zv");

    const auto successor = start(work.path());
    ASSERT_TRUE(WaitUntil([&] { return HasLoggedIn(work.path()); }, kStartLimit))
        << successor->standardError();
    EXPECT_TRUE(successor->isRunning());
    // The successor now holds the guard: a further start hands over to it.
    const auto third = start(work.path());
    ASSERT_TRUE(third->waitForEnd(5s));
    EXPECT_EQ(third->exitCode(), 0) << third->standardError();
    EXPECT_LT(third->elapsed(), kHandOverLimit);
    EXPECT_TRUE(successor->isRunning());
}

// The running instance's side: a later start brings its window to the front from hidden or
// minimized, and hands over its arguments.
class BringToFrontTest : public testing::TestWithParam<bool> {};

TEST_P(BringToFrontTest, LaterStartShowsTheWindow) {
    const bool minimized = GetParam();
    test::TempWorkDir work;
    CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9"});
    SingleInstance guard(work.path());
    ASSERT_TRUE(guard.claim());
    FollowLaterStarts(guard, dialog);
    QStringList handedOver;
    QObject::connect(&guard, &SingleInstance::activationRequested,
                     [&handedOver](const QStringList& arguments) { handedOver = arguments; });
    if (minimized) {
        dialog.showMinimized();
    } else {
        dialog.hide();
    }

    ZarvoProcess later(work.path(), {QStringLiteral("--minimized")},
                       test::ZarvoEnvironment(work.path() / "config"));
    ASSERT_TRUE(later.serveUntilEnd(5s));
    EXPECT_EQ(later.exitCode(), 0) << later.standardError();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isMinimized());
    ASSERT_EQ(handedOver.size(), 2);
    EXPECT_EQ(handedOver.at(1), QStringLiteral("--minimized"));
    EXPECT_EQ(test::FolderEntries(work.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FromHiddenAndMinimized, BringToFrontTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Minimized" : "Hidden";
                         });

TEST(InstanceGuardNameTest, EveryPathToTheSameFolderSharesTheGuard) {
    test::TempWorkDir work;
    const std::filesystem::path folder = work.path() / "account";
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(work.path() / "elsewhere");
    std::filesystem::create_directory_symlink(folder, work.path() / "link");

    const QString name = InstanceGuardName(folder);
    for (const std::filesystem::path& same :
         {folder / ".", folder / "sub" / "..", work.path() / "link",
          std::filesystem::path("account")}) {
        SCOPED_TRACE(same.string());
        EXPECT_EQ(InstanceGuardName(same), name);
    }
    EXPECT_NE(InstanceGuardName(work.path() / "elsewhere"), name);
    EXPECT_NE(InstanceGuardName(work.path()), name);
}

}  // namespace
}  // namespace zarvo
