/*
 * Parses the text cells of a report into chart points, thins them out for a narrow chart and words
 * a single day. BuildReportSeries numbers the dated rows from 0, and CondenseReportSeries groups
 * its result by those numbers. A day without a number is missing from that series, so a point
 * belongs to its day through x and not through its index in the vector. The grouping needs points
 * in ascending x, the order in which BuildReportSeries appends them.
 */
#include "monitor/report_series.h"

#include "text/trimmed.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace zarvo {

namespace {

constexpr int kDateColumn = 0;
constexpr int kUptimeColumn = 1;
constexpr int kAverageColumn = 2;
constexpr int kMinimumColumn = 3;
constexpr int kMaximumColumn = 4;

// Does not depend on the locale and takes negative char values, such as the bytes of UTF-8 text,
// which std::isdigit must not be given.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with at most one decimal point and at least one digit.
bool IsPlainDecimal(std::string_view text) {
    bool sawDigit = false;
    bool sawPoint = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            sawDigit = true;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            return false;
        }
    }
    return sawDigit;
}

const std::string& Cell(const ReportRows::Row& row, int column) {
    return row[static_cast<std::size_t>(column)];
}

std::optional<double> CellNumber(const ReportRows::Row& row, int column) {
    return ParseReportNumber(Cell(row, column));
}

// One line of a day's description: `line` (a heading with a place for the value) holds the value
// with its unit when it is a number, the cell as it is otherwise, "—" when it is empty.
TrText DescribeValue(TrText line, const std::string& cell, bool milliseconds) {
    const std::string value(Trimmed(cell));
    if (value.empty()) {
        return std::move(line).arg("—");
    }
    // Parsing only decides whether a unit is added; the cell's own text is shown, so "99.50" keeps
    // its last zero.
    if (!ParseReportNumber(value)) {
        return std::move(line).arg(value);
    }
    return std::move(line).arg(milliseconds ? ZARVO_TR("ReportDay", "%1 毫秒").arg(value)
                                            : TrText::Plain("%1 %").arg(value));
}

}  // namespace

std::pair<double, double> ReportSeries::responseTimeBounds() const {
    // Starting both at 0 is what takes 0 into the bounds: averages of 120 and 300 give 0 to 300,
    // and a series without points gives 0 to 0.
    double lowest = 0;
    double highest = 0;
    for (const SeriesPoint& point : average) {
        lowest = std::min(lowest, point.y);
        highest = std::max(highest, point.y);
    }
    for (const RangePoint& point : range) {
        // Both ends are compared both ways, because BuildReportSeries takes the cells as they are
        // and a row's minimum may exceed its maximum.
        lowest = std::min({lowest, point.low, point.high});
        highest = std::max({highest, point.low, point.high});
    }
    return {lowest, highest};
}

std::optional<double> ParseReportNumber(std::string_view text) {
    text = Trimmed(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        // Only one sign is removed; a second one, as in "+-3", stays in `digits` and is refused
        // below.
        digits.remove_prefix(1);
    }
    // Needed before from_chars, which would also accept "inf" and "nan". It also ensures that the
    // text is not empty when its front is read at the end.
    if (!IsPlainDecimal(digits)) {
        return std::nullopt;
    }
    // from_chars takes no '+'; the sign is put back by hand.
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    // A number too large for a double ends here and counts as no number, rather than being cut to
    // a limit.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return text.front() == '-' ? -value : value;
}

ReportSeries BuildReportSeries(const ReportRows& rows) {
    ReportSeries series;
    series.dates.reserve(rows.size());
    series.sourceRows.reserve(rows.size());
    series.average.reserve(rows.size());
    series.range.reserve(rows.size());
    series.uptime.reserve(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const ReportRows::Row& row = rows.row(index);
        const std::string_view date = Trimmed(Cell(row, kDateColumn));
        if (date.empty()) {
            continue;
        }
        // Taken before the date is appended, so x is the day's index in dates and sourceRows. With
        // rows dated A, blank and B, B gets x = 1 and sourceRows[1] is 2.
        const double x = static_cast<double>(series.dates.size());
        series.dates.emplace_back(date);
        series.sourceRows.push_back(index);
        if (const auto uptime = CellNumber(row, kUptimeColumn)) {
            series.uptime.push_back({.x = x, .y = *uptime});
        }
        if (const auto average = CellNumber(row, kAverageColumn)) {
            series.average.push_back({.x = x, .y = *average});
        }
        const auto minimum = CellNumber(row, kMinimumColumn);
        const auto maximum = CellNumber(row, kMaximumColumn);
        // With only one of the two there is no band to draw; the day still keeps its average and
        // uptime points.
        if (minimum && maximum) {
            series.range.push_back({.x = x, .low = *minimum, .high = *maximum});
        }
    }
    return series;
}

