// The pause of every alert (boxes, notifications, sounds) of every account, for a while. Kept
// across restarts in a small file of the user's state folder, "[Pause] Until=<UTC time>"; it
// ends at its time even when the wall clock jumps, by the rule of the timed mutes (TimedEnd).
// Plain C++.
#pragma once

#include "clock/boot_clock.h"
#include "clock/timed_end.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace zarvo {

// $XDG_STATE_HOME/zarvo/paused.ini (default ~/.local/state/zarvo/paused.ini).
std::filesystem::path DefaultAlertPauseFile();

class AlertPause {
public:
    using Clock = std::chrono::system_clock;
    using Now = std::function<Clock::time_point()>;
    using Elapsed = std::function<BootClock::time_point()>;

    // No pause, kept nowhere.
    explicit AlertPause(Now now = Clock::now, Elapsed elapsed = BootClock::now);
    // The pause kept in `file`, which pause() and resume() update. A missing file, an ended pause
    // or a file without a usable time mean no pause; an unusable one says so in one line on
    // standard error. What is left of it lasts at most `longest` from now on, the longest pause
    // there is: a wall clock set back since it was written does not make it longer.
    static AlertPause Load(std::filesystem::path file, Now now = Clock::now,
                           Elapsed elapsed = BootClock::now,
                           Clock::duration longest = std::chrono::hours(1));

    // Pauses every alert for `length` from now and keeps it in the file; false when the file
    // could not be written (the pause holds for this run all the same, with one line on standard
    // error).
    bool pause(Clock::duration length);
    // Ends the pause now and takes it out of the file.
    bool resume();

    // The end of the pause while it lasts, in wall-clock time: the earlier of its end and what
    // the boot clock says is left of it. Nothing once it is over.
    std::optional<Clock::time_point> until() const;
    bool active() const { return until().has_value(); }
    Clock::time_point now() const { return m_now(); }

    const std::filesystem::path& file() const { return m_file; }

private:
    bool write(const std::optional<Clock::time_point>& until);

    std::filesystem::path m_file;
    Now m_now;
    Elapsed m_elapsed;
    std::optional<TimedEnd> m_end;
};

}  // namespace zarvo
