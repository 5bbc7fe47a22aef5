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

// Tests how the command line is read and what a start then does with it. Table rows go straight
// into ReadCommandLine, and a second table runs the built program as a child process to see its
// exit code and output. ArgumentText and ArgumentBytes are checked as a pair, because file names
// that are not UTF-8 must survive the trip through QString. The remaining tests build CZarvoDlg in
// this process, or start the program against a local demo service and take a request arriving
// there as proof of which settings file was read.
struct ReadCase {
    const char* name;
    QStringList arguments;  // after the program's name
    // Empty when the command line is expected to end the program; the test picks its checks of
    // standard error by this.
    std::optional<StartOptions> options;
    // The defaults of this and the next member let a row that starts the program stop after its
    // options.
    int exitCode = 0;
    // Read only when options is empty. A refusal row needs a text here, since an empty one is
    // found in any output.
    const char* errorText = "";  // a part of what goes to standard error
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it a struct like this is shown as raw bytes.
void PrintTo(const ReadCase& given, std::ostream* out) {
    *out << given.name;
}

class ReadCommandLineTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCommandLineTest, ReadsTheOptionsOrEndsWithTheUsage) {
    const ReadCase& given = GetParam();
    // The folder is what a relative file name is joined to: "my.conf" is expected as
    // "/home/someone/my.conf", while "/etc/zarvo.conf" stays as it is. It need not exist for these
    // comparisons of names.
    const CommandLine read =
        ReadCommandLine(QStringList{QStringLiteral("Zarvo")} + given.arguments, "/home/someone");
    EXPECT_EQ(read.options, given.options);
    EXPECT_EQ(read.exitCode, given.exitCode);
    // Holds for refusals too: their message and usage go to standard error. Options that print to
    // standard output are covered by PrintAndEndTest.
    EXPECT_EQ(read.standardOutput, "");
    if (given.options) {
        EXPECT_EQ(read.standardError, "");
    } else {
        // Searched for as a part, so that a row can name just the words that set its refusal
        // apart; the whole text is printed on failure.
        EXPECT_NE(read.standardError.find(given.errorText), std::string::npos)
            << read.standardError;
        // The match begins at the blank after the program's name, so the test does not depend on
        // how that name is written in the usage.
        EXPECT_NE(read.standardError.find(" [options]\n"), std::string::npos) << read.standardError;
    }
}

// The lambda at the end turns each row's name into the test's suffix, as in
// ReadsTheOptionsOrEndsWithTheUsage/Minimized. GoogleTest therefore needs the names to be unique
// and made of letters, digits and underscores.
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
        // A file name in Latin-1, as the system gives it: not UTF-8, kept byte for byte.
        ReadCase{"ConfigNotUtf8",
                 {"--config", ArgumentText("caf\xe9.conf")},
                 StartOptions{.settingsFile = "/home/someone/caf\xe9.conf"}},
        ReadCase{"ConfigNotUtf8WithEquals",
                 {ArgumentText("--config=/tmp/\xff\xfe.conf")},
                 StartOptions{.settingsFile = "/tmp/\xff\xfe.conf"}},
        ReadCase{"UnknownOption", {"--bogus"}, std::nullopt, 2, "Zarvo: Unknown option 'bogus'."},
        ReadCase{"MissingValue", {"--config"}, std::nullopt, 2, "Missing value after '--config'"},
        ReadCase{"EmptyValue", {"--config", ""}, std::nullopt, 2, "file name is empty"},
        ReadCase{"Argument", {"list.zv"}, std::nullopt, 2, "Unexpected argument 'list.zv'"},
        ReadCase{"QtOnlyHelp", {"--help-all"}, std::nullopt, 2, "Unknown option 'help-all'"},
        ReadCase{
            "ReportOfAMonth",
            {"--availability-report", "2026-12", "--output", "r.pdf"},
            StartOptions{.availabilityReport = ReportRequest{.period = "2026-12",
                                                             .output = "/home/someone/r.pdf"}}},
        ReadCase{
            "ReportOfDaysForAnAccount",
            {"--availability-report=2026-12-01..2026-12-07", "--output=/tmp/r.HTML", "--account",
             "shop", "--config", "z.conf"},
            StartOptions{.settingsFile = "/home/someone/z.conf",
                         .availabilityReport = ReportRequest{.period = "2026-12-01..2026-12-07",
                                                             .output = "/tmp/r.HTML",
                                                             .account = "shop"}}},
        ReadCase{"ReportBadMonth",
                 {"--availability-report", "2026-13", "--output", "r.pdf"},
                 std::nullopt,
                 2,
                 "The period '2026-13' is neither"},
        ReadCase{"ReportRangeBackwards",
                 {"--availability-report", "2026-12-07..2026-12-01", "--output", "r.csv"},
                 std::nullopt,
                 2,
                 "The period '2026-12-07..2026-12-01' is neither"},
        ReadCase{"ReportWithoutPeriod",
                 {"--availability-report"},
                 std::nullopt,
                 2,
                 "Missing value after '--availability-report'"},
        ReadCase{"ReportWithoutOutput",
                 {"--availability-report", "2026-12"},
                 std::nullopt,
                 2,
                 "needs --output FILE"},
        ReadCase{"ReportOfAnotherFormat",
                 {"--availability-report", "2026-12", "--output", "r.txt"},
                 std::nullopt,
                 2,
                 "ends in neither .pdf, .csv nor .html"},
        ReadCase{"ReportEmptyAccount",
                 {"--availability-report", "2026-12", "--output", "r.csv", "--account="},
                 std::nullopt,
                 2,
                 "user name is empty"},
        ReadCase{"OutputWithoutReport",
                 {"--output", "r.pdf"},
                 std::nullopt,
                 2,
                 "go with --availability-report only"},
        ReadCase{"AccountWithoutReport",
                 {"--account", "demo"},
                 std::nullopt,
                 2,
                 "go with --availability-report only"}),
    [](const testing::TestParamInfo<ReadCase>& param_info) { return param_info.param.name; });

