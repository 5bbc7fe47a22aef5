// The remembered account in user.ini: reading files written by hand or by older versions,
// writing them privately and atomically, and keeping what else the file holds.
#include "settings/credential_store.h"

#include "settings/scrambler.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::ReadFile;
using test::WriteFile;

std::vector<std::string> NonEmptyLines(const std::string& text) {
    std::vector<std::string> lines = test::SplitLines(text);
    // Dropping empty lines keeps the callers from depending on where blank lines separate
    // sections. A line that holds only blanks is not empty and stays.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    return lines;
}

// A prefix is compared, not a whole line: "Flag=1" would also count a line "Flag=12". Case matters
// and sections are ignored, so one count covers the whole file. Callers put the "=" into the
// prefix when they mean a key.
std::size_t CountLinesStartingWith(const std::string& text, const std::string& prefix) {
    const std::vector<std::string> lines = test::SplitLines(text);
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(prefix); }));
}

unsigned Permissions(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // No test expects mode 0, so a missing file fails the comparison in the caller instead of
        // passing unnoticed.
        return 0;
    }
    return info.st_mode & 0777;
}

// Each test runs in a fresh working directory.
class CredentialStoreTest : public testing::Test {
protected:
    const std::filesystem::path m_file = kCredentialFile;

private:
    test::TempWorkDir m_workDir;
};

TEST_F(CredentialStoreTest, MissingFileGivesAnEmptyAccount) {
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, "");
    EXPECT_EQ(account.password, "");
    EXPECT_EQ(account.flag, 0);
    EXPECT_EQ(LoadStoredUserName(m_file), "");
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "reading must not create the file";
}

TEST_F(CredentialStoreTest, FolderOrFifoInPlaceOfTheFileGivesAnEmptyAccount) {
    // Neither is read: a folder has no size to read, and opening a FIFO would block the start.
    const std::filesystem::path folder = "folder.ini";
    const std::filesystem::path fifo = "fifo.ini";
    std::filesystem::create_directory(folder);
    // A FIFO without a writer blocks whoever opens it for reading in the usual way. If loading
    // stopped checking the file type, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {folder, fifo}) {
        SCOPED_TRACE(path.string());
        const StoredAccount account = LoadAccount(path);
        EXPECT_EQ(account.userName, "");
        EXPECT_EQ(account.password, "");
        EXPECT_EQ(account.flag, 0);
    }
}

TEST_F(CredentialStoreTest, SaveWritesTheThreeKeysInOrderWithoutBlanksAroundEquals) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
    const std::vector<std::string> expected = {
        "[UserInfo]",
        "UserName=alice",
        "UserPass=" + EncryptString("secret", kDefaultScrambleKey),
        "Flag=1",
    };
    EXPECT_EQ(NonEmptyLines(ReadFile(m_file)), expected);
}

TEST_F(CredentialStoreTest, SaveAndLoadUseTheKeyTheyAreGiven) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret", 0x1234));
    EXPECT_EQ(
        CountLinesStartingWith(ReadFile(m_file), "UserPass=" + EncryptString("secret", 0x1234)),
        1u);
    EXPECT_EQ(LoadAccount(m_file, 0x1234).password, "secret");
    EXPECT_NE(LoadAccount(m_file).password, "secret");
}

// Files as a user or an older version may have left them.
struct HandWritten {
    std::string name;
    std::string content;
    std::string userName;
    std::string password;
    // The expected number, not the text in the file: a missing, empty or non-numeric Flag gives 0,
    // and "12abc" gives 12.
    int flag;
};

void PrintTo(const HandWritten& file, std::ostream* out) {
    *out << file.name;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in testing::Test a second time.
class CredentialFileTest : public CredentialStoreTest,
                           public testing::WithParamInterface<HandWritten> {};

TEST_P(CredentialFileTest, LoadsWhatTheFileSays) {
    const HandWritten& given = GetParam();
    WriteFile(m_file, given.content);
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, given.userName);
    EXPECT_EQ(account.password, given.password);
    EXPECT_EQ(account.flag, given.flag);
    EXPECT_EQ(LoadStoredUserName(m_file), given.userName);
}

