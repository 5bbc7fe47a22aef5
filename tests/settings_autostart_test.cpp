// The start-at-logon entry: where it goes, how the program path and the working directory are
// written in it, replacing an earlier one and removing it.
#include "settings/autostart.h"
#include "tests/support/desktop_entry_decode.h"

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

using test::DecodeExecArgument;
using test::DecodeExecArguments;
using test::DecodeStringValue;
using test::ReadFile;
using test::WriteFile;

// Points XDG_CONFIG_HOME somewhere (or clears it) for the length of a scope, so that no test
// can reach the real ~/.config and none leaks its folder into the next.
class ScopedConfigHome : public test::ScopedEnv {
public:
    // The optional keeps two cases apart: std::nullopt leaves the variable unset, while an empty
    // string sets it to nothing. The folder table below uses both and expects the same default
    // folder.
    explicit ScopedConfigHome(const std::optional<std::string>& value)
        : ScopedEnv("XDG_CONFIG_HOME", value) {}
};

// The values of every "key=" line of `text`.
std::vector<std::string> ValuesOf(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    for (const std::string& line : test::SplitLines(text)) {
        // The "=" belongs to the match, so asking for "Path" cannot pick up a longer key that
        // merely begins that way. Sections are not told apart, and repeated keys all come back,
        // which lets callers assert that there is exactly one.
        if (line.starts_with(key + "=")) {
            // Nothing is trimmed: for "Path" the value starts at offset 5, so a blank right after
            // the "=" stays in the result, as a folder with a leading blank needs.
            values.push_back(line.substr(key.size() + 1));
        }
    }
    return values;
}

struct FolderCase {
    std::optional<std::string> configHome;
    std::string folder;
};

void PrintTo(const FolderCase& given, std::ostream* out) {
    *out << (given.configHome ? testing::PrintToString(*given.configHome) : "(unset)");
}

class AutostartFolderTest : public testing::TestWithParam<FolderCase> {
protected:
    test::ScopedEnv m_home{"HOME", "/home/someone"};
};

TEST_P(AutostartFolderTest, IsTheUsersConfigFolderFollowedByAutostart) {
    // This has to be a named object: a temporary would end with its own statement, and the two
    // calls below would then see the variable as it was before.
    const ScopedConfigHome configHome(GetParam().configHome);
    EXPECT_EQ(UserAutostartDirectory(), std::filesystem::path(GetParam().folder));
    EXPECT_EQ(AutostartEntryFile(),
              std::filesystem::path(GetParam().folder) / "ZVShortCut.desktop");
}

// A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
INSTANTIATE_TEST_SUITE_P(
    ConfigHome, AutostartFolderTest,
    testing::Values(FolderCase{std::nullopt, "/home/someone/.config/autostart"},
                    FolderCase{"", "/home/someone/.config/autostart"},
                    FolderCase{"relative/config", "/home/someone/.config/autostart"},
                    FolderCase{"/opt/config", "/opt/config/autostart"},
                    FolderCase{"/with blank/config", "/with blank/config/autostart"}));

struct ExecCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique there and hold only letters, digits and underscores.
    std::string name;
    std::string program;
    std::string value;  // as it appears after "Exec=" in the file
};

void PrintTo(const ExecCase& given, std::ostream* out) {
    *out << given.name;
}

class DesktopExecValueTest : public testing::TestWithParam<ExecCase> {};

// Pins the exact spelling, where two escapes are stacked. A backslash in the path is doubled by
// the quoting and doubled again as a string value, making four; a double quote gets two
// backslashes in front. A tab or line break only takes the string value's escape, such as \n, and
// a percent sign is doubled instead of getting a backslash.
TEST_P(DesktopExecValueTest, QuotesThePathAsOneArgument) {
    EXPECT_EQ(DesktopExecValue(GetParam().program), GetParam().value);
}

// Checks the same table from the other side: whatever the spelling, a reader that undoes the
// escapes must get the path back as a single argument. A wrong expectation in the table would show
// up here as a disagreement.
TEST_P(DesktopExecValueTest, DecodesBackToThePath) {
    const std::string value = DesktopExecValue(GetParam().program);
    EXPECT_EQ(DecodeExecArgument(value), GetParam().program) << value;
}

