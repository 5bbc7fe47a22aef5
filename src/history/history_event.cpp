/*
 * Groups event kinds and turns events, times and durations into the texts the history shows.
 * DescribeSubject and DescribeDuration build a TrText; SubjectText and DurationText flatten that
 * same result to a string, so the wording lives in one place. Nothing here keeps state or reads
 * the database.
 */
#include "history/history_event.h"

#include "text/shown_name.h"
#include "text/time_text.h"

#include <algorithm>
#include <cstdio>

namespace zarvo::history {

// The kind is checked as well as `since`, because service failures carry a `since` too while their
// outage still runs.
std::optional<Seconds> Event::duration() const {
    if ((kind == EventKind::Recovered || kind == EventKind::ServiceRecovered) && since) {
        return std::max<Seconds>(0, time - *since);
    }
    return std::nullopt;
}

// Store::loadAccount takes a service outage as open when the newest service row is one of these,
// so ServiceRecovered must stay out.
bool IsServiceFailure(EventKind kind) {
    return kind == EventKind::Unreachable || kind == EventKind::Rejected ||
           kind == EventKind::ServiceError || kind == EventKind::TimedOut;
}

// Must name the same kinds as the store's SQL filter, `e.kind IN (1, 2)`.
bool IsFailureOrRecovery(EventKind kind) {
    return kind == EventKind::Failing || kind == EventKind::Recovered;
}

std::string_view KindName(EventKind kind) {
    switch (kind) {
        case EventKind::Failing:
            return ZARVO_TR_NOOP("EventKind", "异常");
        case EventKind::Recovered:
            return ZARVO_TR_NOOP("EventKind", "恢复");
        case EventKind::Added:
            return ZARVO_TR_NOOP("EventKind", "新增");
        case EventKind::Removed:
            return ZARVO_TR_NOOP("EventKind", "移除");
        case EventKind::Unreachable:
            return ZARVO_TR_NOOP("EventKind", "无法连接");
        case EventKind::Rejected:
            return ZARVO_TR_NOOP("EventKind", "账号被拒绝");
        case EventKind::ServiceError:
            return ZARVO_TR_NOOP("EventKind", "服务器错误");
        case EventKind::TimedOut:
            return ZARVO_TR_NOOP("EventKind", "超时");
        case EventKind::ServiceRecovered:
            return ZARVO_TR_NOOP("EventKind", "服务恢复");
        case EventKind::Started:
            return ZARVO_TR_NOOP("EventKind", "开始监控");
        case EventKind::Stopped:
            return ZARVO_TR_NOOP("EventKind", "停止监控");
    }
    // Reached by a number outside the enum; readEvents casts the stored number as it is.
    return "?";
}

std::string LocalTimeText(Seconds time) {
    return FormatTime(time, "%Y-%m-%d %H:%M:%S", TimeZone::Local);
}

std::string FileTimeStamp(Seconds time) {
    return FormatTime(time, "%Y%m%dT%H%M%SZ", TimeZone::Utc);
}

std::string DurationText(Seconds seconds) {
    return DescribeDuration(seconds).str();
}

TrText DescribeDuration(Seconds seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    // 100000 s gives 1 day, 3 hours (13600 / 3600), 46 minutes and 40 seconds, shown as "1 天 3
    // 小时".
    const Seconds days = seconds / 86400;
    const Seconds hours = seconds % 86400 / 3600;
    const Seconds minutes = seconds % 3600 / 60;
    const Seconds rest = seconds % 60;
    const auto dayPart = [](Seconds n) { return ZARVO_TR("Duration", "%1 天").arg(n); };
    const auto hourPart = [](Seconds n) { return ZARVO_TR("Duration", "%1 小时").arg(n); };
    const auto minutePart = [](Seconds n) { return ZARVO_TR("Duration", "%1 分").arg(n); };
    const auto secondPart = [](Seconds n) { return ZARVO_TR("Duration", "%1 秒").arg(n); };
    // The two largest units that apply; a zero second unit is left out.
    const auto pair = [](TrText big, Seconds small, TrText smallPart) {
        return small == 0 ? big
                          : TrText::Plain("%1 %2").arg(std::move(big)).arg(std::move(smallPart));
    };
    if (days > 0) {
        return pair(dayPart(days), hours, hourPart(hours));
    }
    // Only the next smaller unit can follow: 3605 s has 0 minutes, so it reads "1 小时" and the 5
    // seconds are dropped.
    if (hours > 0) {
        return pair(hourPart(hours), minutes, minutePart(minutes));
    }
    if (minutes > 0) {
        return pair(minutePart(minutes), rest, secondPart(rest));
    }
    // Under a minute; a zero or negative length reads "0 秒".
    return secondPart(rest);
}

std::string SubjectText(const Event& event) {
    return DescribeSubject(event).str();
}

TrText DescribeSubject(const Event& event) {
    // The presence of an id decides, not its content: a task with an empty id still goes by its
    // name.
    if (event.taskId) {
        return TrText::Plain(ShownName(event.taskName));
    }
    return ZARVO_TR("EventSubject", "账号 %1").arg(event.account.userName);
}

}  // namespace zarvo::history
