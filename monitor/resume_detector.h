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
        : tolerance_(tolerance) {}

    // Takes one reading of both clocks. True when, since the previous reading, the wall clock
    // went ahead of the monotonic clock by more than the tolerance. A wall clock set back, or
    // moved by less, is not a resume.
    bool observe(WallClock::time_point wall, MonotonicClock::time_point monotonic);

private:
    std::chrono::milliseconds tolerance_;
    std::optional<WallClock::time_point> lastWall_;
    std::optional<MonotonicClock::time_point> lastMonotonic_;
};

}  // namespace zarvo