namespace {

std::size_t GroupOf(double x, std::size_t daysPerGroup) {
    // The fraction is cut off, so with 4 days per group x = 0 to 3 is group 0 and x = 4 to 7 is
    // group 1. daysPerGroup must not be 0.
    return static_cast<std::size_t>(x) / daysPerGroup;
}

// Calls `each(begin, end)` for every run of points that fall into one group.
template <typename Point, typename Each>
void ForEachGroup(const std::vector<Point>& points, std::size_t daysPerGroup, Each each) {
    auto begin = points.begin();
    while (begin != points.end()) {
        const std::size_t group = GroupOf(begin->x, daysPerGroup);
        // The first point always matches its own group, so a run holds at least one point and the
        // callbacks may dereference `begin`. Groups without points are passed over.
        auto end = std::find_if(begin, points.end(), [&](const Point& point) {
            return GroupOf(point.x, daysPerGroup) != group;
        });
        each(begin, end);
        begin = end;
    }
}

std::vector<SeriesPoint> CondenseAverage(const std::vector<SeriesPoint>& points,
                                         std::size_t daysPerGroup) {
    std::vector<SeriesPoint> condensed;
    ForEachGroup(points, daysPerGroup, [&](auto begin, auto end) {
        // Of equal values minmax_element returns the first lowest and the last highest, so a flat
        // run keeps both its ends. Only a run of a single point yields one point.
        const auto [lowest, highest] = std::minmax_element(
            begin, end, [](const SeriesPoint& a, const SeriesPoint& b) { return a.y < b.y; });
        // Iterators are compared here, not values, which restores day order: averages 120, 300 and
        // 90 leave 300 and then 90, and x keeps rising.
        const auto first = std::min(lowest, highest);
        const auto second = std::max(lowest, highest);
        condensed.push_back(*first);
        if (second != first) {
            condensed.push_back(*second);
        }
    });
    return condensed;
}

std::vector<RangePoint> CondenseRange(const std::vector<RangePoint>& points,
                                      std::size_t daysPerGroup) {
    std::vector<RangePoint> condensed;
    ForEachGroup(points, daysPerGroup, [&](auto begin, auto end) {
        // The copy brings the x of the run's first day; the loop only widens low and high. Days 4
        // to 6 with 80–200, 60–150 and 90–400 become 60–400 at x = 4 and again at x = 6, a level
        // band.
        RangePoint extremes = *begin;
        for (auto point = begin; point != end; ++point) {
            extremes.low = std::min(extremes.low, point->low);
            extremes.high = std::max(extremes.high, point->high);
        }
        condensed.push_back(extremes);
        const double lastX = std::prev(end)->x;
        // A run of one day would otherwise add the same point twice.
        if (lastX != extremes.x) {
            condensed.push_back({.x = lastX, .low = extremes.low, .high = extremes.high});
        }
    });
    return condensed;
}

std::vector<SeriesPoint> CondenseUptime(const std::vector<SeriesPoint>& points,
                                        std::size_t daysPerGroup, std::size_t days) {
    std::vector<SeriesPoint> condensed;
    ForEachGroup(points, daysPerGroup, [&](auto begin, auto end) {
        const auto lowest = std::min_element(
            begin, end, [](const SeriesPoint& a, const SeriesPoint& b) { return a.y < b.y; });
        const std::size_t group = GroupOf(begin->x, daysPerGroup);
        const std::size_t firstDay = group * daysPerGroup;
        // The last group may be short, so its end is held to the last day. Of 10 days in groups of
        // 4, the last group has days 8 and 9 and its point lies at 8.5, while the first lies at
        // 1.5. The middle is that of the group's days, even where some have no uptime.
        const std::size_t lastDay = std::min(firstDay + daysPerGroup, days) - 1;
        condensed.push_back({.x = static_cast<double>(firstDay + lastDay) / 2, .y = lowest->y});
    });
    return condensed;
}

}  // namespace

ReportSeries CondenseReportSeries(const ReportSeries& series, std::size_t maxGroups) {
    const std::size_t days = series.dates.size();
    // A maxGroups of 0 means no condensing, which also keeps it out of the division below.
    if (maxGroups == 0 || days <= maxGroups) {
        return series;
    }
    // Rounded up so that the limit holds: 365 days in at most 100 groups gives 4 days each and 92
    // groups, while 3 days each would make 122.
    const std::size_t daysPerGroup = (days + maxGroups - 1) / maxGroups;
    // dates and sourceRows stay whole, so a day can still be looked up by its x. A group can yield
    // two average and two range points, so those vectors may hold up to twice maxGroups.
    // daysPerPoint is set anew, not multiplied, so the input should be an uncondensed series.
    return {.dates = series.dates,
            .sourceRows = series.sourceRows,
            .average = CondenseAverage(series.average, daysPerGroup),
            .range = CondenseRange(series.range, daysPerGroup),
            .uptime = CondenseUptime(series.uptime, daysPerGroup, days),
            .daysPerPoint = daysPerGroup};
}

std::string DescribeDay(const ReportRows::Row& row) {
    return DescribeReportDay(row).str();
}

TrText DescribeReportDay(const ReportRows::Row& row) {
    // The date does not pass through DescribeValue, so an empty one leaves the first line blank
    // instead of showing "—". The last argument of the other calls selects milliseconds over
    // percent.
    return TrText::Plain("%1\n%2\n%3\n%4\n%5")
        .arg(std::string(Trimmed(Cell(row, kDateColumn))))
        .arg(DescribeValue(ZARVO_TR("ReportDay", "可用率：%1"), Cell(row, kUptimeColumn), false))
        .arg(DescribeValue(ZARVO_TR("ReportDay", "平均：%1"), Cell(row, kAverageColumn), true))
        .arg(DescribeValue(ZARVO_TR("ReportDay", "最小：%1"), Cell(row, kMinimumColumn), true))
        .arg(DescribeValue(ZARVO_TR("ReportDay", "最大：%1"), Cell(row, kMaximumColumn), true));
}

}  // namespace zarvo