TEST_P(DesktopExecValueTest, EntryStartsThatProgram) {
    const std::string entry = AutostartEntry(GetParam().program, "/home/someone");
    const std::vector<std::string> lines = test::SplitLines(entry);
    // Fatal on purpose, as front() on an empty vector is undefined. The size check on the Exec
    // values below guards their front() in the same way.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    EXPECT_EQ(ValuesOf(entry, "Type"), std::vector<std::string>{"Application"});
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    ASSERT_EQ(exec.size(), 1u) << entry;
    // The whole command is decoded, not just the path. A path such as "/opt/my apps/Zarvo" must
    // stay one argument with --minimized as the second; without the quotes it would fall apart at
    // the blank.
    EXPECT_EQ(DecodeExecArguments(exec.front()),
              (std::vector<std::string>{GetParam().program, "--minimized"}))
        << entry;
    // A path with a line break must not break the entry into extra lines.
    EXPECT_EQ(lines.size(),
              test::SplitLines(AutostartEntry("/usr/bin/Zarvo", "/home/someone")).size())
        << entry;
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
    [](const testing::TestParamInfo<ExecCase>& param_info) { return param_info.param.name; });

struct PathCase {
    std::string name;
    std::string folder;
};

void PrintTo(const PathCase& given, std::ostream* out) {
    *out << given.name;
}

class AutostartPathTest : public testing::TestWithParam<PathCase> {};

// Path is a plain string value: no quoting, but its escapes, and a leading blank kept.
TEST_P(AutostartPathTest, EntryStartsInThatFolder) {
    // The program stays fixed and plain, so that a failure here can only come from how the folder
    // is written.
    const std::string entry = AutostartEntry("/usr/bin/Zarvo", GetParam().folder);
    const std::vector<std::string> path = ValuesOf(entry, "Path");
    ASSERT_EQ(path.size(), 1u) << entry;
    EXPECT_EQ(DecodeStringValue(path.front()), GetParam().folder) << entry;
    // The entry must have as many lines as one for a plain folder. With "/home/a\nb\rc\td" an
    // unescaped line break would push the rest of the folder onto a line of its own.
    EXPECT_EQ(test::SplitLines(entry).size(),
              test::SplitLines(AutostartEntry("/usr/bin/Zarvo", "/home/someone")).size())
        << entry;
}

// The Backslash case is a raw string, so it ends in a backslash and the letter n, not in a line
// break. It must come back as those two characters, which fails if the backslash is written
// unescaped and the reader takes the pair for a line break.
INSTANTIATE_TEST_SUITE_P(Folders, AutostartPathTest,
                         testing::Values(PathCase{"Plain", "/home/someone/zarvo"},
                                         PathCase{"Blanks", "/home/someone/my files"},
                                         PathCase{"LeadingBlank", " starts with a blank"},
                                         PathCase{"Quotes", R"(/home/"quoted" and 'single')"},
                                         PathCase{"DollarPercent", "/home/$USER/100%"},
                                         PathCase{"Backslash", R"(/home/back\slash\n)"},
                                         PathCase{"LineBreaksAndTab", "/home/a\nb\rc\td"},
                                         PathCase{"Chinese", "/home/someone/网站监视器"}),
                         [](const testing::TestParamInfo<PathCase>& param_info) {
                             return param_info.param.name;
                         });

// Registration into an autostart folder under the test's own working directory.
class RegisterAutostartTest : public testing::Test {
protected:
    RegisterAutostartTest() : m_configHome(std::nullopt) {
        m_configHome.set((m_workDir.path() / "config").string());
    }

    std::filesystem::path Folder() const { return m_workDir.path() / "config" / "autostart"; }
    std::filesystem::path Entry() const { return Folder() / "ZVShortCut.desktop"; }

    test::TempWorkDir m_workDir;
    ScopedConfigHome m_configHome;
};

TEST_F(RegisterAutostartTest, CreatesTheFolderAndWritesTheEntry) {
    // Without these two checks the test could pass on a folder or an entry that was there
    // beforehand.
    ASSERT_FALSE(std::filesystem::exists(Folder()));
    ASSERT_FALSE(IsAutostartRegistered());
    ASSERT_TRUE(RegisterAutostart("/opt/my apps/Zarvo", "/home/someone/my work"));
    EXPECT_TRUE(IsAutostartRegistered());
    // Exactly one name is expected, so a temporary file left over from writing the entry would
    // fail the test as well.
    EXPECT_EQ(test::FolderEntries(Folder()), std::vector<std::string>{"ZVShortCut.desktop"});
    const std::string entry = ReadFile(Entry());
    EXPECT_EQ(entry, AutostartEntry("/opt/my apps/Zarvo", "/home/someone/my work"));
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    ASSERT_EQ(exec.size(), 1u);
    EXPECT_EQ(DecodeExecArguments(exec.front()),
              (std::vector<std::string>{"/opt/my apps/Zarvo", "--minimized"}));
    EXPECT_EQ(ValuesOf(entry, "Path"), std::vector<std::string>{"/home/someone/my work"});
}

