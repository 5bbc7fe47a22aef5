// Time since the machine booted, counting the time it slept: a clock nobody sets, for ages and
// deadlines that must hold when the wall clock is set back or jumps ahead. Header only.
#pragma once

#include <time.h>

#include <chrono>

namespace zarvo {

struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec reading{};
        ::clock_gettime(CLOCK_BOOTTIME, &reading);
        return time_point(std::chrono::seconds(reading.tv_sec) +
                          std::chrono::nanoseconds(reading.tv_nsec));
    }
};

}  // namespace zarvo