// Computed with the default key instead of written out, so the table still fits if the scrambling
// changes.
const std::string kBobPass = EncryptString("hunter2", kDefaultScrambleKey);

// Section and key names match in any letter case, and blanks, tabs or a carriage return around a
// value are not part of it. Keys only count inside their section: the UserName and Flag under
// [Window] are ignored, and [UserInfo] is found even when it is not the first section.
INSTANTIATE_TEST_SUITE_P(
    HandWrittenFiles, CredentialFileTest,
    testing::Values(
        HandWritten{"Empty", "", "", "", 0},
        HandWritten{"OtherSectionOnly", "[Window]\nUserName=bob\nFlag=1\n", "", "", 0},
        HandWritten{"NameOnly", "[UserInfo]\nUserName=bob\n", "bob", "", 0},
        HandWritten{"Complete", "[UserInfo]\nUserName=bob\nUserPass=" + kBobPass + "\nFlag=1\n",
                    "bob", "hunter2", 1},
        HandWritten{"PaddedPassword",
                    "[UserInfo]\nUserName = bob\nUserPass =  " + kBobPass + "  \nFlag = 1\n", "bob",
                    "hunter2", 1},
        HandWritten{"TabsAroundPassword", "[UserInfo]\nUserPass=\t" + kBobPass + "\t\n", "",
                    "hunter2", 0},
        HandWritten{"WindowsLineEnds",
                    "[UserInfo]\r\nUserName=bob\r\nUserPass=" + kBobPass + "\r\nFlag=1\r\n", "bob",
                    "hunter2", 1},
        HandWritten{"LowerCaseNames",
                    "[userinfo]\nusername=bob\nuserpass=" + kBobPass + "\nflag=1\n", "bob",
                    "hunter2", 1},
        HandWritten{"UpperCaseNames",
                    "[USERINFO]\nUSERNAME=bob\nUSERPASS=" + kBobPass + "\nFLAG=1\n", "bob",
                    "hunter2", 1},
        HandWritten{"SectionAfterAnother",
                    "[Window]\nLeft=10\n\n[UserInfo]\nUserName=bob\nUserPass=" + kBobPass + "\n",
                    "bob", "hunter2", 0},
        HandWritten{"FlagZero", "[UserInfo]\nUserName=bob\nFlag=0\n", "bob", "", 0},
        HandWritten{"FlagNotANumber", "[UserInfo]\nFlag=abc\n", "", "", 0},
        HandWritten{"FlagWithTrailingText", "[UserInfo]\nFlag=12abc\n", "", "", 12},
        HandWritten{"FlagEmpty", "[UserInfo]\nFlag=\n", "", "", 0},
        HandWritten{"EmptyPassword", "[UserInfo]\nUserName=bob\nUserPass=\nFlag=1\n", "bob", "", 1},
        HandWritten{"ChineseName", "[UserInfo]\nUserName=张伟\n", "张伟", "", 0}),
    [](const testing::TestParamInfo<HandWritten>& param_info) { return param_info.param.name; });

TEST_F(CredentialStoreTest, LongValuesInAHandWrittenFileAreReadWhole) {
    // Older readers cut values at 127 bytes; the lengths straddle that limit.
    for (const std::size_t length : {126u, 127u, 128u, 200u, 300u, 5000u}) {
        std::string name;
        std::string password;
        for (std::size_t k = 0; k < length; ++k) {
            name += static_cast<char>('a' + k % 26);
            password += static_cast<char>('0' + k % 10);
        }
        WriteFile(m_file, "[UserInfo]\nUserName=" + name + "\nUserPass=" +
                              EncryptString(password, kDefaultScrambleKey) + "\nFlag=1\n");
        const StoredAccount account = LoadAccount(m_file);
        EXPECT_EQ(account.userName, name) << length;
        EXPECT_EQ(account.password, password) << length;
        EXPECT_EQ(LoadStoredUserName(m_file), name) << length;
    }
}

