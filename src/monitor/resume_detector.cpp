/*
 * Measures how far both clocks moved between successive calls and compares the steps.
 */
#include "monitor/resume_detector.h"

namespace zarvo {

bool ResumeDetector::observe(WallClock::time_point wall, MonotonicClock::time_point monotonic) {
    bool resumed = false;
    if (m_lastWall && m_lastMonotonic) {
        const auto wallStep = wall - *m_lastWall;
        const auto monotonicStep = monotonic - *m_lastMonotonic;
        resumed = wallStep - monotonicStep > m_tolerance;
    }
    // Replaced even after a resume, so one sleep is reported only once.
    m_lastWall = wall;
    m_lastMonotonic = monotonic;
    return resumed;
}

}  // namespace zarvo
