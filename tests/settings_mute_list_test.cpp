// The muted tasks: how long a mute lasts, and the file that keeps them across restarts.
#include "settings/mute_list.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Clock = MuteList::Clock;

// 2026-12-16 10:35:00 UTC.
const Clock::time_point kStart = Clock::from_time_t(1'797'417'300);

// A clock the test moves by hand.
struct FakeClock {
    // Each test starts at kStart and moves this field by assignment, so an expiry can be checked
    // to the second without waiting.
    Clock::time_point now = kStart;
    // The returned function reads `now` through `this`, so a later change to the field is seen by
    // a list already built. The FakeClock must outlive that list and stay where it is.
    MuteList::Now reader() {
        return [this] { return now; };
    }
};

mode_t ModeOf(const std::filesystem::path& file) {
    // Zeroed so that a failed stat gives mode 0, which matches neither of the modes the tests
    // expect.
    struct stat info {};
    ::stat(file.c_str(), &info);
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return info.st_mode & 07777;
}

TEST(MuteListTest, MuteForAnHourEndsAfterTheHour) {
    FakeClock clock;
    MuteList mutes(clock.reader());
    EXPECT_TRUE(mutes.muteFor("acct", "7", 1h));
    EXPECT_EQ(mutes.muteOf("acct", "7"), MuteList::Mute{.until = kStart + 1h});
    EXPECT_FALSE(mutes.isMuted("acct", "8"));
    EXPECT_FALSE(mutes.isMuted("other", "7"));
    EXPECT_EQ(mutes.nextEnd(), kStart + 1h);
    // One second before the end the mute still holds; at exactly kStart + 1h it is over, so the
    // end itself is not part of the mute.
    clock.now = kStart + 59min + 59s;
    EXPECT_TRUE(mutes.isMuted("acct", "7"));
    clock.now = kStart + 1h;
    EXPECT_FALSE(mutes.isMuted("acct", "7"));
    // Nothing was unmuted here: an end that has been reached no longer counts as a next end.
    EXPECT_EQ(mutes.nextEnd(), std::nullopt);
}

TEST(MuteListTest, MuteUntilRecoveryEndsWhenTheTaskPasses) {
    FakeClock clock;
    MuteList mutes(clock.reader());
    EXPECT_TRUE(mutes.muteUntilRecovery("acct", "7"));
    EXPECT_FALSE(mutes.muteUntilRecovery("acct", "7"));  // nothing changed
    EXPECT_TRUE(mutes.muteFor("acct", "8", 1h));
    // Far past the hour given to task 8, to show that time alone does not end a mute until
    // recovery.
    clock.now = kStart + 48h;
    // Has to be an ASSERT, because the next line dereferences the optional that muteOf returns.
    ASSERT_TRUE(mutes.isMuted("acct", "7"));
    EXPECT_TRUE(mutes.muteOf("acct", "7")->untilRecovery());
    // A timed mute does not end when its task passes, and an unmuted task has nothing to end.
    clock.now = kStart;
    // With the clock back at kStart the hour of task 8 is running again, so false here comes from
    // the kind of mute and not from its expiry.
    EXPECT_FALSE(mutes.taskPassed("acct", "8"));
    EXPECT_TRUE(mutes.isMuted("acct", "8"));
    EXPECT_FALSE(mutes.taskPassed("acct", "9"));
    EXPECT_TRUE(mutes.taskPassed("acct", "7"));
    EXPECT_FALSE(mutes.isMuted("acct", "7"));
}

TEST(MuteListTest, UnmuteEndsEitherKind) {
    MuteList mutes;
    mutes.muteFor("acct", "7", 1h);
    mutes.muteUntilRecovery("acct", "8");
    EXPECT_TRUE(mutes.unmute("acct", "7"));
    EXPECT_TRUE(mutes.unmute("acct", "8"));
    // The result tells whether a mute was removed, so the second call for the same task gives
    // false.
    EXPECT_FALSE(mutes.unmute("acct", "8"));
    EXPECT_FALSE(mutes.hasMutes("acct"));
}

TEST(MuteListTest, KeptAcrossARestartInAPrivateFile) {
    TempWorkDir dir;
    // Neither `state` nor `zarvo` exists yet, so save() has to create both directories before it
    // can write.
    const auto file = dir.path() / "state" / "zarvo" / "muted.ini";
    FakeClock clock;
    {
        // This list lives only in the inner block; what the second list knows can come only from
        // the file.
        MuteList mutes = MuteList::Load(file, clock.reader());
        mutes.muteFor("acct", "7", 1h);
        mutes.muteUntilRecovery("acct", "8");
        mutes.muteUntilRecovery("另一个", "9");
        ASSERT_TRUE(mutes.save());
    }
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    const std::string text = ReadFile(file);
    // Ends are written in UTC to the second: 10:35:00 plus one hour gives 11:35:00Z.
    EXPECT_THAT(text, HasSubstr("[acct]\n7=2026-12-16T11:35:00Z\n8=recovery\n"));
    EXPECT_THAT(text, HasSubstr("[另一个]\n9=recovery\n"));

    const MuteList again = MuteList::Load(file, clock.reader());
    // Exact equality works because kStart is a whole second, so the text form loses nothing.
    EXPECT_EQ(again.muteOf("acct", "7"), MuteList::Mute{.until = kStart + 1h});
    EXPECT_TRUE(again.muteOf("acct", "8")->untilRecovery());
    EXPECT_TRUE(again.isMuted("另一个", "9"));
}

TEST(MuteListTest, ExpiredMutesAreDroppedWhenTheFileIsWritten) {
    TempWorkDir dir;
    const auto file = dir.path() / "muted.ini";
    // Against a clock at 10:35, task 1 ended 35 minutes ago, task 2 has until 12:00, and the only
    // mute of `gone` ended days before.
    WriteFile(file,
              "[acct]\n1=2026-12-16T10:00:00Z\n2=2026-12-16T12:00:00Z\n"
              "[gone]\n3=2026-12-01T00:00:00Z\n");
    FakeClock clock;
    MuteList mutes = MuteList::Load(file, clock.reader());
    EXPECT_FALSE(mutes.isMuted("acct", "1"));
    EXPECT_TRUE(mutes.isMuted("acct", "2"));
    ASSERT_TRUE(mutes.save());
    // Comparing the whole file also shows that an account left without mutes loses its section
    // heading.
    EXPECT_EQ(ReadFile(file), "[acct]\n2=2026-12-16T12:00:00Z\n");
}

TEST(MuteListTest, ValuesThatAreNoTimeAreSkipped) {
    // Parse is given no clock, so task 8 stays although its time is before kStart; only the form
    // of a value counts here. Rejected are a word, month 13, February 31, a time without Z,
    // trailing text, and `Recovery` with a capital.
    const auto mutes = MuteList::Parse(
        "[acct]\n"
        "1=soon\n2=2026-13-01T00:00:00Z\n3=2026-02-31T00:00:00Z\n4=2026-12-16T10:00:00\n"
        "5=2026-12-16T10:00:00Z trailing\n6=Recovery\n7=recovery\n8=2026-12-16T10:00:00Z\n");
    ASSERT_EQ(mutes.size(), 1u);
    std::vector<std::string> ids;
    for (const auto& [id, mute] : mutes.at("acct")) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"7", "8"}));
}