// An argument's bytes come back from its text exactly, whatever they are; UTF-8 reads as such.
TEST(ArgumentTextTest, GivesBackTheBytesOfAnyArgument) {
    struct Case {
        const char* what;
        std::string bytes;
        // Whether the text must also equal the ordinary UTF-8 decoding. Rows with false have to
        // pass the round trip alone.
        bool utf8;
    };
    // The invalid rows each break UTF-8 differently: ED B2 80 would decode to the lone surrogate
    // U+DC80, C0 AF spells "/" in two bytes instead of one, and E2 82 lacks the last byte of a
    // three-byte character.
    const std::vector<Case> cases = {
        {"plain", "--config", true},
        {"empty", "", true},
        {"UTF-8", "caf\xc3\xa9 \xe7\x9b\x91\xe6\x8e\xa7.conf", true},
        // Beyond U+FFFF, its second half in the range that stands for bytes (U+10080).
        {"UTF-8 beyond the BMP", "\xf0\x90\x82\x80.conf", true},
        {"Latin-1", "caf\xe9.conf", false},
        {"UTF-8 and a stray byte", "caf\xc3\xa9\xe9", false},
        {"a surrogate encoded", "\xed\xb2\x80", false},
        {"overlong", "\xc0\xaf", false},
        {"cut short", "\xe2\x82", false},
        {"every high byte",
         [] {
             std::string all;
             // The counter is an int because an unsigned char could not pass 0xFF: it would wrap
             // to 0 and the loop would not end. It yields 128 bytes.
             for (int byte = 0x80; byte <= 0xFF; ++byte) {
                 all += static_cast<char>(byte);
             }
             return all;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view takes its length from the string, not from a search for a terminator, so the
        // empty row is a view of length 0.
        const QString text = ArgumentText(QByteArrayView(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(ArgumentBytes(text), c.bytes);
        if (c.utf8) {
            // Not asked of the other rows: QString's decoder puts replacement characters where
            // bytes are invalid, which would lose them.
            EXPECT_EQ(text, QString::fromStdString(c.bytes));
        }
    }
}

// The program itself, with no display of any kind to connect to.
QProcessEnvironment WithoutDisplay(const std::filesystem::path& configHome) {
    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    // QT_QPA_PLATFORM has to go as well. A value such as "offscreen" would let Qt start without a
    // display, and the test would then prove nothing about a machine that has none.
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
    // An empty list demands that standard error be empty, whereas an empty standardOutput list
    // checks nothing.
    std::vector<std::string> standardError;
};

void PrintTo(const PrintCase& given, std::ostream* out) {
    *out << given.name;
}

class PrintAndEndTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintAndEndTest, NeedsNoDisplayAndWritesNothing) {
    const PrintCase& given = GetParam();
    test::TempWorkDir work;
    // The configuration folder is named inside the temporary folder but not created here, so a
    // program that wrote settings there would leave an entry behind.
    ZarvoProcess zarvo(work.path(), given.arguments, WithoutDisplay(work.path() / "config"));
    // The exit code and the complete output exist only once the process has ended, so a timeout
    // stops the test here.
    ASSERT_TRUE(zarvo.waitForEnd(10s));
    // Checked apart from the exit code, which means nothing for a process that crashed.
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
    // Covers both the working folder and the configuration folder below it: one new file or folder
    // in either makes the list non-empty.
    EXPECT_EQ(test::FolderEntries(work.path()), std::vector<std::string>{});
}

// In the Version row the std::string in front makes + join texts; two plain character pointers
// could not be added.
INSTANTIATE_TEST_SUITE_P(
    Options, PrintAndEndTest,
    testing::Values(
        PrintCase{"Help",
                  {"--help"},
                  0,
                  {"Usage: ", "--minimized", "--config <FILE>", "--availability-report <PERIOD>",
                   "--output <FILE>", "--account <USER>"},
                  {}},
        PrintCase{"ShortHelp", {"-h"}, 0, {"Usage: ", "--version"}, {}},
        PrintCase{"Version", {"--version"}, 0, {std::string("Zarvo ") + res::kVersion + "\n"}, {}},
        PrintCase{"BadOption", {"--tray"}, 2, {}, {"Unknown option 'tray'", "Usage: "}}),
    [](const testing::TestParamInfo<PrintCase>& param_info) { return param_info.param.name; });

// Without a tray (the offscreen platform has none) a hidden start is a minimized window, as
// 隐藏 leaves it; otherwise the window is shown.
TEST(ShowMainWindowTest, MinimizedStartFollowsTheHideButton) {
    // A precondition of the checks below: where a tray exists, a hidden start need not be a
    // minimized window.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized);
        test::TempWorkDir work;
        // A new dialog for each round, so the window state of the first cannot carry over into the
        // second.
        CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9"});
        dialog.ShowAtStart(minimized);
        QCoreApplication::processEvents();
        // Qt counts a minimized window as visible, so this holds in both rounds and isMinimized()
        // alone tells them apart.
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
    // Only this file holds the demo service's address, so a request reaching the service shows
    // that this file was read.
    ASSERT_TRUE(
        SaveAppSettings(work.path() / "elsewhere.conf", AppSettings{.apiBase = service.baseUrl()}));
    // The account lies in the child's working folder, since nobody is there to type one in.
    ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));

    // The name is relative and so also checks that it is resolved against the child's working
    // folder, where elsewhere.conf was saved.
    ZarvoProcess zarvo(work.path(), {QStringLiteral("--config"), QStringLiteral("elsewhere.conf")},
                       test::ZarvoEnvironment(configHome));
    EXPECT_TRUE(
        test::WaitUntil([&] { return service.requestCountFor("/site/task/list.xml") > 0; }, 20s))
        << zarvo.standardError();
    EXPECT_TRUE(zarvo.isRunning());
}

// A start whose --config names a file that is not UTF-8 (Latin-1 "café") reads that very file.
// The shell hands the name's bytes over as they are; a QProcess argument is text.
TEST(ConfigOptionTest, StartReadsANamedFileWhoseNameIsNotUtf8) {
    test::TempWorkDir work;
    demo::DemoService service(demo::DefaultDemoConfig());
    ASSERT_TRUE(service.start());
    const std::filesystem::path configHome = work.path() / "config";
    ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = "http://127.0.0.1:9"}));
    ASSERT_TRUE(
        SaveAppSettings(work.path() / "caf\xe9.conf", AppSettings{.apiBase = service.baseUrl()}));
    ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));

    // After "-c" and the script, sh takes the next argument as $0, which is the program's path
    // here. The exec replaces the shell, so the process watched below is Zarvo itself and not a
    // shell waiting for it. printf turns the octal \351 into the single byte E9 (3*64 + 5*8 + 1 =
    // 233), matching the file saved above.
    ZarvoProcess zarvo(
        work.path(),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --config \"$(printf 'caf\\351.conf')\""),
         QStringLiteral(ZARVO_BINARY)},
        test::ZarvoEnvironment(configHome),
        test::ZarvoLaunch{.program = QStringLiteral("/bin/sh")});
    EXPECT_TRUE(
        test::WaitUntil([&] { return service.requestCountFor("/site/task/list.xml") > 0; }, 20s))
        << zarvo.standardError();
    EXPECT_TRUE(zarvo.isRunning());
}

