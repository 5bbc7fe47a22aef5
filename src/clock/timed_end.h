// An end given in wall-clock time that a clock set back cannot postpone: it holds while the wall
// clock is before the end and, on the boot clock, no more time has passed than was left of it
// when it was made or read. A wall clock ahead ends it for the while; only the boot clock ends it
// for good. The timed mutes and the pause of every alert follow this rule. Header only.
#pragma once

#include "clock/boot_clock.h"

#include <algorithm>
#include <chrono>

namespace zarvo {

struct TimedEnd {
    using WallClock = std::chrono::system_clock;

    WallClock::time_point until;     // the end the user was told, in wall-clock time
    BootClock::time_point deadline;  // the same end on the boot clock

    // The boot-clock deadline of `until` as the clocks read `wallNow` and `bootNow` now: what
    // is left of it from now on (nothing once it has passed).
    static BootClock::time_point DeadlineOf(WallClock::time_point until,
                                            WallClock::time_point wallNow,
                                            BootClock::time_point bootNow) {
        const auto left = std::max(until - wallNow, WallClock::duration::zero());
        return bootNow + std::chrono::duration_cast<BootClock::duration>(left);
    }
    // An end `length` from now.
    static TimedEnd After(WallClock::duration length, WallClock::time_point wallNow,
                          BootClock::time_point bootNow) {
        return {.until = wallNow + length,
                .deadline = bootNow + std::chrono::duration_cast<BootClock::duration>(length)};
    }
    // An end read from a file at `wallNow`, `bootNow`.
    static TimedEnd Read(WallClock::time_point until, WallClock::time_point wallNow,
                         BootClock::time_point bootNow) {
        return {.until = until, .deadline = DeadlineOf(until, wallNow, bootNow)};
    }

    // Whether it still holds: the wall clock before `until` and the boot clock before
    // `deadline`.
    bool running(WallClock::time_point wallNow, BootClock::time_point bootNow) const {
        return wallNow < until && bootNow < deadline;
    }
    // Over for good: its time has passed on the boot clock.
    bool over(BootClock::time_point bootNow) const { return bootNow >= deadline; }
    // When it ends in wall-clock terms: the earlier of the two ends. They differ only once the
    // wall clock was set back; less than a second (files keep whole seconds) is no difference.
    WallClock::time_point end(WallClock::time_point wallNow, BootClock::time_point bootNow) const {
        const WallClock::time_point bootEnd =
            wallNow + std::chrono::duration_cast<WallClock::duration>(deadline - bootNow);
        return bootEnd + std::chrono::seconds(1) < until ? bootEnd : until;
    }
};

}  // namespace zarvo
