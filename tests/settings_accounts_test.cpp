// The further accounts: their sections in zarvo.conf, the names of their folders, and their
// passwords in accounts.ini.
#include "settings/account_folder.h"
#include "settings/account_password_file.h"
#include "settings/app_settings.h"

#include "tests/support/temp_workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {

// Checks that further accounts survive the trip to disk and back, whether as folder names, as
// sections of zarvo.conf or as entries in accounts.ini. An account is identified throughout by its
// user name together with its address, with case significant and trailing slashes ignored. Each
// fixture owns a temporary working directory, so the bare relative file names used by the tests
// and helpers resolve there. Settings go out through SaveAppSettings and come back through Load,
// which also captures the diagnostics. The shared-file tests keep two Saver objects with separate,
// deliberately ageing views of one file and compare what the file holds after their saves
// interleave.
void PrintTo(const FurtherAccount& account, std::ostream* out) {
    *out << "{" << testing::PrintToString(account.userName) << " at "
         << testing::PrintToString(account.apiBase) << (account.enabled ? "" : ", disabled") << "}";
}

namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::SplitLines;
using test::WriteFile;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// One reading of a settings file: what was understood, and what was complained about. Tests
// compare both, since a bad entry may be dropped or altered and still has to be reported.
struct Loaded {
    AppSettings settings;
    std::vector<std::string> diagnostics;
};

// Gives the loader a string stream for its complaints and splits the text into lines afterwards,
// so a test can count them. The load has to come before diagnostics.str(), which copies what the
// stream holds at that moment.
Loaded Load(const fs::path& file) {
    std::ostringstream diagnostics;
    AppSettings settings = LoadAppSettings(file, nullptr, diagnostics);
    return {.settings = std::move(settings), .diagnostics = SplitLines(diagnostics.str())};
}

// --- Folder names --------------------------------------------------------------------------

struct FolderCase {
    // Becomes the last part of the GoogleTest test name, so it must be unique in the list and made
    // only of letters and digits.
    std::string label;
    std::string userName;
    std::string apiBase;
};

// Prints the label alone, because the user name may hold a zero byte, invalid UTF-8 or 5000
// characters. GoogleTest finds this overload through the namespace of FolderCase, so the two must
// stay in the same one.
void PrintTo(const FolderCase& given, std::ostream* out) {
    *out << given.label;
}

// Must be defined before kFolderCases, which copies it during initialisation. The second long case
// is 4999 times x and then y: the same length and the same beginning, so only a digest over the
// whole name can tell the two apart.
const std::string kLongName(5000, 'x');

// Hostile user names, and names that must not share a folder.
const std::vector<FolderCase> kFolderCases = {
    {"Plain", "demo2", "http://127.0.0.1:8080"},
    {"OtherAddress", "demo2", "http://monitor.example/api"},
    {"Slashes", "../../etc/passwd", "http://127.0.0.1:8080"},
    {"Backslashes", "a\\b\\..\\c", "http://127.0.0.1:8080"},
    {"Dot", ".", "http://127.0.0.1:8080"},
    {"DotDot", "..", "http://127.0.0.1:8080"},
    {"HiddenName", ".zarvo-staged-list.zv", "http://127.0.0.1:8080"},
    {"Dashes", "--help", "http://127.0.0.1:8080"},
    {"Empty", "", "http://127.0.0.1:8080"},
    {"VeryLong", kLongName, "http://127.0.0.1:8080"},
    {"VeryLongButOne", kLongName.substr(1) + "y", "http://127.0.0.1:8080"},
    {"NotUtf8", std::string("\xff\xfe\x80name\xc3", 9), "http://127.0.0.1:8080"},
    {"ZeroByte", std::string("a\0b", 3), "http://127.0.0.1:8080"},
    {"ControlCharacters", "a\nb\tc\rd", "http://127.0.0.1:8080"},
    {"Chinese", "张三", "http://127.0.0.1:8080"},
    {"UpperCase", "Alice", "http://127.0.0.1:8080"},
    {"LowerCase", "alice", "http://127.0.0.1:8080"},
    // The user name and the address do not run together.
    {"SplitOne", "ab", "c"},
    {"SplitTwo", "a", "bc"},
};

