// Tells that the machine has slept: the wall clock has moved on much further than the monotonic
// clock, which stands still during a suspend.
#pragma once

#include <chrono>
#include <optional>

namespace zarvo {

class ResumeDetector {
public:
    using WallClock = std::chrono::system_clock;
    using MonotonicClock = std::chrono::steady_clock;

    explicit ResumeDetector(std::chrono::milliseconds tolerance = std::chrono::seconds(30))
        : m_tolerance(tolerance) {}

    // Takes one reading of both clocks. True when, since the previous reading, the wall clock
    // went ahead of the monotonic clock by more than the tolerance. A wall clock set back, or
    // moved by less, is not a resume.
    bool observe(WallClock::time_point wall, MonotonicClock::time_point monotonic);

private:
    std::chrono::milliseconds m_tolerance;
    std::optional<WallClock::time_point> m_lastWall;
    std::optional<MonotonicClock::time_point> m_lastMonotonic;
};

}  // namespace zarvo