struct Account {
    std::string userName;
    std::string password;
};

// The password appears only by its length, so "Zebra" and five times 'Z', both with the name bob,
// print the same text. Only the index in the test name tells them apart.
void PrintTo(const Account& account, std::ostream* out) {
    *out << account.userName.size() << "-byte name " << testing::PrintToString(account.userName)
         << ", " << account.password.size() << "-byte password";
}

class CredentialRoundTripTest : public CredentialStoreTest,
                                public testing::WithParamInterface<Account> {};

TEST_P(CredentialRoundTripTest, SavedAccountReadsBackExactly) {
    const Account& given = GetParam();
    ASSERT_TRUE(SaveAccount(m_file, given.userName, given.password));
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, given.userName);
    EXPECT_EQ(account.password, given.password);
    EXPECT_EQ(account.flag, 1);
    EXPECT_EQ(LoadStoredUserName(m_file), given.userName);
}

// Names are stored as they are, so they probe the file format: "a=b" must split at the first "="
// only, "x;y#z" must not lose its end as a comment, and "[Other]" must not open a section.
// Passwords are scrambled first, which is why blanks at the ends and even line breaks survive in
// them, while a name with a line break is refused.
INSTANTIATE_TEST_SUITE_P(
    Accounts, CredentialRoundTripTest,
    testing::Values(Account{"alice", "secret"}, Account{"张伟", "密码123"},
                    Account{"网站监视器用户", "p"}, Account{"bob", ""},
                    Account{"bob", " blanks around "}, Account{"bob", "\t\r\n"},
                    Account{"a=b", "c=d"}, Account{"x;y#z", "[UserInfo]"},
                    Account{"[Other]", ";comment"}, Account{"bob", std::string(64, 'p')},
                    Account{"bob", std::string(200, 'q')}, Account{std::string(300, 'n'), "pw"},
                    // Under the default key 'Z' scrambles to a zero byte, stored as "AA".
                    Account{"bob", "Zebra"}, Account{"bob", std::string(5, 'Z')}));

TEST_F(CredentialStoreTest, ZeroByteInTheScrambledPasswordIsKept) {
    ASSERT_TRUE(SaveAccount(m_file, "bob", "Zebra"));
    const std::string stored = EncryptString("Zebra", kDefaultScrambleKey);
    ASSERT_TRUE(stored.starts_with("AA"));
    EXPECT_EQ(CountLinesStartingWith(ReadFile(m_file), "UserPass=" + stored), 1u);
    EXPECT_EQ(LoadAccount(m_file).password, "Zebra");
}

TEST_F(CredentialStoreTest, EmptyPasswordIsWrittenAsAnEmptyValue) {
    ASSERT_TRUE(SaveAccount(m_file, "bob", ""));
    const std::vector<std::string> lines = test::SplitLines(ReadFile(m_file));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "UserPass="), lines.end());
    EXPECT_EQ(LoadAccount(m_file).password, "");
}

TEST_F(CredentialStoreTest, NewFileIsPrivateToItsOwner) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
    EXPECT_EQ(Permissions(m_file), 0600u);
}

TEST_F(CredentialStoreTest, ReadableFileIsRewrittenAsPrivate) {
    for (const unsigned mode : {0644u, 0666u, 0777u}) {
        WriteFile(m_file, "[UserInfo]\nUserName=old\n");
        ASSERT_EQ(::chmod(m_file.c_str(), mode), 0);
        ASSERT_EQ(Permissions(m_file), mode);
        ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
        EXPECT_EQ(Permissions(m_file), 0600u) << std::oct << mode;
        EXPECT_EQ(LoadStoredUserName(m_file), "alice");
    }
}

