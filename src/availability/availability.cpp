/*
 * Turns the daily rows of a stored report into figures for a period. Text is parsed into calendar
 * dates and periods, report rows become a list sorted by date with each date once, and the figures
 * come from walking that list alongside the period's days. Outages are clipped to the same period
 * in seconds. The sorted, unique list is what the walk relies on, so rows have to pass through the
 * normalising step first.
 */
#include "availability/availability.h"

#include "history/outage_days.h"
#include "monitor/report_series.h"
#include "monitor/reports.h"
#include "text/trimmed.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace zarvo::availability {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Signs and blanks are refused as well as letters. The sum has no overflow check: callers here
// pass at most four characters.
std::optional<unsigned> Digits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

std::optional<Date> MakeDate(std::optional<unsigned> year, std::optional<unsigned> month,
                             std::optional<unsigned> day) {
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const Date date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                    std::chrono::day{*day}};
    // Digits alone don't make a date: 2026-02-30 gets this far and is turned down here.
    return date.ok() ? std::optional(date) : std::nullopt;
}

std::optional<Date> ParseStrictDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    return MakeDate(Digits(text.substr(0, 4)), Digits(text.substr(5, 2)),
                    Digits(text.substr(8, 2)));
}

Date Next(Date date) {
    // Going through a day count rolls over months and years: 2026-12-31 becomes 2027-01-01.
    return Date{sys_days{date} + days{1}};
}

}  // namespace

std::optional<Date> ParseDate(std::string_view text) {
    return ParseStrictDate(Trimmed(text));
}

