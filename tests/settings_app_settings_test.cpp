// The settings file: defaults, each key good or not, the environment's override, the address
// check, and saving that keeps the rest of the file and replaces it in one step.
#include "settings/app_settings.h"
#include "settings/mute_list.h"

#include "tests/support/file_modes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {

void PrintTo(const AppSettings& settings, std::ostream* out) {
    *out << "{" << settings.apiBase << ", style " << static_cast<int>(settings.alertStyle)
         << ", onlyOnChange " << settings.alertOnlyOnChange << ", " << settings.taskListMinutes
         << " min, " << settings.reportsMinutes << " min, " << settings.timeoutSeconds << " s, "
         << settings.historyDays << " days, password store "
         << static_cast<int>(settings.passwordStore) << "}";
}

namespace {

using test::ReadFile;
using test::WriteFile;
using testing::HasSubstr;

struct Loaded {
    AppSettings settings;
    std::vector<std::string> diagnostics;
};

Loaded Load(const std::filesystem::path& file, const char* apiBaseOverride = nullptr) {
    std::ostringstream diagnostics;
    AppSettings settings = LoadAppSettings(file, apiBaseOverride, diagnostics);
    return {.settings = std::move(settings), .diagnostics = test::SplitLines(diagnostics.str())};
}

struct KeyCase {
    std::string name;
    std::string file;      // the file's content
    AppSettings expected;  // the settings read from it
    bool reported;         // whether one line goes to the diagnostics
};

void PrintTo(const KeyCase& given, std::ostream* out) {
    *out << given.name;
}

class SettingsKeyTest : public testing::TestWithParam<KeyCase> {
protected:
    test::TempWorkDir m_workDir;
};

TEST_P(SettingsKeyTest, ReadsTheKeyOrFallsBackToItsDefault) {
    WriteFile("zarvo.conf", GetParam().file);
    const Loaded loaded = Load("zarvo.conf");
    EXPECT_EQ(loaded.settings, GetParam().expected);
    if (GetParam().reported) {
        ASSERT_EQ(loaded.diagnostics.size(), 1u) << testing::PrintToString(loaded.diagnostics);
        EXPECT_THAT(loaded.diagnostics.front(), HasSubstr("zarvo.conf"));
    } else {
        EXPECT_THAT(loaded.diagnostics, testing::IsEmpty());
    }
    // Reading never rewrites the file, whatever it holds.
    EXPECT_EQ(ReadFile("zarvo.conf"), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsKeyTest,
    testing::Values(
        KeyCase{"Empty", "", AppSettings{}, false},
        KeyCase{"OtherSectionsOnly", "[Window]\nWidth=300\n", AppSettings{}, false},
        // [Service] ApiBase
        KeyCase{"ApiBaseGood", "[Service]\nApiBase=https://monitor.example:8443/api/\n",
                AppSettings{.apiBase = "https://monitor.example:8443/api"}, false},
        KeyCase{"ApiBaseBlanksAround", "[Service]\nApiBase =  http://10.0.0.5  \n",
                AppSettings{.apiBase = "http://10.0.0.5"}, false},
        KeyCase{"ApiBaseKeyCase", "[service]\napibase=http://h.example\n",
                AppSettings{.apiBase = "http://h.example"}, false},
        KeyCase{"ApiBaseNoScheme", "[Service]\nApiBase=monitor.example/api\n", AppSettings{}, true},
        KeyCase{"ApiBaseFtp", "[Service]\nApiBase=ftp://monitor.example\n", AppSettings{}, true},
        KeyCase{"ApiBaseNoHost", "[Service]\nApiBase=http:///api\n", AppSettings{}, true},
        KeyCase{"ApiBaseEmpty", "[Service]\nApiBase=\n", AppSettings{}, true},
        // [Alerts] Style
        KeyCase{"StyleNotification", "[Alerts]\nStyle=notification\n",
                AppSettings{.alertStyle = AlertStyle::Notification}, false},
        KeyCase{"StyleBoth", "[Alerts]\nStyle=Both\n", AppSettings{.alertStyle = AlertStyle::Both},
                false},
        KeyCase{"StyleBox", "[Alerts]\nStyle=box\n", AppSettings{}, false},
        KeyCase{"StyleBad", "[Alerts]\nStyle=popup\n", AppSettings{}, true},
        // [Alerts] OnlyOnChange
        KeyCase{"OnlyOnChangeTrue", "[Alerts]\nOnlyOnChange=true\n",
                AppSettings{.alertOnlyOnChange = true}, false},
        KeyCase{"OnlyOnChangeFalse", "[Alerts]\nOnlyOnChange=false\n", AppSettings{}, false},
        KeyCase{"OnlyOnChangeBad", "[Alerts]\nOnlyOnChange=maybe\n", AppSettings{}, true},
        // [Alerts] Sound, SoundFile, RepeatSoundMinutes (0 to 1440)
        KeyCase{"SoundOn", "[Alerts]\nSound=on\n", AppSettings{.sound = true}, false},
        KeyCase{"SoundOff", "[Alerts]\nSound=OFF\n", AppSettings{}, false},
        KeyCase{"SoundBad", "[Alerts]\nSound=loud\n", AppSettings{}, true},
        KeyCase{"SoundFile", "[Alerts]\nSoundFile= /home/me/alarm.oga \n",
                AppSettings{.soundFile = "/home/me/alarm.oga"}, false},
        KeyCase{"RepeatSound", "[Alerts]\nRepeatSoundMinutes=10\n",
                AppSettings{.repeatSoundMinutes = 10}, false},
        KeyCase{"RepeatSoundNever", "[Alerts]\nRepeatSoundMinutes=0\n", AppSettings{}, false},
        KeyCase{"RepeatSoundTooLarge", "[Alerts]\nRepeatSoundMinutes=1441\n", AppSettings{}, true},
        KeyCase{"RepeatSoundNegative", "[Alerts]\nRepeatSoundMinutes=-1\n", AppSettings{}, true},
        // [Refresh] TaskListMinutes: at least 1
        KeyCase{"TaskListGood", "[Refresh]\nTaskListMinutes=1\n", AppSettings{.taskListMinutes = 1},
                false},
        KeyCase{"TaskListLargest", "[Refresh]\nTaskListMinutes=1440\n",
                AppSettings{.taskListMinutes = 1440}, false},
        KeyCase{"TaskListZero", "[Refresh]\nTaskListMinutes=0\n", AppSettings{}, true},
        KeyCase{"TaskListNegative", "[Refresh]\nTaskListMinutes=-3\n", AppSettings{}, true},
        KeyCase{"TaskListTooLarge", "[Refresh]\nTaskListMinutes=1441\n", AppSettings{}, true},
        KeyCase{"TaskListOverflow", "[Refresh]\nTaskListMinutes=99999999999999999999\n",
                AppSettings{}, true},
        KeyCase{"TaskListNotANumber", "[Refresh]\nTaskListMinutes=five\n", AppSettings{}, true},
        KeyCase{"TaskListTrailingText", "[Refresh]\nTaskListMinutes=7min\n", AppSettings{}, true},
        KeyCase{"TaskListFraction", "[Refresh]\nTaskListMinutes=2.5\n", AppSettings{}, true},
        // [Refresh] ReportsMinutes: at least 5
        KeyCase{"ReportsGood", "[Refresh]\nReportsMinutes=5\n", AppSettings{.reportsMinutes = 5},
                false},
        KeyCase{"ReportsTooSmall", "[Refresh]\nReportsMinutes=4\n", AppSettings{}, true},
        KeyCase{"ReportsNotANumber", "[Refresh]\nReportsMinutes=\n", AppSettings{}, true},
        // [Refresh] TimeoutSeconds: 10 to 600
        KeyCase{"TimeoutSmallest", "[Refresh]\nTimeoutSeconds=10\n",
                AppSettings{.timeoutSeconds = 10}, false},
        KeyCase{"TimeoutLargest", "[refresh]\ntimeoutseconds= 600 \n",
                AppSettings{.timeoutSeconds = 600}, false},
        KeyCase{"TimeoutTooSmall", "[Refresh]\nTimeoutSeconds=9\n", AppSettings{}, true},
        KeyCase{"TimeoutTooLarge", "[Refresh]\nTimeoutSeconds=601\n", AppSettings{}, true},
        KeyCase{"TimeoutNotANumber", "[Refresh]\nTimeoutSeconds=2min\n", AppSettings{}, true},
        // [History] Days: 1 to 36500
        KeyCase{"HistoryDaysSmallest", "[History]\nDays=1\n", AppSettings{.historyDays = 1}, false},
        KeyCase{"HistoryDaysLargest", "[History]\nDays=36500\n", AppSettings{.historyDays = 36500},
                false},
        KeyCase{"HistoryDaysZero", "[History]\nDays=0\n", AppSettings{}, true},
        KeyCase{"HistoryDaysTooLarge", "[History]\nDays=36501\n", AppSettings{}, true},
        KeyCase{"HistoryDaysNotANumber", "[History]\nDays=forever\n", AppSettings{}, true},
        // [Account] PasswordStore
        KeyCase{"PasswordStoreKeyring", "[Account]\nPasswordStore=Keyring\n",
                AppSettings{.passwordStore = PasswordStore::Keyring}, false},
        KeyCase{"PasswordStoreFile", "[Account]\nPasswordStore=file\n", AppSettings{}, false},
        KeyCase{"PasswordStoreBad", "[Account]\nPasswordStore=wallet\n", AppSettings{}, true},
        // One bad key leaves the good ones in force.
        KeyCase{"BadBesideGood",
                "[Service]\nApiBase=http://svc.example\n[Alerts]\nStyle=both\nOnlyOnChange=yes\n"
                "[Refresh]\nTaskListMinutes=2\nReportsMinutes=oops\n",
                AppSettings{.apiBase = "http://svc.example",
                            .alertStyle = AlertStyle::Both,
                            .alertOnlyOnChange = true,
                            .taskListMinutes = 2},
                true}),
    [](const testing::TestParamInfo<KeyCase>& param_info) { return param_info.param.name; });

struct ApiBaseCase {
    std::string text;
    bool valid;
};

void PrintTo(const ApiBaseCase& given, std::ostream* out) {
    *out << testing::PrintToString(given.text);
}

class ApiBaseTest : public testing::TestWithParam<ApiBaseCase> {};

TEST_P(ApiBaseTest, AcceptsOnlyHttpUrlsWithAHost) {
    EXPECT_EQ(IsValidApiBase(GetParam().text), GetParam().valid) << ApiBaseProblem(GetParam().text);
    // Every refusal says why, in words for the user.
    EXPECT_EQ(ApiBaseProblem(GetParam().text).empty(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ApiBaseTest,
    testing::Values(
        ApiBaseCase{"http://127.0.0.1:8080", true},
        ApiBaseCase{"https://monitor.example/api/v1/", true},
        ApiBaseCase{"HTTP://MONITOR.EXAMPLE", true},
        ApiBaseCase{"http://user:secret@monitor.example:81/api", true},
        ApiBaseCase{"http://[::1]:8080/api", true}, ApiBaseCase{"http://[::1]", true},
        ApiBaseCase{"", false}, ApiBaseCase{"monitor.example", false},
        ApiBaseCase{"http:/monitor", false}, ApiBaseCase{"ftp://monitor.example", false},
        ApiBaseCase{"file:///etc/passwd", false}, ApiBaseCase{"http://", false},
        ApiBaseCase{"http:///api", false}, ApiBaseCase{"http://:8080/api", false},
        ApiBaseCase{"http://user@/api", false}, ApiBaseCase{"http://monitor.example:/api", false},
        ApiBaseCase{"http://monitor.example:port", false},
        ApiBaseCase{"http://monitor.example:65536", false},
        ApiBaseCase{"http://monitor.example:0", false}, ApiBaseCase{"http://[::1", false},
        ApiBaseCase{"http://[]:80", false}, ApiBaseCase{"http://monitor example", false},
        ApiBaseCase{" http://monitor.example", false},
        ApiBaseCase{"http://monitor.example/a\nb", false},
        ApiBaseCase{"http://monitor.example/api?x=1", false},
        ApiBaseCase{"http://monitor.example/#top", false},
        // libcurl takes these, but the task list's path appended to them would not be a path.
        ApiBaseCase{"http://monitor.example#", false},
        ApiBaseCase{"http://monitor.example?", false},
        // libcurl takes one or three slashes after the scheme, an empty port and port 0.
        ApiBaseCase{"HTTP:/monitor.example", false}, ApiBaseCase{"https:monitor.example", false},
        ApiBaseCase{"http://monitor.example:00", false},
        // A host name libcurl would refuse at the first transfer.
        ApiBaseCase{"http://monitor<example", false},
        ApiBaseCase{"https://xn--fsq.example:443/api", true}));

class SettingsFileTest : public testing::Test {
protected:
    test::TempWorkDir m_workDir;
};

TEST_F(SettingsFileTest, MissingFileMeansTheDefaultsSilently) {
    const Loaded loaded = Load(m_workDir.path() / "nowhere" / "zarvo.conf");
    EXPECT_EQ(loaded.settings, AppSettings{});
    EXPECT_THAT(loaded.diagnostics, testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(m_workDir.path() / "nowhere"));
}

TEST_F(SettingsFileTest, DefaultsKeepTodaysBehaviour) {
    const AppSettings defaults;
    EXPECT_EQ(defaults.apiBase, "http://127.0.0.1:8080");
    EXPECT_EQ(defaults.alertStyle, AlertStyle::Box);
    EXPECT_FALSE(defaults.alertOnlyOnChange);
    EXPECT_EQ(defaults.taskListPeriodMs(), 300'000);
    EXPECT_EQ(defaults.reportsPeriodMs(), 1'800'000);
    EXPECT_EQ(defaults.timeoutSeconds, 120);
    EXPECT_EQ(defaults.timeoutMs(), 120'000);
    EXPECT_EQ(defaults.historyDays, 365);
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileMeansTheDefaultsAndOneLine) {
    std::filesystem::create_directory("zarvo.conf");
    const Loaded loaded = Load("zarvo.conf");
    EXPECT_EQ(loaded.settings, AppSettings{});
    EXPECT_EQ(loaded.diagnostics.size(), 1u);
}

TEST_F(SettingsFileTest, EnvironmentOverridesTheFilesAddress) {
    WriteFile("zarvo.conf",
              "[Service]\nApiBase=http://file.example\n[Refresh]\nTaskListMinutes=3\n");
    EXPECT_EQ(Load("zarvo.conf", "http://env.example:9/api/").settings,
              (AppSettings{.apiBase = "http://env.example:9/api", .taskListMinutes = 3}));
    EXPECT_EQ(Load("zarvo.conf", "").settings.apiBase, "http://file.example");
    // Taken as it is: a transfer to it fails with libcurl's own code.
    const Loaded other = Load("zarvo.conf", "ftp://127.0.0.1:21/");
    EXPECT_EQ(other.settings.apiBase, "ftp://127.0.0.1:21");
    EXPECT_THAT(other.diagnostics, testing::IsEmpty());
}

// What the program starts with: its file, then the two environment settings.
TEST_F(SettingsFileTest, SettingsInForceTakeTheFileAndTheEnvironment) {
    test::ScopedEnv configHome("XDG_CONFIG_HOME", m_workDir.path().string());
    test::ScopedEnv address("ZARVO_API_BASE", "http://env.example:9");
    test::ScopedEnv key("ZARVO_SCRAMBLE_KEY", "0x1234");
    std::filesystem::create_directory(m_workDir.path() / "zarvo");
    WriteFile(m_workDir.path() / "zarvo" / "zarvo.conf", "[Refresh]\nTaskListMinutes=3\n");
    EXPECT_EQ(LoadAppSettings(),
              (AppSettings{
                  .apiBase = "http://env.example:9", .taskListMinutes = 3, .scrambleKey = 0x1234}));
    key.set(std::nullopt);
    EXPECT_EQ(LoadAppSettings().scrambleKey, kDefaultScrambleKey);
}

TEST_F(SettingsFileTest, DefaultFileFollowsTheConfigHome) {
    test::ScopedEnv home("HOME", "/home/someone");
    test::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(DefaultAppSettingsFile(), "/home/someone/.config/zarvo/zarvo.conf");
    configHome.set("/opt/config");
    EXPECT_EQ(DefaultAppSettingsFile(), "/opt/config/zarvo/zarvo.conf");
}

TEST_F(SettingsFileTest, SavedSettingsReadBackTheSame) {
    AppSettings saved{.apiBase = "https://monitor.example/api",
                      .alertStyle = AlertStyle::Notification,
                      .alertOnlyOnChange = true,
                      .taskListMinutes = 2,
                      .reportsMinutes = 45,
                      .timeoutSeconds = 30,
                      .historyDays = 90,
                      .passwordStore = PasswordStore::Keyring};
    saved.sound = true;
    saved.soundFile = "/home/me/alarm.oga";
    saved.repeatSoundMinutes = 15;
    const auto file = m_workDir.path() / "new folder" / "zarvo.conf";
    ASSERT_TRUE(SaveAppSettings(file, saved));
    const Loaded loaded = Load(file);
    EXPECT_EQ(loaded.settings, saved);
    EXPECT_THAT(loaded.diagnostics, testing::IsEmpty());
    const std::string text = ReadFile(file);
    for (const char* line :
         {"[Service]", "ApiBase=https://monitor.example/api", "[Alerts]", "Style=notification",
          "OnlyOnChange=true", "[Refresh]", "TaskListMinutes=2", "ReportsMinutes=45",
          "TimeoutSeconds=30", "[History]", "Days=90", "[Account]", "PasswordStore=keyring",
          "Sound=on", "SoundFile=/home/me/alarm.oga", "RepeatSoundMinutes=15"}) {
        EXPECT_THAT(test::SplitLines(text), testing::Contains(line)) << text;
    }
}

TEST_F(SettingsFileTest, SavingKeepsUnknownKeysSectionsAndComments) {
    WriteFile("zarvo.conf",
              "; written by hand\n[Service]\nApiBase=http://old.example\nProxy=none\n"
              "[Window]\nWidth=640\n[Alerts]\nStyle=box\nFlash=yes\n");
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", AppSettings{.apiBase = "http://new.example"}));
    const std::vector<std::string> lines = test::SplitLines(ReadFile("zarvo.conf"));
    for (const char* kept : {"; written by hand", "Proxy=none", "[Window]", "Width=640",
                             "Flash=yes", "ApiBase=http://new.example"}) {
        EXPECT_THAT(lines, testing::Contains(kept));
    }
    EXPECT_THAT(lines, testing::Not(testing::Contains("ApiBase=http://old.example")));
}

// Every Zarvo shares the file: a save writes the keys its user changed over the file as it is
// then, so what another Zarvo or a hand edit put into the other keys meanwhile stays.
TEST_F(SettingsFileTest, SavingWhatChangedKeepsTheOtherKeysAsTheFileHasThem) {
    const AppSettings before{.apiBase = "http://from.environment"};  // ZARVO_API_BASE, say
    WriteFile("zarvo.conf", "[Service]\nApiBase=http://in.file\n[History]\nDays=90\n");
    AppSettings changed = before;
    changed.alertStyle = AlertStyle::Both;
    changed.historyDays = 365;  // as it was when this Zarvo started, before the other's change
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", changed, before));
    const std::vector<std::string> lines = test::SplitLines(ReadFile("zarvo.conf"));
    for (const char* line : {"ApiBase=http://in.file", "Days=90", "Style=both",
                             "TaskListMinutes=5"}) {  // a key the file lacked is filled in
        EXPECT_THAT(lines, testing::Contains(line));
    }
    EXPECT_THAT(lines, testing::Not(testing::Contains("Days=365")));
    EXPECT_THAT(lines, testing::Not(testing::Contains("ApiBase=http://from.environment")));

    // Nothing changed and nothing missing: the file is not replaced.
    struct stat saved {};
    ASSERT_EQ(::stat("zarvo.conf", &saved), 0);
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", changed, changed));
    struct stat again {};
    ASSERT_EQ(::stat("zarvo.conf", &again), 0);
    EXPECT_EQ(again.st_ino, saved.st_ino);
}

// Two processes saving their own key over and over at once: each key ends with its last value.
TEST_F(SettingsFileTest, TwoProcessesSavingAtOnceKeepEachOthersKeys) {
    const auto savesOf = [](auto change) {
        const pid_t child = ::fork();
        if (child == 0) {
            bool saved = true;
            for (int round = 1; round <= 40; ++round) {
                AppSettings after;
                change(after, round);
                saved = SaveAppSettings("zarvo.conf", after, AppSettings{}) && saved;
            }
            ::_exit(saved ? 0 : 1);
        }
        return child;
    };
    const pid_t days = savesOf([](AppSettings& s, int round) { s.historyDays = 100 + round; });
    const pid_t timeout = savesOf([](AppSettings& s, int round) { s.timeoutSeconds = 20 + round; });
    for (const pid_t child : {days, timeout}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const Loaded loaded = Load("zarvo.conf");
    EXPECT_EQ(loaded.settings.historyDays, 140);
    EXPECT_EQ(loaded.settings.timeoutSeconds, 60);
}

TEST_F(SettingsFileTest, SavingReplacesTheFileInOneStep) {
    WriteFile("zarvo.conf", "[Service]\nApiBase=http://old.example\n");
    // A reader that opened the old file keeps reading the old file whole.
    std::ifstream reader("zarvo.conf");
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", AppSettings{.apiBase = "http://new.example"}));
    std::ostringstream seen;
    seen << reader.rdbuf();
    EXPECT_EQ(seen.str(), "[Service]\nApiBase=http://old.example\n");
    EXPECT_EQ(Load("zarvo.conf").settings.apiBase, "http://new.example");
    EXPECT_EQ(test::FolderEntries(m_workDir.path()), std::vector<std::string>{"zarvo.conf"});
}

TEST_F(SettingsFileTest, FailedSaveLeavesEverythingAsItWas) {
    WriteFile("blocker", "a file where the folder should be");
    EXPECT_FALSE(SaveAppSettings(m_workDir.path() / "blocker" / "zarvo.conf", AppSettings{}));
    EXPECT_EQ(ReadFile("blocker"), "a file where the folder should be");
    // An old file that cannot be read is not overwritten, as its content would be lost.
    std::filesystem::create_directories("zarvo.conf/inside");
    EXPECT_FALSE(SaveAppSettings("zarvo.conf", AppSettings{}));
    EXPECT_TRUE(std::filesystem::is_directory("zarvo.conf/inside"));
    EXPECT_EQ(test::FolderEntries(m_workDir.path()),
              (std::vector<std::string>{"blocker", "zarvo.conf"}));
}

// A pipe in place of the file is neither read (that would wait for a writer for ever) nor
// replaced.
TEST_F(SettingsFileTest, PipeInPlaceOfTheFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(::mkfifo("pipe.conf", 0600), 0);
    const auto loaded = Load("pipe.conf");
    EXPECT_EQ(loaded.settings, AppSettings{});
    EXPECT_FALSE(SaveAppSettings("pipe.conf", AppSettings{}));
    EXPECT_TRUE(std::filesystem::is_fifo("pipe.conf"));
}

// The settings and the mutes are the user's alone, whatever the umask: the files 0600 and the
// folders made for them 0700; an earlier file's mode does not carry over into its replacement.
class PrivateFilesTest : public testing::TestWithParam<mode_t> {};

TEST_P(PrivateFilesTest, AreTheUsersAloneWhateverTheUmask) {
    test::TempWorkDir workDir;
    std::filesystem::create_directories("config/zarvo");
    WriteFile("config/zarvo/zarvo.conf", "[Service]\nApiBase=http://old.example\n");
    ::chmod("config/zarvo/zarvo.conf", 0644);
    const test::ScopedUmask umask(GetParam());
    ASSERT_TRUE(
        SaveAppSettings("config/zarvo/zarvo.conf", AppSettings{}, AppSettings{.apiBase = ""}));
    ASSERT_TRUE(SaveAppSettings("new-config/zarvo/zarvo.conf", AppSettings{}));
    MuteList mutes = MuteList::Load("state/zarvo/muted.ini");
    mutes.muteUntilRecovery("demo", "10001");
    ASSERT_TRUE(mutes.save());
    for (const char* file :
         {"config/zarvo/zarvo.conf", "new-config/zarvo/zarvo.conf", "state/zarvo/muted.ini"}) {
        EXPECT_EQ(test::PermissionsOf(file), 0600u) << file;
    }
    for (const char* folder : {"new-config", "new-config/zarvo", "state", "state/zarvo"}) {
        EXPECT_EQ(test::PermissionsOf(folder), 0700u) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFilesTest, testing::Values(mode_t{077}, mode_t{022}),
                         [](const testing::TestParamInfo<mode_t>& mask) {
                             return test::UmaskName(mask.param);
                         });

}  // namespace
}  // namespace zarvo
