// A moment as text, the way strftime writes it. Header only, no Qt.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace zarvo {

enum class TimeZone { Local, Utc };

// `time` in `zone`, written by strftime's `format`; the result must fit in 63 bytes.
inline std::string FormatTime(std::chrono::system_clock::time_point time, const char* format,
                              TimeZone zone) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    if (zone == TimeZone::Utc) {
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
    char text[64] = {};
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

}  // namespace zarvo