TEST_F(RegisterAutostartTest, DefaultsToTheConfigFolderInTheHomeFolder) {
    m_configHome.set(std::nullopt);
    const test::ScopedEnv home("HOME", (m_workDir.path() / "home").string());
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    EXPECT_EQ(ReadFile(m_workDir.path() / "home" / ".config" / "autostart" / "ZVShortCut.desktop"),
              AutostartEntry("/usr/bin/Zarvo", "/srv/zarvo"));
}

TEST_F(RegisterAutostartTest, CreatesMissingParentFoldersToo) {
    const std::filesystem::path deep = m_workDir.path() / "a" / "b c" / "config";
    m_configHome.set(deep.string());
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    EXPECT_EQ(ReadFile(deep / "autostart" / "ZVShortCut.desktop"),
              AutostartEntry("/usr/bin/Zarvo", "/srv/zarvo"));
}

TEST_F(RegisterAutostartTest, EntryIsReadableAndNotExecutable) {
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    struct stat info {};
    ASSERT_EQ(::stat(Entry().c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode holds as well. 0644 lets everyone read the
    // entry and only the owner write it.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(RegisterAutostartTest, SecondRegistrationReplacesTheFirst) {
    std::filesystem::create_directories(Folder());
    // A second program's entry in the same folder, to show that replacing ours leaves its
    // neighbours alone.
    WriteFile(Folder() / "other.desktop", "[Desktop Entry]\nExec=other\n");
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo", "/srv/first"));
    ASSERT_TRUE(RegisterAutostart(R"(/opt/new "place"/Zarvo)", "/srv/second"));
    // The lists are compared in order, and the capital Z comes before the small o. An entry under
    // a second name, or a leftover temporary file, would make the list longer.
    EXPECT_EQ(test::FolderEntries(Folder()),
              (std::vector<std::string>{"ZVShortCut.desktop", "other.desktop"}));
    const std::string entry = ReadFile(Entry());
    const std::vector<std::string> exec = ValuesOf(entry, "Exec");
    // Text appended to the first entry instead of replacing it would leave two Exec lines here.
    ASSERT_EQ(exec.size(), 1u) << entry;
    EXPECT_EQ(DecodeExecArguments(exec.front()),
              (std::vector<std::string>{R"(/opt/new "place"/Zarvo)", "--minimized"}));
    EXPECT_EQ(ValuesOf(entry, "Path"), std::vector<std::string>{"/srv/second"});
    EXPECT_EQ(ReadFile(Folder() / "other.desktop"), "[Desktop Entry]\nExec=other\n");
}

TEST_F(RegisterAutostartTest, UnregisterRemovesOnlyTheEntry) {
    std::filesystem::create_directories(Folder());
    WriteFile(Folder() / "other.desktop", "[Desktop Entry]\nExec=other\n");
    ASSERT_TRUE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    EXPECT_TRUE(UnregisterAutostart());
    EXPECT_FALSE(IsAutostartRegistered());
    EXPECT_EQ(test::FolderEntries(Folder()), std::vector<std::string>{"other.desktop"});
    // The entry is already gone at this point. Removing is judged by its outcome, so callers may
    // repeat it without checking IsAutostartRegistered() first.
    EXPECT_TRUE(UnregisterAutostart()) << "nothing left to remove is no failure";
}

TEST_F(RegisterAutostartTest, UnregisterFailsWhereTheEntryCannotBeRemoved) {
    // A non-empty folder in the entry's place cannot be removed as a file.
    std::filesystem::create_directories(Entry() / "inside");
    // Tells a real failure from the harmless case of a missing entry, which returns true.
    EXPECT_FALSE(UnregisterAutostart());
    EXPECT_TRUE(std::filesystem::is_directory(Entry() / "inside"));
}

TEST_F(RegisterAutostartTest, FailsWhenTheFolderCannotBeCreated) {
    // A file where a folder should be blocks creating it, even for root.
    WriteFile(m_workDir.path() / "blocker", "not a folder");
    m_configHome.set((m_workDir.path() / "blocker").string());
    EXPECT_FALSE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    EXPECT_EQ(ReadFile(m_workDir.path() / "blocker"), "not a folder");
}

TEST_F(RegisterAutostartTest, FailsWhenTheAutostartFolderIsAFile) {
    std::filesystem::create_directories(Folder().parent_path());
    WriteFile(Folder(), "not a folder");
    EXPECT_FALSE(RegisterAutostart("/usr/bin/Zarvo", "/srv/zarvo"));
    EXPECT_EQ(ReadFile(Folder()), "not a folder");
    // The parent folder is writable, so this also shows that the failed attempt left nothing
    // beside the blocking file.
    EXPECT_EQ(test::FolderEntries(Folder().parent_path()), std::vector<std::string>{"autostart"});
}

}  // namespace
}  // namespace zarvo
