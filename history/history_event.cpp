/*
 * Classifies history events and turns their kinds, times, durations and subjects into display
 * text. Both time formats go through FormatTime, which chooses local time for reading or UTC for
 * file stamps.
 */
#include "history/history_event.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace zarvo::history {

// Only the two recovery kinds have a duration, and only when since is known: since 100 and time
// 160 give 60.
std::optional<Seconds> Event::duration() const {
    if ((kind == EventKind::Recovered || kind == EventKind::ServiceRecovered) && since) {
        return time - *since;
    }
    return std::nullopt;
}

bool IsServiceFailure(EventKind kind) {
    return kind == EventKind::Unreachable || kind == EventKind::Rejected ||
           kind == EventKind::ServiceError || kind == EventKind::TimedOut;
}

// Covers tasks only; ServiceRecovered is not included.
bool IsFailureOrRecovery(EventKind kind) {
    return kind == EventKind::Failing || kind == EventKind::Recovered;
}

std::string_view KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Failing:
            return "异常";
        case EventKind::Recovered:
            return "恢复";
        case EventKind::Added:
            return "新增";
        case EventKind::Removed:
            return "移除";
        case EventKind::Unreachable:
            return "无法连接";
        case EventKind::Rejected:
            return "账号被拒绝";
        case EventKind::ServiceError:
            return "服务器错误";
        case EventKind::TimedOut:
            return "超时";
        case EventKind::ServiceRecovered:
            return "服务恢复";
        case EventKind::Started:
            return "开始监控";
        case EventKind::Stopped:
            return "停止监控";
    }
    // Reached only by a value that matches no case above.
    return "?";
}

namespace {

std::string FormatTime(Seconds time, const char* format, bool local) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    if (local) {
        localtime_r(&seconds, &parts);
    } else {
        gmtime_r(&seconds, &parts);
    }
    std::array<char, 32> text{};
    // strftime returns 0 when the text does not fit, which makes the result empty.
    const std::size_t length = std::strftime(text.data(), text.size(), format, &parts);
    return std::string(text.data(), length);
}

}  // namespace

std::string LocalTimeText(Seconds time) {
    return FormatTime(time, "%Y-%m-%d %H:%M:%S", true);
}

// UTC keeps stamps independent of the time zone: 0 gives 19700101T000000Z.
std::string FileTimeStamp(Seconds time) {
    return FormatTime(time, "%Y%m%dT%H%M%SZ", false);
}

// Smaller units are cut off, not rounded: 90061 seconds are 1 day, 1 hour, 1 minute and 1 second,
// and give "1 天 1 小时".
std::string DurationText(Seconds seconds) {
    // A negative span, as after the clock was set back, reads as "0 秒".
    if (seconds < 0) {
        seconds = 0;
    }
    const Seconds days = seconds / 86400;
    const Seconds hours = seconds % 86400 / 3600;
    const Seconds minutes = seconds % 3600 / 60;
    const Seconds rest = seconds % 60;
    auto part = [](Seconds value, const char* unit) { return std::to_string(value) + " " + unit; };
    // The two largest units that apply; a zero second unit is left out.
    auto pair = [&](Seconds big, const char* bigUnit, Seconds small, const char* smallUnit) {
        // Only the adjacent unit is considered: 1 day and 59 minutes has zero hours and gives just
        // "1 天".
        return small == 0 ? part(big, bigUnit) : part(big, bigUnit) + " " + part(small, smallUnit);
    };
    if (days > 0) {
        return pair(days, "天", hours, "小时");
    }
    if (hours > 0) {
        return pair(hours, "小时", minutes, "分");
    }
    if (minutes > 0) {
        return pair(minutes, "分", rest, "秒");
    }
    return part(rest, "秒");
}

std::string SubjectText(const Event& event) {
    // The presence of taskId decides, not whether taskName is empty.
    if (event.taskId) {
        return event.taskName;
    }
    return "账号 " + event.account;
}

}  // namespace zarvo::history
