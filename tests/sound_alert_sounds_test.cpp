// The alert sounds: which event sounds how, the repeat of the failure sound and what ends it, the
// silence of a pause; and the libcanberra player: a missing file or no sound service is one line
// on standard error without waiting, and a sound played for real through a PulseAudio server of
// the test's own (a null sink), where one can be started.
#include "sound/alert_sounds.h"
#include "sound/canberra_player.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_workdir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RecordingPlayer : public SoundPlayer {
public:
    void play(const Sound& sound) override { played.push_back(sound); }
    std::vector<Sound> played;
};

TEST(AlertSoundsTest, EachEventHasItsSoundAndAFileReplacesTheFailureSound) {
    struct Case {
        SoundEvent event;
        std::string soundFile;
        Sound expected;
    };
    for (const Case& c : {Case{SoundEvent::Failure, "", {.name = "dialog-error"}},
                          Case{SoundEvent::Recovery, "", {.name = "complete"}},
                          Case{SoundEvent::ServiceLost, "", {.name = "network-connectivity-lost"}},
                          Case{SoundEvent::Failure, "/a/b.oga", {.file = "/a/b.oga"}},
                          Case{SoundEvent::Recovery, "/a/b.oga", {.name = "complete"}}}) {
        EXPECT_EQ(AlertSounds::SoundOf(c.event, c.soundFile), c.expected);
    }
}

TEST(AlertSoundsTest, NothingPlaysWithSoundOffOrWhileSilenced) {
    RecordingPlayer player;
    AlertSounds sounds(player);
    sounds.play(SoundEvent::Failure);
    EXPECT_THAT(player.played, IsEmpty());
    bool paused = true;
    sounds.setSettings(true, "", 5);
    sounds.setSilenced([&paused] { return paused; });
    sounds.play(SoundEvent::Failure);
    EXPECT_THAT(player.played, IsEmpty());
    paused = false;
    sounds.play(SoundEvent::Recovery);
    EXPECT_THAT(player.played, ElementsAre(Sound{.name = "complete"}));
}

// Only the failure repeats, at the period set, until it is stopped; a pause keeps its ticks quiet.
TEST(AlertSoundsTest, TheFailureRepeatsUntilStopped) {
    RecordingPlayer player;
    AlertSounds sounds(player);
    sounds.setSettings(true, "", 3);
    sounds.play(SoundEvent::Recovery);
    EXPECT_FALSE(sounds.repeating());
    sounds.play(SoundEvent::Failure);
    ASSERT_TRUE(sounds.repeating());
    EXPECT_EQ(sounds.findChild<QTimer*>(QStringLiteral("soundRepeatTimer"))->interval(),
              3 * 60'000);
    sounds.fireRepeat();
    bool paused = true;
    sounds.setSilenced([&paused] { return paused; });
    sounds.fireRepeat();
    EXPECT_EQ(player.played.size(), 3u);  // complete, the failure, one repeat
    sounds.stopRepeat();
    EXPECT_FALSE(sounds.repeating());

    // No repeat set, or sound turned off, ends it too.
    sounds.setSettings(true, "", 0);
    sounds.play(SoundEvent::Failure);
    EXPECT_FALSE(sounds.repeating());
    sounds.setSettings(true, "", 1);
    sounds.soundedElsewhere(SoundEvent::Failure);
    EXPECT_TRUE(sounds.repeating());
    sounds.setSettings(false, "", 1);
    EXPECT_FALSE(sounds.repeating());
}

// How each play of a CanberraPlayer ended, waited for.
class Outcomes {
public:
    explicit Outcomes(CanberraPlayer& player) {
        player.setFinished([this](const CanberraPlayer::Outcome& outcome) {
            const std::lock_guard lock(m_mutex);
            m_outcomes.push_back(outcome);
            m_arrived.notify_all();
        });
    }
    std::optional<CanberraPlayer::Outcome> next(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, limit, [this] { return m_outcomes.size() > m_taken; })) {
            return std::nullopt;
        }
        return m_outcomes[m_taken++];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<CanberraPlayer::Outcome> m_outcomes;
    std::size_t m_taken = 0;
};

// A file that is not there is told of once, and plays nothing.
TEST(CanberraPlayerTest, AMissingFileIsOneLineOnStandardErrorAndNoSound) {
    CanberraPlayer player;
    Outcomes outcomes(player);
    testing::internal::CaptureStderr();
    player.play({.file = "/nonexistent/alarm.oga"});
    player.play({.file = "/nonexistent/alarm.oga"});
    for (int i = 0; i < 2; ++i) {
        const auto outcome = outcomes.next(std::chrono::seconds(10));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->played);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_THAT(errors, HasSubstr("/nonexistent/alarm.oga"));
}

// Without any sound service (no PulseAudio server where the environment points, no sound
// card), the theme's sound is one line on standard error and nothing waits for it.
TEST(CanberraPlayerTest, NoSoundServiceIsOneLineOnStandardError) {
    TempWorkDir workDir;
    const ScopedEnv server("PULSE_SERVER", "unix:" + (workDir.path() / "none").string());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", workDir.path().string());
    const ScopedEnv autospawn("PULSE_AUTOSPAWN", "no");
    CanberraPlayer player;
    Outcomes outcomes(player);
    testing::internal::CaptureStderr();
    player.play({.name = "dialog-error"});
    player.play({.name = "dialog-error"});
    std::vector<bool> played;
    for (int i = 0; i < 2; ++i) {
        const auto outcome = outcomes.next(std::chrono::seconds(20));
        ASSERT_TRUE(outcome);
        played.push_back(outcome->played);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    if (played == std::vector<bool>{true, true}) {
        GTEST_SKIP() << "a sound device answered without a sound server: " << errors;
    }
    EXPECT_EQ(played, (std::vector<bool>{false, false}));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// The theme's failure sound played to its end through libcanberra, into a PulseAudio server of
// the test's own with a null sink.
TEST(CanberraPlayerTest, PlaysTheThemesSoundThroughASoundServer) {
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty()) {
        GTEST_SKIP() << "skipped: no pulseaudio to start a sound service with";
    }
    if (!std::filesystem::exists("/usr/share/sounds/freedesktop/stereo/dialog-error.oga")) {
        GTEST_SKIP() << "skipped: the freedesktop sound theme (sound-theme-freedesktop) is missing";
    }
    TempWorkDir workDir;
    const std::filesystem::path socket = workDir.path() / "native";
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(workDir.path().string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QString::fromStdString(workDir.path().string()));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    server.setProcessEnvironment(environment);
    server.start(pulseaudio,
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--load=module-null-sink"),
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                      QString::fromStdString(socket.string())});
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!std::filesystem::exists(socket)) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "skipped: pulseaudio did not start: "
                     << server.readAllStandardError().toStdString();
    }
    {
        const ScopedEnv pulse("PULSE_SERVER", "unix:" + socket.string());
        CanberraPlayer player;
        Outcomes outcomes(player);
        player.play({.name = "dialog-error"});
        const auto outcome = outcomes.next(std::chrono::seconds(20));
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->played) << outcome->problem;
    }
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
}

}  // namespace
}  // namespace zarvo::test
