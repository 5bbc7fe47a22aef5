// The data folder of a start from the menu: made private to the user, and the account an
// earlier menu start remembered in the home folder copied into it where Zarvo can tell the files
// are its own, touching nothing else.
#include "settings/account_password_file.h"
#include "settings/credential_store.h"
#include "settings/data_folder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::FolderEntries;
using test::ReadFile;
using test::WriteFile;

// Runs the data folder functions against real files in a temporary tree. The fixture makes a home
// folder with a prepared data folder inside it; the tests plant files there, call
// CarryOverAccount, and compare the returned file names, the folder listings and the permission
// bits. The cases where nothing may be copied are a table of setup functions run through one test
// body. Permission bits are read with lstat, so a link is not followed, and a failed read gives 0,
// which matches none of the expected modes.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(DataFolder, IsZarvoUnderTheDataHome) {
    const test::ScopedEnv dataHome{"XDG_DATA_HOME", "/somewhere/data"};
    EXPECT_EQ(DefaultDataFolder(), std::filesystem::path("/somewhere/data/zarvo"));
    const test::ScopedEnv home{"HOME", "/home/someone"};
    // Guards end in reverse order, so this one gives back /somewhere/data before dataHome restores
    // the value from before the test.
    const test::ScopedEnv unset{"XDG_DATA_HOME", std::nullopt};
    EXPECT_EQ(DefaultDataFolder(), std::filesystem::path("/home/someone/.local/share/zarvo"));
}

TEST(DataFolder, IsMadePrivateAndAFileInItsPlaceIsRefused) {
    const test::TempWorkDir work;
    const std::filesystem::path folder = work.path() / "data" / "zarvo";
    // An empty string means success and any other text a refusal. Neither "data" nor "zarvo" has
    // been made here, so the call has to create both levels.
    EXPECT_EQ(PrepareDataFolder(folder), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(ModeOf(folder), 0700U);
    EXPECT_EQ(PrepareDataFolder(folder), "");  // once made, it is used as it is
    // One the event history made earlier, open to others, becomes the user's alone.
    const std::filesystem::path earlier = work.path() / "earlier";
    // The umask can narrow the mode of a new folder, so chmod sets it explicitly. Under umask 077
    // the folder would otherwise start as 0700 and the check below would prove nothing.
    std::filesystem::create_directory(earlier);
    ::chmod(earlier.c_str(), 0755);
    EXPECT_EQ(PrepareDataFolder(earlier), "");
    EXPECT_EQ(ModeOf(earlier), 0700U);

    WriteFile(work.path() / "plain", "x");
    EXPECT_NE(PrepareDataFolder(work.path() / "plain"), "");
}

class CarryOverTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home);
        ASSERT_EQ(PrepareDataFolder(data), "");
    }
    // Must stay ahead of home and data: members are initialised in declaration order, and both
    // paths are built from work.path().
    test::TempWorkDir work;
    std::filesystem::path home = work.path() / "home";
    std::filesystem::path data = work.path() / "home" / ".local" / "share" / "zarvo";
};

TEST_F(CarryOverTest, CopiesTheRememberedAccountAndLeavesTheHomeFolderAsItWas) {
    ASSERT_TRUE(SaveAccount(home / kCredentialFile, "demo", "demo123"));
    ASSERT_TRUE(
        SaveAccountPassword(home / kAccountPasswordFile, "second", "http://127.0.0.1:8081", "pw2"));
    // Two bystanders next to the account files; neither may turn up in the data folder.
    WriteFile(home / "list.zv", "<list/>");
    WriteFile(home / "notes.txt", "mine");
    const std::vector<std::string> before = FolderEntries(home);

    // ElementsAre also checks the order: the credential file is reported first, then the password
    // file.
    EXPECT_THAT(CarryOverAccount(home, data),
                testing::ElementsAre(kCredentialFile, kAccountPasswordFile));
    const StoredAccount account = LoadAccount(data / kCredentialFile);
    EXPECT_EQ(account.userName, "demo");
    EXPECT_EQ(account.password, "demo123");
    EXPECT_EQ(LoadAccountPassword(data / kAccountPasswordFile, "second", "http://127.0.0.1:8081"),
              "pw2");
    EXPECT_EQ(ModeOf(data / kCredentialFile), 0600U);
    EXPECT_EQ(ModeOf(data / kAccountPasswordFile), 0600U);
    EXPECT_FALSE(std::filesystem::exists(data / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(data / "list.zv"));
    // The data folder lies below home, so the listings can match only if FolderEntries does not
    // descend to the new copies under .local.
    EXPECT_EQ(FolderEntries(home), before);
    EXPECT_TRUE(std::filesystem::exists(home / kCredentialFile));
}

// What Zarvo cannot tell is its own stays where it is, and a folder already worked in keeps
// what it has (an account forgotten there does not come back).
struct NotCarried {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they get both folders
    // as arguments, after SetUp has made them.
    void (*prepare)(const std::filesystem::path& home, const std::filesystem::path& data);
};

// gtest finds this by argument lookup and prints the case's name on failure; the test names
// themselves use the index, as they may not hold spaces or apostrophes.
void PrintTo(const NotCarried& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class NotCarriedTest : public CarryOverTest, public testing::WithParamInterface<NotCarried> {};

TEST_P(NotCarriedTest, CopiesNothing) {
    GetParam().prepare(home, data);
    // Taken after prepare, because some cases put files into the data folder themselves.
    const std::vector<std::string> dataBefore = FolderEntries(data);
    EXPECT_THAT(CarryOverAccount(home, data), testing::IsEmpty());
    EXPECT_EQ(FolderEntries(data), dataBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotCarriedTest,
    testing::Values(
        NotCarried{"another program's user.ini",
                   [](const auto& home, const auto&) {
                       WriteFile(home / kCredentialFile, "[Display]\nWidth=3\n");
                   }},
        NotCarried{"a link named user.ini",
                   [](const auto& home, const auto&) {
                       // The link's target is a genuine account file, so being a link is the only
                       // reason left to refuse it.
                       ASSERT_TRUE(SaveAccount(home / "elsewhere.ini", "demo", "demo123"));
                       std::filesystem::create_symlink(home / "elsewhere.ini",
                                                       home / kCredentialFile);
                   }},
        NotCarried{"a folder worked in already",
                   [](const auto& home, const auto& data) {
                       ASSERT_TRUE(SaveAccount(home / kCredentialFile, "demo", "demo123"));
                       // No account is stored here: a lone list file is enough to mark the folder
                       // as in use.
                       WriteFile(data / "list.zv", "<list/>");
                   }},
        NotCarried{"an account of its own",
                   [](const auto& home, const auto& data) {
                       ASSERT_TRUE(SaveAccount(home / kCredentialFile, "demo", "demo123"));
                       ASSERT_TRUE(SaveAccount(data / kCredentialFile, "other", "pw"));
                   }},
        NotCarried{"accounts.ini of another program",
                   [](const auto& home, const auto&) {
                       WriteFile(home / kAccountPasswordFile, "[x]\nColour=red\n");
                   }},
        NotCarried{"nothing in the home folder", [](const auto&, const auto&) {}}),
    [](const testing::TestParamInfo<NotCarried>& param) { return std::to_string(param.index); });

TEST_F(CarryOverTest, TheSameFolderIsNoCarryOver) {
    // With a valid account present, the empty result cannot come from having nothing to copy.
    ASSERT_TRUE(SaveAccount(home / kCredentialFile, "demo", "demo123"));
    EXPECT_THAT(CarryOverAccount(home, home), testing::IsEmpty());
}

}  // namespace
}  // namespace zarvo
