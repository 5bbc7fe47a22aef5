// The command line: help, version and usage errors without a window or a display, starting
// hidden, and settings read from (and saved to) another file.
#include "app/zarvo_app.h"
#include "demo/demo_service.h"
#include "desktop/command_line.h"
#include "res/build_info.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"
#include "window/zarvo_dlg.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::ZarvoProcess;

struct ReadCase {
    const char* name;
    QStringList arguments;  // after the program's name
    std::optional<StartOptions> options;
    int exitCode = 0;
    const char* errorText = "";  // a part of what goes to standard error
};

void PrintTo(const ReadCase& given, std::ostream* out) {
    *out << given.name;
}

class ReadCommandLineTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCommandLineTest, ReadsTheOptionsOrEndsWithTheUsage) {
    const ReadCase& given = GetParam();
    const CommandLine read =
        ReadCommandLine(QStringList{QStringLiteral("Zarvo")} + given.arguments, "/home/someone");
    EXPECT_EQ(read.options, given.options);
    EXPECT_EQ(read.exitCode, given.exitCode);
    EXPECT_EQ(read.standardOutput, "");
    if (given.options) {
        EXPECT_EQ(read.standardError, "");
    } else {
        EXPECT_NE(read.standardError.find(given.errorText), std::string::npos)
            << read.standardError;
        EXPECT_NE(read.standardError.find(" [options]\n"), std::string::npos) << read.standardError;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ReadCommandLineTest,
    testing::Values(
        ReadCase{"Nothing", {}, StartOptions{}},
        ReadCase{"Minimized", {"--minimized"}, StartOptions{.minimized = true}},
        ReadCase{"RelativeConfig",
                 {"--config", "my.conf"},
                 StartOptions{.settingsFile = "/home/someone/my.conf"}},
        ReadCase{"AbsoluteConfigWithEquals",
                 {"--config=/etc/zarvo.conf", "--minimized"},
                 StartOptions{.minimized = true, .settingsFile = "/etc/zarvo.conf"}},
        ReadCase{"UnknownOption", {"--bogus"}, std::nullopt, 2, "Zarvo: Unknown option 'bogus'."},
        ReadCase{"MissingValue", {"--config"}, std::nullopt, 2, "Missing value after '--config'"},
        ReadCase{"EmptyValue", {"--config", ""}, std::nullopt, 2, "file name is empty"},
        ReadCase{"Argument", {"list.zv"}, std::nullopt, 2, "Unexpected argument 'list.zv'"},
        ReadCase{"QtOnlyHelp", {"--help-all"}, std::nullopt, 2, "Unknown option 'help-all'"}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return param_info.param.name; });

// The program itself, with no display of any kind to connect to.
QProcessEnvironment WithoutDisplay(const std::filesystem::path& configHome) {
    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

struct PrintCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    std::vector<std::string> standardOutput;  // parts of it
    std::vector<std::string> standardError;
};

void PrintTo(const PrintCase& given, std::ostream* out) {
    *out << given.name;
}

class PrintAndEndTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintAndEndTest, NeedsNoDisplayAndWritesNothing) {
    const PrintCase& given = GetParam();
    test::TempWorkDir work;
    ZarvoProcess zarvo(work.path(), given.arguments, WithoutDisplay(work.path() / "config"));
    ASSERT_TRUE(zarvo.waitForEnd(10s));
    EXPECT_TRUE(zarvo.exitedNormally());
    EXPECT_EQ(zarvo.exitCode(), given.exitCode);
    const std::string out = zarvo.standardOutput();
    const std::string err = zarvo.standardError();
    for (const std::string& part : given.standardOutput) {
        EXPECT_NE(out.find(part), std::string::npos) << out;
    }
    for (const std::string& part : given.standardError) {
        EXPECT_NE(err.find(part), std::string::npos) << err;
    }
    if (given.standardError.empty()) {
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(test::FolderEntries(work.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Options, PrintAndEndTest,
    testing::Values(
        PrintCase{"Help", {"--help"}, 0, {"Usage: ", "--minimized", "--config <FILE>"}, {}},
        PrintCase{"ShortHelp", {"-h"}, 0, {"Usage: ", "--version"}, {}},
        PrintCase{"Version", {"--version"}, 0, {std::string("Zarvo ") + res::kVersion + "\n"}, {}},
        PrintCase{"BadOption", {"--tray"}, 2, {}, {"Unknown option 'tray'", "Usage: "}}),
    [](const testing::TestParamInfo<PrintCase>& param_info) { return param_info.param.name; });

// Without a tray (the offscreen platform has none) a hidden start is a minimized window, as
// 隐藏 leaves it; otherwise the window is shown.
TEST(ShowMainWindowTest, MinimizedStartFollowsTheHideButton) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized);
        test::TempWorkDir work;
        CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9"});
        dialog.ShowAtStart(minimized);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.isMinimized(), minimized);
    }
}

// A start with --config reads the settings there, not from the default file.
TEST(ConfigOptionTest, StartReadsTheNamedFile) {
    test::TempWorkDir work;
    demo::DemoService service(demo::DefaultDemoConfig());
    ASSERT_TRUE(service.start());
    const std::filesystem::path configHome = work.path() / "config";
    // The default file names a port where nothing answers; the named one the demo service.
    ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = "http://127.0.0.1:9"}));
    ASSERT_TRUE(
        SaveAppSettings(work.path() / "elsewhere.conf", AppSettings{.apiBase = service.baseUrl()}));
    ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));

    ZarvoProcess zarvo(work.path(), {QStringLiteral("--config"), QStringLiteral("elsewhere.conf")},
                       test::ZarvoEnvironment(configHome));
    EXPECT_TRUE(
        test::WaitUntil([&] { return service.requestCountFor("/site/task/list.xml") > 0; }, 20s))
        << zarvo.standardError();
    EXPECT_TRUE(zarvo.isRunning());
}

// The settings dialog saves into the file the settings came from.
TEST(ConfigOptionTest, SettingsDialogSavesIntoTheNamedFile) {
    test::TempWorkDir work;
    const test::ScopedEnv configHome("XDG_CONFIG_HOME", (work.path() / "config").string());
    CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9", .taskListMinutes = 7});
    dialog.setSettingsFile(work.path() / "elsewhere.conf");
    QTimer::singleShot(0, [] {
        if (QWidget* settings = QApplication::activeModalWidget()) {
            QMetaObject::invokeMethod(settings, "accept");
        }
    });
    dialog.OnSettings();
    EXPECT_EQ(LoadAppSettings(work.path() / "elsewhere.conf", nullptr).taskListMinutes, 7);
    EXPECT_FALSE(std::filesystem::exists(DefaultAppSettingsFile()));
}

}  // namespace
}  // namespace zarvo
