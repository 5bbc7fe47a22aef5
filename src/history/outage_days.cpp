/*
 * Turns outages given as times into spans on a chart's date axis. Each date label is parsed to a
 * local midnight, the following midnight is worked out from the calendar, and the outages
 * overlapping that day are clipped to it and scaled by its real length. The midnights come from
 * mktime and localtime_r, so the result depends on the time zone the process runs in.
 */
#include "history/outage_days.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace zarvo::history {

namespace {

// Bounds are not tested here, so the caller must know that `from + count` lies within `text`.
// from_chars stops at the first character that does not fit, and comparing `end` turns away a
// partial match such as "1a".
std::optional<int> Digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    const char* begin = text.data() + from;
    const auto [end, error] = std::from_chars(begin, begin + count, value);
    if (error != std::errc() || end != begin + count) {
        return std::nullopt;
    }
    return value;
}

// mktime normalises fields that are out of range, so 32 January becomes 1 February.
// OutageSpansOnDays relies on this when it passes the day of the month plus one.
std::optional<Seconds> LocalMidnight(int year, int month, int day) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_isdst = -1;  // the zone's own rule for that day
    const std::time_t time = std::mktime(&parts);
    if (time == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<Seconds>(time);
}

}  // namespace

std::optional<Seconds> LocalDayStart(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return std::nullopt;
    }
    const auto year = Digits(date, 0, 4);
    const auto month = Digits(date, 5, 2);
    const auto day = Digits(date, 8, 2);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    return LocalMidnight(*year, *month, *day);
}

std::vector<AxisSpan> OutageSpansOnDays(const std::vector<std::string>& dates,
                                        const std::vector<Outage>& outages, Seconds now) {
    std::vector<AxisSpan> spans;
    const Outage* lastSpanned = nullptr;  // the outage the last span belongs to
    // An open outage lasts until now, or no time at all where the clock went back before it.
    auto endOf = [now](const Outage& outage) {
        return outage.end.value_or(std::max(now, outage.start));
    };
    for (std::size_t x = 0; x < dates.size(); ++x) {
        const auto dayStart = LocalDayStart(dates[x]);
        if (!dayStart) {
            continue;
        }
        // The next day's midnight (23, 24 or 25 hours later where the clocks change).
        std::tm parts{};
        const std::time_t start = static_cast<std::time_t>(*dayStart);
        localtime_r(&start, &parts);
        const auto dayEnd =
            LocalMidnight(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday + 1);
        // A day without a positive length would make the division by `length` below meaningless.
        if (!dayEnd || *dayEnd <= *dayStart) {
            continue;
        }
        const double length = static_cast<double>(*dayEnd - *dayStart);
        const double left = static_cast<double>(x) - 0.5;
        // Outages are in order and do not overlap, so their ends are in order too.
        auto outage = std::partition_point(outages.begin(), outages.end(),
                                           [&](const Outage& o) { return endOf(o) <= *dayStart; });
        // The search has skipped outages that ended by this midnight, so the loop starts at the
        // first that can reach into the day and stops at the first that begins after it.
        for (; outage != outages.end() && outage->start < *dayEnd; ++outage) {
            const Seconds from = std::max(outage->start, *dayStart);
            const Seconds to = std::min(endOf(*outage), *dayEnd);
            if (to <= from) {
                continue;
            }
            // On a 24-hour day at x = 2, an outage from 06:00 to 12:00 runs from 1.5 + 0.25 = 1.75
            // to 1.5 + 0.5 = 2.0.
            const AxisSpan span{.left = left + static_cast<double>(from - *dayStart) / length,
                                .right = left + static_cast<double>(to - *dayStart) / length};
            // Exact comparison works because an outage reaching midnight ends at `left + 1.0`,
            // which is the next index's `left` to the bit. A skipped label in between leaves a
            // gap, so the outage then gets a second span. `lastSpanned` is set only after a push,
            // so `back()` exists.
            if (lastSpanned == &*outage && spans.back().right == span.left) {
                spans.back().right = span.right;
            } else {
                spans.push_back(span);
            }
            lastSpanned = &*outage;
        }
    }
    return spans;
}

}  // namespace zarvo::history