TEST_F(CredentialStoreTest, KeepsWhatElseTheFileHolds) {
    WriteFile(m_file,
              "[Window]\nLeft=10\nTop=20\n\n[UserInfo]\nUserName=old\nRemember=yes\nFlag=0\n"
              "\n[Proxy]\nHost=proxy.example\n");
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
    const std::string text = ReadFile(m_file);
    for (const std::string line : {"[Window]", "Left=10", "Top=20", "Remember=yes", "[Proxy]",
                                   "Host=proxy.example", "UserName=alice", "Flag=1"}) {
        EXPECT_EQ(CountLinesStartingWith(text, line), 1u) << line << " in\n" << text;
    }
    EXPECT_EQ(CountLinesStartingWith(text, "UserName="), 1u) << text;
    EXPECT_EQ(CountLinesStartingWith(text, "Flag="), 1u) << text;
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, "alice");
    EXPECT_EQ(account.password, "secret");
    EXPECT_EQ(account.flag, 1);
}

TEST_F(CredentialStoreTest, SavingOverAHandWrittenLowerCaseFileKeepsOneOfEachKey) {
    WriteFile(m_file, "[userinfo]\nusername=old\nuserpass=XXYY\nflag=0\n");
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
    const std::string text = ReadFile(m_file);
    for (const std::string key : {"username=", "userpass=", "flag=", "[userinfo]"}) {
        std::size_t count = 0;
        for (std::string line : test::SplitLines(text)) {
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            count += line.starts_with(key) ? 1 : 0;
        }
        EXPECT_EQ(count, 1u) << key << " in\n" << text;
    }
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, "alice");
    EXPECT_EQ(account.password, "secret");
    EXPECT_EQ(account.flag, 1);
}

TEST_F(CredentialStoreTest, SecondSaveReplacesTheValues) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "a much longer first password"));
    ASSERT_TRUE(SaveAccount(m_file, "bob", "short"));
    const std::string text = ReadFile(m_file);
    EXPECT_EQ(CountLinesStartingWith(text, "UserName="), 1u) << text;
    EXPECT_EQ(CountLinesStartingWith(text, "UserPass="), 1u) << text;
    EXPECT_EQ(CountLinesStartingWith(text, "Flag="), 1u) << text;
    EXPECT_EQ(CountLinesStartingWith(text, "[UserInfo]"), 1u) << text;
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, "bob");
    EXPECT_EQ(account.password, "short");
}

TEST_F(CredentialStoreTest, UserNameWithALineBreakIsNotStoredAndCannotForgeKeys) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "pw"));
    const std::string before = ReadFile(m_file);
    for (const std::string name : {"eve\nFlag=0", "eve\r\n[Other]", "\n"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SaveAccount(m_file, name, "pw"));
        EXPECT_EQ(ReadFile(m_file), before);
    }
}

TEST_F(CredentialStoreTest, SuccessfulSavesLeaveNoTemporaryFilesBehind) {
    ASSERT_TRUE(SaveAccount(m_file, "alice", "one"));
    ASSERT_TRUE(SaveAccount(m_file, "alice", "two"));
    ASSERT_TRUE(SaveAccount(std::filesystem::current_path() / m_file, "alice", "three"));
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{kCredentialFile});
}

TEST_F(CredentialStoreTest, NameOnlySaveTakesTheStoredPasswordOutAndKeepsTheRest) {
    WriteFile(m_file, "[Window]\nLeft=10\n[UserInfo]\nUserName=old\nuserpass=XXYY\nFlag=0\n");
    ASSERT_TRUE(SaveAccountName(m_file, "alice"));
    const std::string text = ReadFile(m_file);
    EXPECT_EQ(NonEmptyLines(text), (std::vector<std::string>{"[Window]", "Left=10", "[UserInfo]",
                                                             "UserName=alice", "Flag=1"}));
    EXPECT_EQ(Permissions(m_file), 0600u);
    const StoredAccount account = LoadAccount(m_file);
    EXPECT_EQ(account.userName, "alice");
    EXPECT_EQ(account.password, "");
    EXPECT_EQ(account.flag, 1);
    // A later save with the password in the file brings the key back.
    ASSERT_TRUE(SaveAccount(m_file, "alice", "secret"));
    EXPECT_EQ(LoadAccount(m_file).password, "secret");
    EXPECT_FALSE(SaveAccountName(m_file, "eve\nUserPass=AA"));
    EXPECT_EQ(LoadAccount(m_file).password, "secret");
}

