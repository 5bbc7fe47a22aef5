// The start from the menu entry: Zarvo works in its data folder, made private to the user, and
// carries over the account an earlier menu start remembered in the home folder.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "settings/data_folder.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

TEST(MenuStart, WorksInThePrivateDataFolderWithTheAccountOfAnEarlierMenuStart) {
    demo::DemoConfig config;
    config.accounts.push_back(
        {.user = "demo", .password = "demo123", .tasks = demo::GeneratedTasks(2, 1000)});
    demo::DemoService service{config};
    ASSERT_TRUE(service.start());
    const test::TempWorkDir work;
    const std::filesystem::path home = work.path() / "home";
    const std::filesystem::path configHome = home / ".config";
    std::filesystem::create_directories(home);
    ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = service.baseUrl()}));
    // An earlier start from the menu, whose working directory was the home folder.
    ASSERT_TRUE(SaveAccount(home / kCredentialFile, "demo", "demo123"));
    // The home folder's files, leaving out the base-directory folders.
    const auto homeFiles = [&home] {
        std::vector<std::string> names = test::FolderEntries(home);
        std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
        return names;
    };
    const std::vector<std::string> homeBefore = homeFiles();

    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const std::filesystem::path data = home / ".local" / "share" / "zarvo";
    // The menu starts it in the home folder with the entry's option.
    test::ZarvoProcess zarvo(home, {QString::fromUtf8(kDataFolderOption)}, environment);
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return std::filesystem::exists(data / "list.zv") &&
                   std::filesystem::exists(data / "1.zv") && std::filesystem::exists(data / "2.zv");
        },
        20s))
        << zarvo.standardError();
    EXPECT_TRUE(zarvo.isRunning());
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700U);
    EXPECT_EQ(LoadStoredUserName(data / kCredentialFile), "demo");
    // Nothing new in the home folder, and its user.ini as it was.
    EXPECT_EQ(homeFiles(), homeBefore);
    EXPECT_EQ(LoadStoredUserName(home / kCredentialFile), "demo");
}

}  // namespace
}  // namespace zarvo
