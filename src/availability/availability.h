// A task's availability over a period of days: read from the daily rows of its stored report,
// with the outages the event history saw on this machine.
#pragma once

#include "history/history_store.h"
#include "monitor/report_rows.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::availability {

using Date = std::chrono::year_month_day;
using history::Seconds;

// The longest period a report covers, in days.
inline constexpr int kMaxPeriodDays = 3660;

// "YYYY-MM-DD", with blanks around it, as a valid calendar date; none for anything else.
std::optional<Date> ParseDate(std::string_view text);
std::string DateText(Date date);

// The days from `first` to `last`, both included.
struct Period {
    Date first;
    Date last;

    int days() const;
    bool contains(Date date) const;
    std::vector<Date> dates() const;
    // Local midnight at the start of `first`, and after `last`.
    Seconds start() const;
    Seconds end() const;
    // "2026-12" for a whole month, else "2026-12-01..2026-12-07".
    std::string text() const;
    bool operator==(const Period&) const = default;
};

// PERIOD as the command line takes it: "YYYY-MM" (that whole month) or
// "YYYY-MM-DD..YYYY-MM-DD" (first and last day). None for anything else, a last day before the
// first, or more than kMaxPeriodDays days.
std::optional<Period> ParsePeriod(std::string_view text);

// The local calendar day at `now`.
Date LocalDate(Seconds now);
// The month before `today`'s, whole; `today`'s month up to `today`; the `days` days ending with
// `today`.
Period LastMonth(Date today);
Period ThisMonth(Date today);
Period LastDays(Date today, int days);

// One day's values of a report: its availability in percent and average response time in ms,
// each none where the cell holds no number.
struct DayValues {
    Date date;
    std::optional<double> uptime;
    std::optional<double> responseMs;
    bool operator==(const DayValues&) const = default;
};

// The days of a report, by date, each date once (its first row). Rows whose date is no date are
// left out.
using DailyRows = std::vector<DayValues>;
DailyRows DailyRowsOf(const ReportRows& rows);
// The days of the report in `file`, read by the report reader one row element per day; none when
// the file holds no report document (missing, unreadable, not well-formed).
std::optional<DailyRows> ReadDailyRows(const std::filesystem::path& file);

// The outages seen in the history, clipped to the period (an open one lasts until now).
struct OutageFigures {
    int count = 0;
    Seconds total = 0;
    Seconds longest = 0;
    bool operator==(const OutageFigures&) const = default;
};
OutageFigures OutagesIn(const std::vector<history::Outage>& outages, Seconds from, Seconds to,
                        Seconds now);

// A task's figures over a period.
struct TaskFigures {
    // False when the report could not be read: every figure is then "no data".
    bool readable = false;
    // Every day of the period, first to last; a day without a row has no values.
    std::vector<DayValues> days;
    int daysWithData = 0;  // days whose availability is a number
    // The mean of the days' availability, over the days with data.
    std::optional<double> availability;
    // The mean of the days' average response time, over the days that have one.
    std::optional<double> averageResponseMs;
    // The day of the lowest availability (the first of equal ones).
    std::optional<DayValues> worstDay;
    // None where the history could not be read.
    std::optional<OutageFigures> outages;

    std::vector<Date> daysWithoutData() const;
};

// The figures of `rows` (none: unreadable) over `period`, with `outages` (none: no history).
TaskFigures ComputeFigures(const std::optional<DailyRows>& rows, const Period& period,
                           const std::optional<std::vector<history::Outage>>& outages, Seconds now);

// How a day is classed on a strip: at least 99 %, at least 95 %, below, or no data.
enum class DayClass : std::uint8_t { Good, Fair, Poor, NoData };
DayClass ClassOf(std::optional<double> uptime);

// A task's last days as the task tree shows them: the 30 days ending with today, oldest first,
// each by its class, and the availability over the last 7 and 30 of them with the 30 days'
// average response time. Kept small, as a tree of 50 000 tasks holds one per task: a day's own
// values are read from the report when they are asked for (`DayOf`).
inline constexpr int kStripDays = 30;
struct RecentFigures {
    bool readable = false;
    Date first{};  // the oldest day of the strip
    std::array<DayClass, kStripDays> classes{};
    std::optional<double> sevenDays;
    std::optional<double> thirtyDays;
    std::optional<double> thirtyDayResponseMs;

    // Day `index` of the strip, 0 the oldest.
    Date dayAt(int index) const;
};
RecentFigures Recent(const std::optional<DailyRows>& rows, Date today);

// The values of `date` in `rows` (none: unreadable); a day without a row has no values.
DayValues DayOf(const std::optional<DailyRows>& rows, Date date);

// Runs of consecutive dates, as "2026-12-01" or "2026-12-01–2026-12-05", joined by ", ".
std::string DateRunsText(const std::vector<Date>& dates);

}  // namespace zarvo::availability
