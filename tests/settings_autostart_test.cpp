// The start-at-logon entry: where it goes, how the program path is quoted in it, and replacing
// an earlier one.
#include "settings/autostart.h"

#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

using test::ReadFile;
using test::WriteFile;

// Sets or clears XDG_CONFIG_DIRS for one test and puts the old value back afterwards, so that
// no test can reach the real /etc/xdg and none leaks its folder into the next.
// Points XDG_CONFIG_DIRS somewhere for the length of a scope.
class ScopedConfigDirs : public test::ScopedEnv {
public:
    explicit ScopedConfigDirs(const std::optional<std::string>& value)
        : ScopedEnv("XDG_CONFIG_DIRS", value) {}
};

// Reads an Exec value back the way a desktop environment does, independently of the library:
// first the escapes of a string value, then the quoting of one argument, then "%%". Returns
// nothing when the value is not exactly one correctly quoted argument without field codes.
std::optional<std::string> DecodeExecArgument(std::string_view value) {
    std::string unescaped;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] != '\\') {
            unescaped += value[k];
            continue;
        }
        if (++k == value.size()) {
            return std::nullopt;
        }
        switch (value[k]) {
            case 's':
                unescaped += ' ';
                break;
            case 'n':
                unescaped += '\n';
                break;
            case 't':
                unescaped += '\t';
                break;
            case 'r':
                unescaped += '\r';
                break;
            case '\\':
                unescaped += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return std::nullopt;
    }
    const std::string_view inside = std::string_view(unescaped).substr(1, unescaped.size() - 2);
    const std::string_view reserved = "\"`$\\";
    std::string unquoted;
    for (std::size_t k = 0; k < inside.size(); ++k) {
        if (inside[k] == '\\') {
            if (++k == inside.size() || reserved.find(inside[k]) == std::string_view::npos) {
                return std::nullopt;
            }
        } else if (reserved.find(inside[k]) != std::string_view::npos) {
            return std::nullopt;  // unescaped: the argument would end here or be expanded
        }
        unquoted += inside[k];
    }
    std::string argument;
    for (std::size_t k = 0; k < unquoted.size(); ++k) {
        if (unquoted[k] == '%') {
            if (++k == unquoted.size() || unquoted[k] != '%') {
                return std::nullopt;  // a field code
            }
        }
        argument += unquoted[k];
    }
    return argument;
}

// The values of every "key=" line of `text`.
std::vector<std::string> ValuesOf(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    for (const std::string& line : test::SplitLines(text)) {
        if (line.starts_with(key + "=")) {
            values.push_back(line.substr(key.size() + 1));
        }
    }
    return values;
}

struct FolderCase {
    std::optional<std::string> configDirs;
    std::string folder;
};

void PrintTo(const FolderCase& given, std::ostream* out) {
    *out << (given.configDirs ? testing::PrintToString(*given.configDirs) : "(unset)");
}

class AutostartFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(AutostartFolderTest, IsTheFirstConfigFolderFollowedByAutostart) {
    const ScopedConfigDirs dirs(GetParam().configDirs);
    EXPECT_EQ(SystemAutostartDirectory(), std::filesystem::path(GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(ConfigDirs, AutostartFolderTest,
                         testing::Values(FolderCase{std::nullopt, "/etc/xdg/autostart"},
                                         FolderCase{"", "/etc/xdg/autostart"},
                                         FolderCase{"/opt/xdg", "/opt/xdg/autostart"},
                                         FolderCase{"/opt/xdg:/etc/xdg", "/opt/xdg/autostart"},
                                         FolderCase{"/first:/second:/third", "/first/autostart"},
                                         FolderCase{"/with blank/xdg:/etc/xdg",
                                                    "/with blank/xdg/autostart"},
                                         FolderCase{"/opt/xdg:", "/opt/xdg/autostart"}));

struct ExecCase {
    std::string name;
    std::string program;
    std::string value;  // as it appears after "Exec=" in the file
};

void PrintTo(const ExecCase& given, std::ostream* out) {
    *out << given.name;
}

class DesktopExecValueTest : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecValueTest, QuotesThePathAsOneArgument) {
    EXPECT_EQ(DesktopExecValue(GetParam().program), GetParam().value);
}

TEST_P(DesktopExecValueTest, DecodesBackToThePath) {
    const std::string value = DesktopExecValue(GetParam().program);
    EXPECT_EQ(DecodeExecArgument(value), GetParam().program) << value;
}

TEST_P(DesktopExecValueTest, EntryStartsThatProgram) {
    const std::string entry = AutostartEntry(GetParam().program);
    const std::vector<std::string> lines = test::SplitLines(entry);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    EXPECT_EQ(ValuesOf(entry, "Type"), std::vector<std::string>{"Application"});
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    ASSERT_EQ(exec.size(), 1u) << entry;
    EXPECT_EQ(DecodeExecArgument(exec.front()), GetParam().program) << entry;
    // A path with a line break must not break the entry into extra lines.
    EXPECT_EQ(lines.size(), test::SplitLines(AutostartEntry("/usr/bin/Zarvo")).size()) << entry;
}

// Raw strings hold the file text as it is written, backslash for backslash.
INSTANTIATE_TEST_SUITE_P(
    Paths, DesktopExecValueTest,
    testing::Values(
        ExecCase{"Plain", "/usr/bin/Zarvo", R"("/usr/bin/Zarvo")"},
        ExecCase{"Blanks", "/opt/my apps/Zarvo", R"("/opt/my apps/Zarvo")"},
        ExecCase{"Quote", R"(/opt/say "hi"/Zarvo)", R"("/opt/say \\"hi\\"/Zarvo")"},
        ExecCase{"Dollar", "/opt/$HOME/Zarvo", R"("/opt/\\$HOME/Zarvo")"},
        ExecCase{"Backtick", "/opt/`id`/Zarvo", R"("/opt/\\`id\\`/Zarvo")"},
        ExecCase{"Backslash", R"(/opt/back\slash/Zarvo)", R"("/opt/back\\\\slash/Zarvo")"},
        ExecCase{"TwoBackslashes", R"(/opt/a\\b)", R"("/opt/a\\\\\\\\b")"},
        ExecCase{"Percent", "/opt/100%/Zarvo", R"("/opt/100%%/Zarvo")"},
        ExecCase{"FieldCodeLookalike", "/opt/%f/Zarvo", R"("/opt/%%f/Zarvo")"},
        ExecCase{"Tab", "/opt/a\tb/Zarvo", R"("/opt/a\tb/Zarvo")"},
        ExecCase{"LineBreaks", "/opt/a\nb\rc/Zarvo", R"("/opt/a\nb\rc/Zarvo")"},
        ExecCase{"Semicolon", "/opt/a;b/Zarvo", R"("/opt/a;b/Zarvo")"},
        ExecCase{"Chinese", "/opt/网站监视器/Zarvo", R"("/opt/网站监视器/Zarvo")"},
        ExecCase{"Everything", "/opt/\"$`\\% \t/Zarvo", R"("/opt/\\"\\$\\`\\\\%% \t/Zarvo")"}),
    [](const testing::TestParamInfo<ExecCase>& info) { return info.param.name; });

// Registration into an autostart folder under the test's own working directory.
class RegisterAutostartTest : public testing::Test {
protected:
    RegisterAutostartTest() : dirs_(std::nullopt) {
        dirs_.set((workDir_.path() / "xdg").string() + ":/etc/xdg");
    }

    std::filesystem::path Folder() const { return workDir_.path() / "xdg" / "autostart"; }
    std::filesystem::path Entry() const { return Folder() / "ZVShortCut.desktop"; }

    test::TempWorkDir workDir_;
    ScopedConfigDirs dirs_;
};

TEST_F(RegisterAutostartTest, CreatesTheFolderAndWritesTheEntry) {
    ASSERT_FALSE(std::filesystem::exists(Folder()));
    ASSERT_TRUE(RegisterAutostart("/opt/my apps/Zarvo"));
    EXPECT_EQ(test::FolderEntries(Folder()), std::vector<std::string>{"ZVShortCut.desktop"});
    const std::string entry = ReadFile(Entry());
    EXPECT_EQ(entry, AutostartEntry("/opt/my apps/Zarvo"));
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    ASSERT_EQ(exec.size(), 1u);
    EXPECT_EQ(DecodeExecArgument(exec.front()), "/opt/my apps/Zarvo");
}

TEST_F(RegisterAutostartTest, CreatesMissingParentFoldersToo) {
    const std::filesystem::path deep = workDir_.path() / "a" / "b c" / "xdg";
    dirs_.set(deep.string());
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo"));
    EXPECT_EQ(ReadFile(deep / "autostart" / "ZVShortCut.desktop"),
              AutostartEntry("/usr/bin/Zarvo"));
}

TEST_F(RegisterAutostartTest, EntryIsReadableByEveryUser) {
    // The folder is system-wide: the entry is read by every user's session, not only root's.
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo"));
    struct stat info {};
    ASSERT_EQ(::stat(Entry().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(RegisterAutostartTest, SecondRegistrationReplacesTheFirst) {
    std::filesystem::create_directories(Folder());
    WriteFile(Folder() / "other.desktop", "[Desktop Entry]\nExec=other\n");
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo"));
    ASSERT_TRUE(RegisterAutostart(R"(/opt/new "place"/Zarvo)"));
    EXPECT_EQ(test::FolderEntries(Folder()),
              (std::vector<std::string>{"ZVShortCut.desktop", "other.desktop"}));
    const std::string entry = ReadFile(Entry());
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    ASSERT_EQ(exec.size(), 1u) << entry;
    EXPECT_EQ(DecodeExecArgument(exec.front()), R"(/opt/new "place"/Zarvo)");
    EXPECT_EQ(ReadFile(Folder() / "other.desktop"), "[Desktop Entry]\nExec=other\n");
}

TEST_F(RegisterAutostartTest, FailsWhenTheFolderCannotBeCreated) {
    // A file where a folder should be blocks creating it, even for root.
    WriteFile(workDir_.path() / "blocker", "not a folder");
    dirs_.set((workDir_.path() / "blocker").string());
    EXPECT_FALSE(RegisterAutostart("/usr/bin/Zarvo"));
    EXPECT_EQ(ReadFile(workDir_.path() / "blocker"), "not a folder");
}

TEST_F(RegisterAutostartTest, FailsWhenTheAutostartFolderIsAFile) {
    std::filesystem::create_directories(Folder().parent_path());
    WriteFile(Folder(), "not a folder");
    EXPECT_FALSE(RegisterAutostart("/usr/bin/Zarvo"));
    EXPECT_EQ(ReadFile(Folder()), "not a folder");
    EXPECT_EQ(test::FolderEntries(Folder().parent_path()), std::vector<std::string>{"autostart"});
}

}  // namespace
}  // namespace zarvo