TEST(MuteListTest, NamesTheFileCannotCarryStayOutOfIt) {
    MuteList::Entries entries;
    // Each odd name would break a line-based file: a bracket closes the heading early, a line
    // break splits it, and outer blanks could be lost on reading.
    for (const std::string account : {"ok", "a]b", " padded", "line\nbreak", ""}) {
        for (const std::string id : {"1", "a=b", ";c", "x\ny", " 2", ""}) {
            entries[account][id] = MuteList::Mute{};
        }
    }
    // Of the 30 combinations only `ok` with `1` is written. A default Mute has no end, hence
    // `recovery`.
    EXPECT_EQ(MuteList::Serialise(entries, kStart), "[ok]\n1=recovery\n");
}

TEST(MuteListTest, MissingFileMeansNothingMutedQuietly) {
    TempWorkDir dir;
    ::testing::internal::CaptureStderr();
    const MuteList mutes = MuteList::Load(dir.path() / "none" / "muted.ini");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), IsEmpty());
    EXPECT_FALSE(mutes.hasMutes("acct"));
}

TEST(MuteListTest, UnreadableFileMeansNothingMutedWithOneLine) {
    TempWorkDir dir;
    const auto file = dir.path() / "muted.ini";
    std::filesystem::create_directory(file);  // no file can be read there
    ::testing::internal::CaptureStderr();
    MuteList mutes = MuteList::Load(file);
    // Ends the first capture, which must happen before the second one below, since gtest allows
    // one stderr capture at a time.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mutes.hasMutes("acct"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_THAT(said, HasSubstr(file.string()));
    // Writing over it fails the same way, and the mutes still hold for this run.
    mutes.muteUntilRecovery("acct", "7");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(mutes.save());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("cannot write"));
    EXPECT_TRUE(mutes.isMuted("acct", "7"));
}

TEST(MuteListTest, DefaultFileFollowsTheStateHome) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/tmp/state-home");
        EXPECT_EQ(DefaultMuteFile(), "/tmp/state-home/zarvo/muted.ini");
    }
    // A relative path in this variable is ignored, as the XDG rules ask, so the default under HOME
    // applies.
    ScopedEnv state("XDG_STATE_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(DefaultMuteFile(), "/home/someone/.local/state/zarvo/muted.ini");
}

}  // namespace
}  // namespace zarvo::test