class AccountFolderTest : public testing::TestWithParam<FolderCase> {
protected:
    // Made anew for each parameter, so accounts/ starts out absent and the listing in the test can
    // demand exactly one entry.
    test::TempWorkDir m_workDir;
};

TEST_P(AccountFolderTest, IsOneSafeFolderUnderAccounts) {
    const FolderCase& given = GetParam();
    const std::string name = AccountFolderName(given.userName, given.apiBase);
    // The digest takes 16 hexadecimal digits and the dash before it one more, so 49 leaves at most
    // 32 characters for the readable part, even for the user name of 5000.
    EXPECT_LE(name.size(), 49u);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    // A leading dot would hide the folder from ordinary listings, and a leading dash would let
    // command-line tools take the name for an option. The cases .zarvo-staged-list.zv and --help
    // aim at these two.
    EXPECT_NE(name.front(), '.');
    EXPECT_NE(name.front(), '-');
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // bytes above 0x7f would be where char is signed. The permitted set has no slash, backslash,
    // dot or control character, so the name cannot be split into several path parts.
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    })) << name;
    const fs::path folder = AccountFolder(given.userName, given.apiBase);
    EXPECT_EQ(folder, fs::path("accounts") / name);
    // It is made as one folder right under accounts/, and holds files.
    ASSERT_TRUE(fs::create_directories(folder));
    WriteFile(folder / "list.zv", "<list/>");
    // Reads the directory back rather than trusting the path: a separator left in the name would
    // have made a nested folder or one elsewhere, and the single entry would then not equal name.
    EXPECT_EQ(test::FolderEntries("accounts"), std::vector<std::string>{name});
    EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"list.zv"});
    // The address counts as the settings write it, trailing slashes aside.
    EXPECT_EQ(AccountFolderName(given.userName, given.apiBase + "/"), name);
}

INSTANTIATE_TEST_SUITE_P(HostileNames, AccountFolderTest, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& param_info) {
                             return param_info.param.label;
                         });

// Names are lowered before they are compared, because a file system that ignores case would put
// Alice and alice into one folder. The readable parts then coincide, so the digest has to differ.
// It also has to part "ab" with "c" from "a" with "bc", which would both give "abc" if simply
// joined.
TEST(AccountFolderNames, DifferForEveryAccountEvenWithoutRegardToCase) {
    std::set<std::string> seen;
    for (const FolderCase& given : kFolderCases) {
        std::string name = AccountFolderName(given.userName, given.apiBase);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // insert().second is false when the lowered name was already in the set, meaning an
        // earlier case has the same folder.
        EXPECT_TRUE(seen.insert(name).second) << given.label << " shares " << name;
    }
}

// The same on every run and every machine: a folder written by one run is found by the next.
// (The digits are FNV-1a of "<length of the user name>:<user name>\0<address>".)
TEST(AccountFolderNames, AreFixedByTheNameAndTheAddress) {
    // These literals pin the format on disk. Changing the digest, its input or the cleaning of the
    // name would leave existing account folders unfound, so a failure here calls for moving the
    // folders and not just for new literals.
    EXPECT_EQ(AccountFolderName("demo2", "http://127.0.0.1:8080"), "demo2-dea279a498601318");
    // Neither character is an ASCII letter or digit, so nothing readable remains and the word
    // "account" stands in front of the digest.
    EXPECT_EQ(AccountFolderName("张三", "http://127.0.0.1:8080"), "account-70143e9ef1c3c722");
    // The dot and the blank each turn into an underscore. A user really called a_b_c would get the
    // same readable part and be told apart by the digits alone.
    EXPECT_EQ(AccountFolderName("a.b c", "http://h"), "a_b_c-646cccdaeda33984");
}

// --- Accounts in zarvo.conf ----------------------------------------------------------------

class AccountSettingsTest : public testing::Test {
protected:
    test::TempWorkDir m_workDir;
};

