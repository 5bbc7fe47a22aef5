/*
 * Turns rows of report text into chart series and into a text for one day. BuildReportSeries walks
 * the rows once, drops those without a date and numbers the rest 0, 1, 2 and so on as x. A cell
 * that ParseReportNumber refuses yields no point, so a series can be shorter than `dates`; points
 * are matched to days by x, not by their position. DescribeDay asks the same parser whether a
 * value gets a unit.
 */
#include "monitor/report_series.h"

#include <algorithm>
#include <charconv>

namespace zarvo {

namespace {

constexpr int kDateColumn = 0;
constexpr int kUptimeColumn = 1;
constexpr int kAverageColumn = 2;
constexpr int kMinimumColumn = 3;
constexpr int kMaximumColumn = 4;

// Compares characters directly because std::isspace is undefined for negative char values, which
// bytes of UTF-8 text can be.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result points into the caller's text, which has to outlive it; blank text gives an empty
// view.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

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
    // Refuses "" and "." for want of a digit, while "5." and ".5" pass.
    return sawDigit;
}

const std::string& Cell(const ReportRows::Row& row, int column) {
    return row[static_cast<std::size_t>(column)];
}

std::optional<double> CellNumber(const ReportRows::Row& row, int column) {
    return ParseReportNumber(Cell(row, column));
}

// One line of a day's description: the heading, then the value with its unit when it is a number.
std::string DescribeValue(const char* heading, const std::string& cell, const char* unit) {
    std::string line = heading;
    line += "：";
    const std::string_view value = Trimmed(cell);
    if (value.empty()) {
        line += "—";
    } else {
        line += value;
        if (ParseReportNumber(value)) {
            line += unit;
        }
    }
    return line;
}

}  // namespace

// Both bounds start at 0, so zero is within them whatever the data: averages of 80 and 120 give
// {0, 120}, and an empty series gives {0, 0}.
std::pair<double, double> ReportSeries::responseTimeBounds() const {
    double lowest = 0;
    double highest = 0;
    for (const SeriesPoint& point : average) {
        lowest = std::min(lowest, point.y);
        highest = std::max(highest, point.y);
    }
    for (const RangePoint& point : range) {
        // Both ends go into both comparisons, so a row whose minimum exceeds its maximum is still
        // covered.
        lowest = std::min({lowest, point.low, point.high});
        highest = std::max({highest, point.low, point.high});
    }
    return {lowest, highest};
}

std::optional<double> ParseReportNumber(std::string_view text) {
    text = Trimmed(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Needed before from_chars, which would itself take "inf", "nan" or a second minus sign, as in
    // "--5".
    if (!IsPlainDecimal(digits)) {
        return std::nullopt;
    }
    // from_chars takes no '+'; the sign is put back by hand.
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    // A run of digits too large for a double passes the check above and is refused here.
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
        // Taken before the date is added, so x is the index of this day in `dates` and
        // `sourceRows`. With a blank date in the second of three rows, x is 0 and 1 while
        // `sourceRows` holds 0 and 2.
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
        // A range needs both ends; with one missing the day keeps its date and its other points.
        if (minimum && maximum) {
            series.range.push_back({.x = x, .low = *minimum, .high = *maximum});
        }
    }
    return series;
}

std::string DescribeDay(const ReportRows::Row& row) {
    std::string text(Trimmed(Cell(row, kDateColumn)));
    text += '\n' + DescribeValue("可用率", Cell(row, kUptimeColumn), " %");
    text += '\n' + DescribeValue("平均", Cell(row, kAverageColumn), " 毫秒");
    text += '\n' + DescribeValue("最小", Cell(row, kMinimumColumn), " 毫秒");
    text += '\n' + DescribeValue("最大", Cell(row, kMaximumColumn), " 毫秒");
    return text;
}

}  // namespace zarvo
