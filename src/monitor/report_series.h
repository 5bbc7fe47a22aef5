// The points a chart draws from the rows of a task report: which cells are numbers and which
// rows each series leaves out. Plain C++, so the rules are the same wherever a report is drawn.
#pragma once

#include "monitor/report_rows.h"
#include "text/tr_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo {

struct SeriesPoint {
    double x = 0;  // the day's position on the date axis
    double y = 0;

    bool operator==(const SeriesPoint&) const = default;
};

struct RangePoint {
    double x = 0;
    double low = 0;   // the day's minimum response time
    double high = 0;  // the day's maximum response time

    bool operator==(const RangePoint&) const = default;
};

// The series of one report. Every row with a date is a day, at x = 0, 1, 2, ... in the report's
// order; a row without a date is no day at all. A day whose cell holds no number is left out of
// that cell's series, never drawn as 0.
struct ReportSeries {
    std::vector<std::string> dates;       // the label of day x
    std::vector<std::size_t> sourceRows;  // the report row day x was read from
    std::vector<SeriesPoint> average;     // resp_time_avg
    std::vector<RangePoint> range;        // resp_time_min to resp_time_max, days with both
    std::vector<SeriesPoint> uptime;      // uptime_percent

    // How many consecutive days each point stands for: 1, or more in a condensed series.
    std::size_t daysPerPoint = 1;

    bool empty() const { return dates.empty(); }
    // The lowest and highest response time of any series, widened to take in 0.
    std::pair<double, double> responseTimeBounds() const;
};

// A report cell as a number: optional blanks, an optional sign, decimal digits with at most one
// decimal point and at least one digit ("100", "99.5", "-3", ".5"). Anything else ("", "n/a",
// "99.5%", "1e3", "nan", "0x10") is no number.
std::optional<double> ParseReportNumber(std::string_view text);

// The series of every row of `rows`.
ReportSeries BuildReportSeries(const ReportRows& rows);

// The series as drawn on a screen a few hundred pixels wide: a report of at most `maxGroups`
// days stays as it is; a longer one is cut into at most `maxGroups` groups of consecutive days
// (daysPerPoint each), and each group keeps only the values that show at that scale: the lowest
// and the highest average (in day order), the lowest minimum and highest maximum over the
// group's first to last day with both, and the lowest availability at the group's middle, so
// that a bad day still shows. Every value drawn is one of the report's. Dates stay per day.
ReportSeries CondenseReportSeries(const ReportSeries& series, std::size_t maxGroups);

// A day as the chart describes it on hover: the date and the four values of its row, one per
// line. Cells without a number show as they are, an empty cell as "—".
std::string DescribeDay(const ReportRows::Row& row);
TrText DescribeReportDay(const ReportRows::Row& row);

}  // namespace zarvo