TEST_F(CredentialStoreTest, SaveIntoAMissingFolderFails) {
    const std::filesystem::path inMissing = std::filesystem::path("missing") / kCredentialFile;
    EXPECT_FALSE(SaveAccount(inMissing, "alice", "secret"));
    // Saving does not create parent folders; a caller that wants a new folder has to make it
    // first.
    EXPECT_FALSE(std::filesystem::exists("missing"));
    EXPECT_TRUE(test::FolderEntries(".").empty());
}

TEST_F(CredentialStoreTest, FailedSaveLeavesThePreviousFileAsItWas) {
    // The temporary file is named after the file with a prefix before and a random suffix after;
    // with a 250-byte name that no longer fits in a file name, so creating it fails even for
    // root, while the file itself exists.
    const std::filesystem::path longName = std::string(250, 'u');
    const std::string before =
        "[UserInfo]\nUserName=alice\nUserPass=" + EncryptString("secret", kDefaultScrambleKey) +
        "\nFlag=1\n";
    WriteFile(longName, before);
    // A mode other than the 0600 that a save gives, so a replaced file would be noticed by its
    // permissions even if its text were the same.
    ASSERT_EQ(::chmod(longName.c_str(), 0644), 0);

    EXPECT_FALSE(SaveAccount(longName, "bob", "other"));
    EXPECT_EQ(ReadFile(longName), before);
    EXPECT_EQ(Permissions(longName), 0644u);
    EXPECT_EQ(LoadAccount(longName).userName, "alice");
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{longName.string()});
}

TEST_F(CredentialStoreTest, FailedRenameOverAFolderLeavesNoTemporaryFile) {
    // A folder where the file should be: the temporary file is written but cannot replace it.
    std::filesystem::create_directory(m_file);
    WriteFile(m_file / "inside", "kept");
    EXPECT_FALSE(SaveAccount(m_file, "alice", "secret"));
    EXPECT_TRUE(std::filesystem::is_directory(m_file));
    EXPECT_EQ(ReadFile(m_file / "inside"), "kept");
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{kCredentialFile});
}

struct ProfileInt {
    std::string text;
    int value;
};

void PrintTo(const ProfileInt& given, std::ostream* out) {
    *out << testing::PrintToString(given.text);
}

class ParseProfileIntTest : public testing::TestWithParam<ProfileInt> {};

// The same rules as for Flag in the file, tested directly on the text without a file around it.
TEST_P(ParseProfileIntTest, ReadsTheLeadingNumber) {
    EXPECT_EQ(ParseProfileInt(GetParam().text), GetParam().value);
}

// Blanks before the number are skipped, one sign is taken, and reading stops at the first
// character that is no digit. So "1 2" gives 1, "-" gives 0 for want of digits, and "0x10" gives 0
// because it stops at the x. A leading zero does not mean octal: "007" is plain 7.
INSTANTIATE_TEST_SUITE_P(Values, ParseProfileIntTest,
                         testing::Values(ProfileInt{"", 0}, ProfileInt{"0", 0}, ProfileInt{"1", 1},
                                         ProfileInt{"abc", 0}, ProfileInt{"12abc", 12},
                                         ProfileInt{" 7 ", 7}, ProfileInt{"-3", -3},
                                         ProfileInt{"+4", 4}, ProfileInt{"-", 0},
                                         ProfileInt{"1 2", 1}, ProfileInt{"0x10", 0},
                                         ProfileInt{"007", 7}, ProfileInt{"2147483647", INT_MAX}));

}  // namespace
}  // namespace zarvo