TEST_F(AccountSettingsTest, SavedAccountsReadBackInOrderWithoutAnyPassword) {
    // The three accounts cover an empty address, a disabled account with its own address, and an
    // address that equals the main one but is spelled out. The last must come back as written and
    // not be folded into the empty form.
    const AppSettings saved{
        .apiBase = "http://main.example",
        .passwordStore = PasswordStore::Keyring,
        .accounts = {{.userName = "demo2", .apiBase = ""},
                     {.userName = "ops", .apiBase = "https://other.example/api", .enabled = false},
                     {.userName = "张三", .apiBase = "http://main.example"}}};
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", saved));
    const Loaded loaded = Load("zarvo.conf");
    EXPECT_THAT(loaded.diagnostics, testing::IsEmpty());
    EXPECT_EQ(loaded.settings, saved);
    // The text is checked as well as the round trip, since a writer and a reader that shared the
    // same mistake would still agree with each other. Sections are numbered from 2, so the account
    // at index 0 is [Account 2] and the one at index 2 is [Account 4].
    const std::string text = ReadFile("zarvo.conf");
    const std::vector<std::string> lines = SplitLines(text);
    for (const char* line :
         {"[Account 2]", "UserName=demo2", "ApiBase=", "Enabled=true", "[Account 3]",
          "UserName=ops", "ApiBase=https://other.example/api", "Enabled=false", "[Account 4]"}) {
        EXPECT_THAT(lines, Contains(line)) << text;
    }
    EXPECT_LT(text.find("[Account 2]"), text.find("[Account 3]"));
    EXPECT_LT(text.find("[Account 3]"), text.find("[Account 4]"));
    EXPECT_THAT(text, Not(HasSubstr("UserPass")));
    // The equals sign matters: the setting PasswordStore also begins with "Password" and is
    // allowed in this file.
    EXPECT_THAT(text, Not(HasSubstr("Password=")));
    EXPECT_EQ(fs::status("zarvo.conf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Saving without the earlier settings makes the given list the whole truth: three accounts on file
// and one given leave only section 2. That section is reused for z, so the unknown key Note stays
// in it although the user name changed. [Account] without a number is no further account and must
// not be swept away with 3 and 4.
TEST_F(AccountSettingsTest, FewerAccountsTakeOutTheSectionsBeyondThemAndKeepOtherKeys) {
    WriteFile("zarvo.conf",
              "[Account 2]\nUserName=a\nNote=kept\n[Account 3]\nUserName=b\n"
              "[Account 4]\nUserName=c\n[Account]\nPasswordStore=file\n");
    AppSettings settings = Load("zarvo.conf").settings;
    ASSERT_EQ(settings.accounts.size(), 3u);
    settings.accounts = {{.userName = "z"}};
    ASSERT_TRUE(SaveAppSettings("zarvo.conf", settings));
    const std::vector<std::string> lines = SplitLines(ReadFile("zarvo.conf"));
    EXPECT_THAT(lines, Contains("Note=kept"));
    EXPECT_THAT(lines, Contains("UserName=z"));
    EXPECT_THAT(lines, Contains("[Account]"));
    for (const char* gone : {"[Account 3]", "[Account 4]", "UserName=a", "UserName=b"}) {
        EXPECT_THAT(lines, Not(Contains(gone)));
    }
    EXPECT_THAT(Load("zarvo.conf").settings.accounts, ElementsAre(FurtherAccount{.userName = "z"}));
}

// Written out raw, this one name would become three lines and open a section [Account 3] for the
// user "forged". The save has to be refused as a whole: it returns false and the old file stays
// the same byte for byte.
TEST_F(AccountSettingsTest, AccountWithALineBreakIsNotSavedAndCannotForgeSections) {
    WriteFile("zarvo.conf", "[Service]\nApiBase=http://old.example\n");
    const AppSettings settings{.accounts = {{.userName = "x\n[Account 3]\nUserName=forged"}}};
    EXPECT_FALSE(SaveAppSettings("zarvo.conf", settings));
    EXPECT_EQ(ReadFile("zarvo.conf"), "[Service]\nApiBase=http://old.example\n");
}

struct AccountsCase {
    std::string label;
    std::string file;
    std::vector<FurtherAccount> expected;
    std::size_t reported;  // lines on the diagnostics
};

void PrintTo(const AccountsCase& given, std::ostream* out) {
    *out << given.label;
}

// Sections [Account first] to [Account first + count - 1], of users u<first>, ...
std::string NumberedAccounts(int count, int first = 2) {
    std::string text;
    // The default start of 2 is the lowest number that counts as a further account. A count of
    // 2000 therefore gives sections 2 to 2001, and a count of 997 gives 2 to 998.
    for (int number = first; number < first + count; ++number) {
        text +=
            "[Account " + std::to_string(number) + "]\nUserName=u" + std::to_string(number) + "\n";
    }
    return text;
}

// The accounts of NumberedAccounts(count, first), as read.
std::vector<FurtherAccount> NumberedUsers(int count, int first = 2) {
    std::vector<FurtherAccount> accounts;
    for (int number = first; number < first + count; ++number) {
        // The user name carries the section number, so an account that was skipped or read out of
        // order shows up in the comparison. The address stays empty and the account enabled, as
        // for a section with just a UserName.
        accounts.push_back({.userName = "u" + std::to_string(number)});
    }
    return accounts;
}

// Takes the first list by value, so it can grow and be returned while the caller's list is left
// alone.
std::vector<FurtherAccount> Joined(std::vector<FurtherAccount> first,
                                   const std::vector<FurtherAccount>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

class AccountSectionsTest : public testing::TestWithParam<AccountsCase> {
protected:
    test::TempWorkDir m_workDir;
};

// Runs one file text through the loader and checks the accounts and the number of complaints
// separately, so an entry dropped silently fails as surely as one reported twice.
TEST_P(AccountSectionsTest, ReadsWhatTheFileSays) {
    WriteFile("zarvo.conf", GetParam().file);
    const Loaded loaded = Load("zarvo.conf");
    EXPECT_EQ(loaded.settings.accounts, GetParam().expected);
    EXPECT_EQ(loaded.diagnostics.size(), GetParam().reported)
        << testing::PrintToString(loaded.diagnostics);
    for (const std::string& line : loaded.diagnostics) {
        // Each complaint has to name the file and the section at fault. The bracket is left open
        // because the number follows.
        EXPECT_THAT(line, HasSubstr("zarvo.conf: [Account"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sections, AccountSectionsTest,
    testing::Values(
        AccountsCase{"None", "[Account]\nPasswordStore=keyring\n", {}, 0},
        AccountsCase{"InTheOrderOfTheirNumbers",
                     "[Account 10]\nUserName=ten\n[Account 3]\nUserName=three\n"
                     "[account 2]\nusername=two\n",
                     {{.userName = "two"}, {.userName = "three"}, {.userName = "ten"}},
                     0},
        AccountsCase{"BlanksAndSlashesAround",
                     "[Account 2]\nUserName = bob \nApiBase= http://svc.example/api// \n"
                     "Enabled= no\n",
                     {{.userName = "bob", .apiBase = "http://svc.example/api", .enabled = false}},
                     0},
        AccountsCase{"OtherSectionNamesAreNoAccounts",
                     "[Account x]\nUserName=a\n[Account 1]\nUserName=b\n[Accounts 2]\nUserName=c\n"
                     "[Account -2]\nUserName=d\n",
                     {},
                     0},
        AccountsCase{"WithoutUserNameLeftOut",
                     "[Account 2]\nApiBase=http://a.example\n[Account 3]\nUserName=ok\n",
                     {{.userName = "ok"}},
                     1},
        AccountsCase{"BadEnabledMeansEnabled",
                     "[Account 2]\nUserName=a\nEnabled=perhaps\n",
                     {{.userName = "a"}},
                     1},
        // Its password must never go to the main account's address instead.
        AccountsCase{"BadAddressKeptButNotMonitored",
                     "[Account 2]\nUserName=a\nApiBase=ftp://a.example\n",
                     {{.userName = "a", .apiBase = "ftp://a.example", .enabled = false}},
                     1},
        AccountsCase{
            "RepeatedAccountLeftOut",
            "[Account 2]\nUserName=a\nApiBase=http://h/\n[Account 3]\nUserName=a\n"
            "ApiBase=http://h\n[Account 4]\nUserName=A\nApiBase=http://h\n",
            {{.userName = "a", .apiBase = "http://h"}, {.userName = "A", .apiBase = "http://h"}},
            1},
        AccountsCase{"NumberedBeyondTheLastLeftOut",
                     "[Account 999]\nUserName=last\n[Account 1000]\nUserName=a\n"
                     "[Account 1000000]\nUserName=b\n[Account 99999999999]\nUserName=c\n",
                     {{.userName = "last"}},
                     1},
        // Sections 2 to 2001: the first hundred are read, the rest is one line.
        AccountsCase{"TwoThousandAccountsGiveAHundredAndOneLine", NumberedAccounts(2000),
                     NumberedUsers(kMaxFurtherAccounts), 1},
        AccountsCase{"AsManyAsTheLimitAllRead", NumberedAccounts(kMaxFurtherAccounts),
                     NumberedUsers(kMaxFurtherAccounts), 0},
        AccountsCase{"OneBeyondTheLimitLeftOut", NumberedAccounts(kMaxFurtherAccounts + 1),
                     NumberedUsers(kMaxFurtherAccounts), 1},
        AccountsCase{"ThousandsBeyondTheLimitLeftOutWithOneLine", NumberedAccounts(997),
                     NumberedUsers(kMaxFurtherAccounts), 1},
        // A repeated account takes no place of one listed after it.
        AccountsCase{"RepeatsDoNotCountTowardsTheLimit",
                     "[Account 2]\nUserName=u2\n[Account 3]\nUserName=u2\n" +
                         NumberedAccounts(kMaxFurtherAccounts - 1, 4),
                     Joined(NumberedUsers(1), NumberedUsers(kMaxFurtherAccounts - 1, 4)), 1}),
    [](const testing::TestParamInfo<AccountsCase>& param_info) { return param_info.param.label; });

// --- Two Zarvo saving their accounts into one zarvo.conf -------------------------------------

// One Zarvo: the settings it read at its start, changed by its user and saved as it goes.
struct Saver {
    // The view this Saver last held, and the base its next change is measured against. It is not
    // read again after a save, so it goes stale once the other Saver writes, which is the
    // situation under test.
    AppSettings inForce;
    // Applies the change to a copy and passes both the copy and the earlier settings on. The
    // difference between the two is this Saver's own change. Whatever else the file holds came
    // from someone else and has to stay.
    bool save(const std::function<void(std::vector<FurtherAccount>&)>& change) {
        AppSettings changed = inForce;
        change(changed.accounts);
        const bool saved = SaveAppSettings("zarvo.conf", changed, inForce);
        inForce = changed;
        return saved;
    }
};

// Leaves the address empty, so accounts made here are told apart by user name alone.
FurtherAccount Named(const std::string& userName, bool enabled = true) {
    return {.userName = userName, .enabled = enabled};
}

auto Without(const std::string& userName) {
    // Captures the name by value because the returned function outlives the parameter. The inner
    // lambda may capture by reference, as it is used up within the call.
    return [userName](std::vector<FurtherAccount>& accounts) {
        std::erase_if(accounts, [&](const FurtherAccount& a) { return a.userName == userName; });
    };
}

auto Enabling(const std::string& userName, bool enabled) {
    // Both values are captured by copy, since the function is called after Enabling has returned.
    // A name that is not in the list changes nothing.
    return [userName, enabled](std::vector<FurtherAccount>& accounts) {
        for (FurtherAccount& account : accounts) {
            if (account.userName == userName) {
                account.enabled = enabled;
            }
        }
    };
}

class SharedAccountsTest : public testing::Test {
protected:
    // The body runs after the members are constructed, so the file is written into the temporary
    // directory. Both Savers start from the same view: x, y, w.
    SharedAccountsTest() {
        WriteFile("zarvo.conf",
                  "[Account 2]\nUserName=x\nNote=by hand\n[Account 3]\nUserName=y\n"
                  "[Account 4]\nUserName=w\n");
        a.inForce = b.inForce = Load("zarvo.conf").settings;
    }
    // Reads the file afresh each time, so the tests judge what is on disk and not what either
    // Saver believes.
    std::vector<FurtherAccount> accounts() { return Load("zarvo.conf").settings.accounts; }

    test::TempWorkDir m_workDir;
    Saver a;
    Saver b;
};

// A adds z, then B disables y: z stays.
TEST_F(SharedAccountsTest, AnAccountAddedByOneStaysWhenTheOtherEditsAnother) {
    ASSERT_TRUE(a.save([](auto& accounts) { accounts.push_back(Named("z")); }));
    // B's earlier and new lists both lack z, so its absence is no removal. Taken as the whole
    // truth, B's list of x, y and w would have deleted it.
    ASSERT_TRUE(b.save(Enabling("y", false)));
    EXPECT_THAT(accounts(), ElementsAre(Named("x"), Named("y", false), Named("w"), Named("z")));
    EXPECT_THAT(SplitLines(ReadFile("zarvo.conf")), Contains("Note=by hand"));
}

// A deletes x (its password and folder go with it), then B enables y again: x stays gone.
TEST_F(SharedAccountsTest, AnAccountRemovedByOneIsNotBroughtBackByTheOther) {
    ASSERT_TRUE(b.save(Enabling("y", false)));
    ASSERT_TRUE(a.save(Without("x")));
    ASSERT_TRUE(b.save(Enabling("y", true)));
    EXPECT_THAT(accounts(), ElementsAre(Named("y"), Named("w")));
    // B edits x, which A removed meanwhile: it is not brought back either.
    ASSERT_TRUE(b.save(Enabling("x", false)));
    EXPECT_THAT(accounts(), ElementsAre(Named("y"), Named("w")));
    const std::string text = ReadFile("zarvo.conf");
    EXPECT_THAT(text, Not(HasSubstr("UserName=x")));
    EXPECT_THAT(text, Not(HasSubstr("Note=by hand")));  // went with x's section
}

// A hand-edited file that repeats an account: deleting the account takes out its repeats too,
// which would otherwise be read as the account the next time.
TEST_F(SharedAccountsTest, ARemovedAccountTakesItsRepeatsWithIt) {
    WriteFile("zarvo.conf",
              "[Account 2]\nUserName=x\n[Account 3]\nUserName=y\n[Account 4]\nUserName=x\n");
    // Reading drops the second x, so A's view is x and y and knows nothing of section 4. The save
    // has to find the repeat in the file itself.
    a.inForce = Load("zarvo.conf").settings;
    ASSERT_TRUE(a.save(Without("x")));
    EXPECT_THAT(accounts(), ElementsAre(Named("y")));
    EXPECT_THAT(ReadFile("zarvo.conf"), Not(HasSubstr("UserName=x")));
}

TEST_F(SharedAccountsTest, EachChangeKeepsTheOthersChangesAndItsPlace) {
    // Both add the same account: one section.
    ASSERT_TRUE(a.save([](auto& accounts) { accounts.push_back(Named("z")); }));
    // Both mean the same user at the same address, so B's version updates the section A wrote, and
    // z ends up disabled.
    ASSERT_TRUE(b.save([](auto& accounts) { accounts.push_back(Named("z", false)); }));
    EXPECT_THAT(accounts(), ElementsAre(Named("x"), Named("y"), Named("w"), Named("z", false)));
    // A renames y to v, B removes w: v takes y's place, and w goes.
    ASSERT_TRUE(a.save([](auto& accounts) { accounts[1] = Named("v"); }));
    // B's view still has y, and A's view still has z enabled. Neither was changed by its holder,
    // so A's save does not enable z again and B's does not bring y back.
    ASSERT_TRUE(b.save(Without("w")));
    EXPECT_THAT(accounts(), ElementsAre(Named("x"), Named("v"), Named("z", false)));
    // A removes the first account and adds one first: it goes before the account it precedes.
    ASSERT_TRUE(a.save([](auto& accounts) { accounts[0] = Named("u"); }));
    // A's view still lists w, which B removed. As A did not touch w, it stays gone, and u lands
    // before v, its neighbour in A's list.
    EXPECT_THAT(accounts(), ElementsAre(Named("u"), Named("v"), Named("z", false)));
    const std::string text = ReadFile("zarvo.conf");
    // Three accounts must fill sections 2 to 4 without a gap or a leftover, however many were
    // added and removed on the way.
    for (const char* section : {"[Account 2]", "[Account 3]", "[Account 4]"}) {
        EXPECT_THAT(text, HasSubstr(section));
    }
    EXPECT_THAT(text, Not(HasSubstr("[Account 5]")));
}

// Many rounds of both at once, each under the lock: every change of each survives.
TEST_F(SharedAccountsTest, TwoProcessesChangingAccountsAtOnceKeepEachOthersChanges) {
    const auto savesOf = [this](const std::string& prefix) {
        // The child gets a copy of the fixture and reports only through its exit status, since a
        // failed expectation there would not reach the parent. It leaves by _exit, which skips
        // destructors, so it does not take down the temporary directory that the others still use.
        const pid_t child = ::fork();
        if (child == 0) {
            Saver saver{.inForce = a.inForce};
            bool saved = true;
            for (int round = 0; round < 30; ++round) {
                const std::string name = prefix + std::to_string(round);
                // The save stands to the left of &&, so it runs even after an earlier one failed,
                // and one failure keeps the final result false.
                saved =
                    saver.save([&](auto& accounts) { accounts.push_back(Named(name)); }) && saved;
                // Each odd round removes the name added just before: round 1 adds a1 and removes
                // a0. This mixes additions with removals, and the 15 odd names of each prefix
                // remain.
                if (round % 2 == 1) {
                    saved = saver.save(Without(prefix + std::to_string(round - 1))) && saved;
                }
            }
            ::_exit(saved ? 0 : 1);
        }
        return child;
    };
    const pid_t first = savesOf("a");
    // Both children are started before either is waited for; otherwise the second would begin
    // after the first had ended and nothing would compete.
    const pid_t second = savesOf("b");
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. A
        // child killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Compared as a set, because the order in which the two processes get the lock differs from
    // run to run. Expected are x, y and w plus 15 names from each child, 33 in all.
    std::set<std::string> names;
    for (const FurtherAccount& account : accounts()) {
        names.insert(account.userName);
    }
    std::set<std::string> expected{"x", "y", "w"};
    for (int round = 1; round < 30; round += 2) {
        expected.insert("a" + std::to_string(round));
        expected.insert("b" + std::to_string(round));
    }
    EXPECT_EQ(names, expected);
}

// An empty address on an account means the main account's address, looked up at the time of use.
// An address of its own takes precedence.
TEST(EffectiveApiBase, IsTheAccountsOwnOrTheMainOne) {
    const AppSettings settings{.apiBase = "http://main.example"};
    EXPECT_EQ(EffectiveApiBase(settings, {.userName = "a"}), "http://main.example");
    EXPECT_EQ(EffectiveApiBase(settings, {.userName = "a", .apiBase = "http://own.example"}),
              "http://own.example");
}

// --- Passwords in accounts.ini -------------------------------------------------------------

class AccountPasswordFileTest : public testing::Test {
protected:
    test::TempWorkDir m_workDir;
};

TEST_F(AccountPasswordFileTest, EachAccountReadsBackItsOwnPasswordFromAPrivateFile) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", "http://h", "demo456"));
    // The same user at another address has a password of its own. This one contains an equals
    // sign, a semicolon and brackets, which mean something in an ini file and must still come back
    // unchanged.
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "demo2", "http://other", "p=ss; [x]"));
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "Demo2", "http://h", "upper"));
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "demo2", "http://h/"), "demo456");
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "demo2", "http://other"), "p=ss; [x]");
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "Demo2", "http://h"), "upper");
    // An unknown account gives no value at all, which a caller can tell from an empty password.
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "nobody", "http://h"), std::nullopt);
    EXPECT_EQ(fs::status(kAccountPasswordFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = ReadFile(kAccountPasswordFile);
    // The password must not stand in the file as typed, while the user name is kept readable.
    EXPECT_THAT(text, Not(HasSubstr("demo456")));
    EXPECT_THAT(text, HasSubstr("UserName=demo2"));
    // Only the file itself is left: every staged write was renamed.
    EXPECT_EQ(test::FolderEntries(m_workDir.path()),
              std::vector<std::string>{kAccountPasswordFile});
}

// The last argument is the key, and leaving it out selects the default one. Under the wrong key
// the test only demands that the result is not the password: no value and a different text would
// both pass.
TEST_F(AccountPasswordFileTest, ReadsBackOnlyUnderTheKeyItWasWrittenWith) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "a", "http://h", "secret", 0x1234));
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "a", "http://h", 0x1234), "secret");
    EXPECT_NE(LoadAccountPassword(kAccountPasswordFile, "a", "http://h"), "secret");
}

