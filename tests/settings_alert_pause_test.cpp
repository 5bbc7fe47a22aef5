// The pause of every alert: kept across a restart in its file, ended at its time, never made to
// last longer by a wall clock set back nor kept past its time by one ahead; files it cannot use.
#include "settings/alert_pause.h"
#include "tests/support/temp_workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using Clock = AlertPause::Clock;
using test::ReadFile;
using test::WriteFile;

// 2026-12-16 10:35:00 UTC.
const Clock::time_point kStart = Clock::from_time_t(1'797'417'300);

struct FakeClock {
    Clock::time_point now = kStart;
    BootClock::time_point sinceBoot = BootClock::time_point(std::chrono::hours(5));
    AlertPause::Now reader() {
        return [this] { return now; };
    }
    AlertPause::Elapsed elapsed() {
        return [this] { return sinceBoot; };
    }
    void pass(Clock::duration time) {
        now += time;
        sinceBoot += time;
    }
};

class AlertPauseTest : public ::testing::Test {
protected:
    AlertPause load() { return AlertPause::Load(m_file, clock.reader(), clock.elapsed()); }

    test::TempWorkDir m_workDir;
    std::filesystem::path m_file = m_workDir.path() / "state" / "zarvo" / "paused.ini";
    FakeClock clock;
};

TEST_F(AlertPauseTest, APauseLastsAnHourAndSurvivesARestart) {
    AlertPause pause = load();
    EXPECT_FALSE(pause.active());
    ASSERT_TRUE(pause.pause(1h));
    EXPECT_EQ(pause.until(), kStart + 1h);
    EXPECT_EQ(ReadFile(m_file), "[Pause]\nUntil=2026-12-16T11:35:00Z\n");
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    clock.pass(40min);
    const AlertPause restarted = load();
    EXPECT_EQ(restarted.until(), kStart + 1h);
    clock.pass(20min);
    EXPECT_FALSE(restarted.active());
    EXPECT_FALSE(load().active());
}

TEST_F(AlertPauseTest, ResumeEndsItAndTakesItOutOfTheFile) {
    AlertPause pause = load();
    pause.pause(1h);
    ASSERT_TRUE(pause.resume());
    EXPECT_FALSE(pause.active());
    EXPECT_FALSE(std::filesystem::exists(m_file));
    EXPECT_FALSE(load().active());
}

// The wall clock set back does not make the pause longer: the boot clock still ends it an hour
// after it began; a wall clock ahead ends it at once. Either way it is read anew the same.
TEST_F(AlertPauseTest, AClockJumpingEitherWayDoesNotMakeItLastForEver) {
    struct Case {
        const char* what;
        Clock::duration jump;
    };
    for (const Case c : {Case{"back a day", -24h}, Case{"ahead a day", 24h}}) {
        SCOPED_TRACE(c.what);
        clock = FakeClock{};
        AlertPause pause = load();
        pause.pause(1h);
        clock.now += c.jump;
        if (c.jump > 0s) {
            EXPECT_FALSE(pause.active());
        } else {
            ASSERT_TRUE(pause.active());
            EXPECT_EQ(pause.until(), clock.now + 1h);  // what is left of it, in wall-clock time
        }
        // Read again at a start after the jump: at most what was left.
        const AlertPause restarted = load();
        clock.sinceBoot += 61min;
        EXPECT_FALSE(pause.active());
        EXPECT_FALSE(restarted.active());
    }
}

TEST_F(AlertPauseTest, AFileItCannotUseMeansNoPauseAndOneLine) {
    std::filesystem::create_directories(m_file.parent_path());
    WriteFile(m_file, "[Pause]\nUntil=tomorrow\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load().active());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_THAT(errors, testing::HasSubstr("tomorrow"));
    WriteFile(m_file, "[Pause]\nUntil=2026-12-16T09:00:00Z\n");  // over already
    EXPECT_FALSE(load().active());
}

}  // namespace
}  // namespace zarvo
