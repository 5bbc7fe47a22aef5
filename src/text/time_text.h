// A moment as text, the way strftime writes it. Header only, no Qt.
#pragma once

#include <chrono>
#include <cstdint>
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
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

// The same for `seconds` since 1970-01-01 00:00 UTC.
inline std::string FormatTime(std::int64_t seconds, const char* format, TimeZone zone) {
    return FormatTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(seconds)),
                      format, zone);
}

}  // namespace zarvo