TEST_F(AccountPasswordFileTest, RemovingOneKeepsTheOthersAndTheLastTakesTheFile) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "a", "http://h", "pa"));
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "b", "http://h", "pb"));
    EXPECT_TRUE(RemoveAccountPassword(kAccountPasswordFile, "a", "http://h"));
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "a", "http://h"), std::nullopt);
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "b", "http://h"), "pb");
    // Removing what is not there counts as success, both with other accounts in the file and, at
    // the end of the test, with no file at all. Callers may therefore repeat a removal.
    EXPECT_TRUE(RemoveAccountPassword(kAccountPasswordFile, "nobody", "http://h"));
    EXPECT_TRUE(RemoveAccountPassword(kAccountPasswordFile, "b", "http://h"));
    EXPECT_FALSE(fs::exists(kAccountPasswordFile));
    EXPECT_TRUE(RemoveAccountPassword(kAccountPasswordFile, "b", "http://h"));
}

// A section under the right name that holds another account (written by hand) is not its
// password.
TEST_F(AccountPasswordFileTest, SectionOfAnotherAccountIsNotTaken) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "a", "http://h", "pa"));
    std::string text = ReadFile(kAccountPasswordFile);
    // "UserName=a" is 10 characters long, and its replacement has the same length. The section
    // keeps the name made for account a but now states b, so the loader must compare the stated
    // user as well as the section name. If the text were absent, replace would throw and the test
    // would fail.
    text.replace(text.find("UserName=a"), 10, "UserName=b");
    WriteFile(kAccountPasswordFile, text);
    EXPECT_EQ(LoadAccountPassword(kAccountPasswordFile, "a", "http://h"), std::nullopt);
}