std::string DateText(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

int Period::days() const {
    // Both ends count, so 1 to 7 December is 6 + 1 = 7. A last day before the first gives zero or
    // less, which ParsePeriod uses to refuse it.
    return static_cast<int>((sys_days{last} - sys_days{first}).count()) + 1;
}

bool Period::contains(Date date) const {
    return sys_days{first} <= sys_days{date} && sys_days{date} <= sys_days{last};
}

std::vector<Date> Period::dates() const {
    std::vector<Date> dates;
    // A reversed period has a negative count, which would turn into a huge size without the clamp.
    dates.reserve(static_cast<std::size_t>(std::max(days(), 0)));
    for (Date date = first; sys_days{date} <= sys_days{last}; date = Next(date)) {
        dates.push_back(date);
    }
    return dates;
}

Seconds Period::start() const {
    return history::LocalDayStart(DateText(first)).value_or(0);
}

Seconds Period::end() const {
    // The end is exclusive: the start of the day after `last`. Asking for that day's own start,
    // not adding 24 hours, keeps days with a clock change whole.
    return history::LocalDayStart(DateText(Next(last))).value_or(0);
}

std::string Period::text() const {
    const Date monthEnd{first.year() / first.month() / std::chrono::last};
    if (first.day() == std::chrono::day{1} && last == monthEnd) {
        return DateText(first).substr(0, 7);
    }
    return DateText(first) + ".." + DateText(last);
}

std::optional<Period> ParsePeriod(std::string_view text) {
    std::optional<Period> period;
    // Seven characters with a dash in fifth place can only be a month here; if it fails, as
    // "2026-13" does, the range form is not tried. Unlike ParseDate, blanks are not trimmed.
    if (text.size() == 7 && text[4] == '-') {
        if (const auto first = MakeDate(Digits(text.substr(0, 4)), Digits(text.substr(5, 2)), 1)) {
            period = Period{*first, Date{first->year() / first->month() / std::chrono::last}};
        }
    } else if (const auto dots = text.find(".."); dots != std::string_view::npos) {
        const auto first = ParseStrictDate(text.substr(0, dots));
        const auto last = ParseStrictDate(text.substr(dots + 2));
        if (first && last) {
            period = Period{*first, *last};
        }
    }
    if (!period || period->days() < 1 || period->days() > kMaxPeriodDays) {
        return std::nullopt;
    }
    return period;
}

Date LocalDate(Seconds now) {
    const std::time_t time = static_cast<std::time_t>(now);
    std::tm local{};
    // The fields of `tm` count years from 1900 and months from 0, hence the additions below.
    localtime_r(&time, &local);
    return Date{std::chrono::year{local.tm_year + 1900},
                std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

Period LastMonth(Date today) {
    // Subtracting from a year and month, without a day, avoids dates such as 31 February; January
    // 2026 gives December 2025.
    const auto month = today.year() / today.month() - std::chrono::months{1};
    return {Date{month / 1}, Date{month / std::chrono::last}};
}

Period ThisMonth(Date today) {
    return {Date{today.year() / today.month() / 1}, today};
}

Period LastDays(Date today, int count) {
    // Today is one of the days, so 7 days ending 2026-12-07 start on 2026-12-01. A count below 1
    // is taken as 1.
    return {Date{sys_days{today} - days{std::max(count, 1) - 1}}, today};
}

DailyRows DailyRowsOf(const ReportRows& rows) {
    DailyRows daily;
    daily.reserve(rows.size());
    for (const ReportRows::Row& row : rows.rows()) {
        const auto date = ParseDate(row[0]);
        if (!date) {
            continue;
        }
        daily.push_back({.date = *date,
                         .uptime = ParseReportNumber(row[1]),
                         .responseMs = ParseReportNumber(row[2])});
    }
    // By date, each date once: the first of its rows.
    std::stable_sort(daily.begin(), daily.end(), [](const DayValues& a, const DayValues& b) {
        return sys_days{a.date} < sys_days{b.date};
    });
    // `unique` compares neighbours only, so the sort must come first, and it must be stable for
    // the row that survives to be the report's first for that date.
    daily.erase(
        std::unique(daily.begin(), daily.end(),
                    [](const DayValues& a, const DayValues& b) { return a.date == b.date; }),
        daily.end());
    return daily;
}

std::optional<DailyRows> ReadDailyRows(const std::filesystem::path& file) {
    ReportRows rows;
    if (!ReadReport(file.string(), rows, ReportLayout::ByRowElement)) {
        // None is kept apart from an empty list: a report that reads well but has no dated rows
        // still counts as readable.
        return std::nullopt;
    }
    return DailyRowsOf(rows);
}

OutageFigures OutagesIn(const std::vector<history::Outage>& outages, Seconds from, Seconds to,
                        Seconds now) {
    OutageFigures figures;
    for (const history::Outage& outage : outages) {
        // An open outage runs to `now`, but not to before its own start if the clock was set back.
        const Seconds end = std::min(outage.end.value_or(std::max(now, outage.start)), to);
        const Seconds start = std::max(outage.start, from);
        // With a period of 1000 to 2000, an outage from 900 to 1200 counts 200 seconds and one
        // from 900 to 1000 is left out, as it only touches the edge. One from 1500 to 1500 counts
        // as an outage of 0 seconds.
        if (outage.start >= to || end < start || (end == start && outage.start < from)) {
            continue;
        }
        ++figures.count;
        figures.total += end - start;
        figures.longest = std::max(figures.longest, end - start);
    }
    return figures;
}

std::vector<Date> TaskFigures::daysWithoutData() const {
    std::vector<Date> missing;
    for (const DayValues& day : days) {
        // A day whose row exists but holds no availability number is listed too.
        if (!day.uptime) {
            missing.push_back(day.date);
        }
    }
    return missing;
}

TaskFigures ComputeFigures(const std::optional<DailyRows>& rows, const Period& period,
                           const std::optional<std::vector<history::Outage>>& outages,
                           Seconds now) {
    TaskFigures figures{.readable = rows.has_value()};
    if (outages) {
        figures.outages = OutagesIn(*outages, period.start(), period.end(), now);
    }
    // Skips the rows before the period by binary search, which needs them sorted. The empty
    // iterator for unreadable rows is never compared, as the loop tests `rows` first.
    auto next = rows ? std::lower_bound(rows->begin(), rows->end(), period.first,
                                        [](const DayValues& day, Date date) {
                                            return sys_days{day.date} < sys_days{date};
                                        })
                     : DailyRows::const_iterator{};
    double uptimeSum = 0;
    double responseSum = 0;
    int responseDays = 0;
    figures.days.reserve(static_cast<std::size_t>(period.days()));
    for (const Date date : period.dates()) {
        DayValues day{.date = date};
        // The cursor moves only on a match. As dates are unique and ascending on both sides, it
        // can't fall behind: a day without a row leaves it waiting at the next later one.
        if (rows && next != rows->end() && next->date == date) {
            day = *next++;
        }
        if (day.uptime) {
            ++figures.daysWithData;
            uptimeSum += *day.uptime;
            // A strict comparison keeps the earliest of equal days. `worstDay` is only set from a
            // day with an availability, so its value can be dereferenced.
            if (!figures.worstDay || *day.uptime < *figures.worstDay->uptime) {
                figures.worstDay = day;
            }
        }
        // Counted apart from availability, since a day may have one value without the other and
        // each mean divides by its own count.
        if (day.responseMs) {
            ++responseDays;
            responseSum += *day.responseMs;
        }
        figures.days.push_back(day);
    }
    if (figures.daysWithData > 0) {
        figures.availability = uptimeSum / figures.daysWithData;
    }
    if (responseDays > 0) {
        figures.averageResponseMs = responseSum / responseDays;
    }
    return figures;
}

RecentFigures Recent(const std::optional<DailyRows>& rows, Date today) {
    // No outages are passed, so the `now` of 0 is not used.
    const TaskFigures thirty = ComputeFigures(rows, LastDays(today, kStripDays), std::nullopt, 0);
    const TaskFigures seven = ComputeFigures(rows, LastDays(today, 7), std::nullopt, 0);
    RecentFigures recent{.readable = thirty.readable,
                         .first = LastDays(today, kStripDays).first,
                         .sevenDays = seven.availability,
                         .thirtyDays = thirty.availability,
                         .thirtyDayResponseMs = thirty.averageResponseMs};
    // A zeroed class is `Good`, so the strip is filled with `NoData` before the known days are
    // set.
    recent.classes.fill(DayClass::NoData);
    for (std::size_t day = 0; day < thirty.days.size() && day < recent.classes.size(); ++day) {
        recent.classes[day] = ClassOf(thirty.days[day].uptime);
    }
    return recent;
}

Date RecentFigures::dayAt(int index) const {
    // The index is not checked; 0 to 29 are the strip's days, and 29 is the `today` given to
    // Recent.
    return Date{std::chrono::sys_days{first} + std::chrono::days{index}};
}

DayValues DayOf(const std::optional<DailyRows>& rows, Date date) {
    if (rows) {
        const auto found = std::find_if(rows->begin(), rows->end(),
                                        [date](const DayValues& day) { return day.date == date; });
        if (found != rows->end()) {
            return *found;
        }
    }
    return {.date = date};
}

DayClass ClassOf(std::optional<double> uptime) {
    if (!uptime) {
        return DayClass::NoData;
    }
    // The limits are inclusive and nothing is rounded first: 99 is Good, 98.99 Fair, 95 Fair and
    // 94.99 Poor.
    return *uptime >= 99 ? DayClass::Good : *uptime >= 95 ? DayClass::Fair : DayClass::Poor;
}

std::string DateRunsText(const std::vector<Date>& dates) {
    std::string text;
    for (std::size_t i = 0; i < dates.size();) {
        std::size_t j = i;
        // Extends the run while the next date is exactly one day later, so the dates have to be
        // ascending. 1, 2, 3 and 5 December give one run of three days and one single date.
        while (j + 1 < dates.size() && dates[j + 1] == Next(dates[j])) {
            ++j;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += DateText(dates[i]);
        if (j > i) {
            text += "\xE2\x80\x93" + DateText(dates[j]);  // an en dash
        }
        i = j + 1;
    }
    return text;
}

}  // namespace zarvo::availability
