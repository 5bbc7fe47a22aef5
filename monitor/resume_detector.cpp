/*
 * Compares how far each clock moved since the previous call; the first call only stores readings.
 */
#include "monitor/resume_detector.h"

namespace zarvo {

bool ResumeDetector::observe(WallClock::time_point wall, MonotonicClock::time_point monotonic) {
    bool resumed = false;
    if (lastWall_ && lastMonotonic_) {
        const auto wallStep = wall - *lastWall_;
        const auto monotonicStep = monotonic - *lastMonotonic_;
        resumed = wallStep - monotonicStep > tolerance_;
    }
    // Updated even after a resume, so one sleep is reported once.
    lastWall_ = wall;
    lastMonotonic_ = monotonic;
    return resumed;
}

}  // namespace zarvo