TEST_F(AccountPasswordFileTest, LineBreaksAndUnreadableFilesLeaveEverythingAsItWas) {
    ASSERT_TRUE(SaveAccountPassword(kAccountPasswordFile, "a", "http://h", "pa"));
    const std::string before = ReadFile(kAccountPasswordFile);
    // The user name and the address are both written as lines of the file, so a line break in
    // either has to be refused before anything is written.
    EXPECT_FALSE(SaveAccountPassword(kAccountPasswordFile, "x\n[forged]", "http://h", "p"));
    EXPECT_FALSE(SaveAccountPassword(kAccountPasswordFile, "x", "http://h\r\nPassword=", "p"));
    EXPECT_EQ(ReadFile(kAccountPasswordFile), before);
    // A directory under the file's name can be neither read nor replaced as a file. Saving and
    // removing report failure here, unlike removal from a missing file, which succeeds. Loading
    // gives no value, just as for an unknown account.
    fs::create_directory("folder.ini");
    EXPECT_FALSE(SaveAccountPassword("folder.ini", "a", "http://h", "pa"));
    EXPECT_FALSE(RemoveAccountPassword("folder.ini", "a", "http://h"));
    EXPECT_EQ(LoadAccountPassword("folder.ini", "a", "http://h"), std::nullopt);
    EXPECT_TRUE(fs::is_directory("folder.ini"));
}

}  // namespace
}  // namespace zarvo