// The settings dialog saves into the file the settings came from, whatever its name's bytes.
TEST(ConfigOptionTest, SettingsDialogSavesIntoTheNamedFile) {
    for (const char* name : {"elsewhere.conf", "caf\xe9.conf"}) {
        SCOPED_TRACE(name);
        test::TempWorkDir work;
        // Puts the default settings file inside the temporary folder, so a save to the wrong place
        // shows up below and the user's own file stays out of the test.
        const test::ScopedEnv configHome("XDG_CONFIG_HOME", (work.path() / "config").string());
        CZarvoDlg dialog(AppSettings{.apiBase = "http://127.0.0.1:9", .taskListMinutes = 7});
        dialog.setSettingsFile(work.path() / name);
        // Queued before OnSettings() because that call does not return until the dialog closes.
        // The timer fires inside the dialog's own event loop, when the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [] {
            if (QWidget* settings = QApplication::activeModalWidget()) {
                // Called by name, since accept is not a member of QWidget; the meta-object finds
                // the slot of the real class.
                QMetaObject::invokeMethod(settings, "accept");
            }
        });
        dialog.OnSettings();
        // The named file must be the sole entry, so a save that also created the configuration
        // folder would fail here.
        EXPECT_EQ(test::FolderEntries(work.path()), std::vector<std::string>{name});
        EXPECT_EQ(LoadAppSettings(work.path() / name, nullptr).taskListMinutes, 7);
        EXPECT_FALSE(std::filesystem::exists(DefaultAppSettingsFile()));
    }
}

}  // namespace
}  // namespace zarvo
