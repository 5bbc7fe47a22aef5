// The chart points read from report documents: which cells are numbers, which rows each series
// leaves out, and the text a hovered day shows.
#include "monitor/report_rows.h"
#include "monitor/report_series.h"
#include "monitor/reports.h"
#include "tests/support/report_rows_fixture.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::FullRow;
using test::Row;
using test::TempWorkDir;
using test::WriteFile;

// The parser is stricter than strtod, which would take "1e3", "nan", "inf" and "0x10" and read "12
// ms" as 12. Blanks around the number, one sign and a missing digit on one side of the point are
// allowed; the rest of the text has to belong to the number.
TEST(ParseReportNumberTest, AcceptsPlainDecimalsOnly) {
    struct Case {
        const char* text;
        // Empty means the text is no number, which keeps it apart from a real 0.
        std::optional<double> number;
    };
    const std::vector<Case> cases = {
        {"100", 100},  {"99.5", 99.5}, {"0", 0},    {" 42\n", 42}, {"-3", -3},   {"+7", 7},
        {".5", 0.5},   {"5.", 5},      {"007", 7},  {"", {}},      {"   ", {}},  {"n/a", {}},
        {"99.5%", {}}, {"1e3", {}},    {"nan", {}}, {"inf", {}},   {"0x10", {}}, {"1.2.3", {}},
        {"12 ms", {}}, {"-", {}},      {".", {}},   {"+-1", {}},   {"１２", {}}, {"1,5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseReportNumber(c.text), c.number);
    }
}

// One report document with the series expected from it. The members have defaults, so a case names
// only what it expects and the rest is checked to be empty.
struct SeriesCase {
    const char* name = "";
    std::string document;
    std::vector<std::string> dates = {};
    // A point is the day and its value. The day is an index into the dates, not the number of the
    // row, and a day without a number has no point.
    std::vector<SeriesPoint> average = {};
    // The day, its minimum and its maximum.
    std::vector<RangePoint> range = {};
    std::vector<SeriesPoint> uptime = {};
};

std::vector<SeriesCase> SeriesCases() {
    // FullRow takes date, availability, average, minimum and maximum. A range needs both of its
    // ends: under "missing fields" day a has only a minimum and day b only a maximum, so there is
    // none. The other series do not depend on each other: a day may have an average and no
    // availability.
    return {
        {.name = "regular",
         .document = "<report>" + FullRow("2026-12-14", "99.5", "120", "30", "900") +
                     FullRow("2026-12-15", "100", "110", "20", "800") + "</report>",
         .dates = {"2026-12-14", "2026-12-15"},
         .average = {{0, 120}, {1, 110}},
         .range = {{0, 30, 900}, {1, 20, 800}},
         .uptime = {{0, 99.5}, {1, 100}}},
        {.name = "one row",
         .document = "<report>" + FullRow("d", "97", "5", "1", "9") + "</report>",
         .dates = {"d"},
         .average = {{0, 5}},
         .range = {{0, 1, 9}},
         .uptime = {{0, 97}}},
        // The dateless row adds no row, so the rows after it land one place early and their
        // values are dropped, as the report list shows them; the blank date is a row but no
        // day, so "c" is day 1 and holds no value.
        {.name = "rows without a date",
         .document = "<report>" + FullRow("a", "90", "10", "1", "20") +
                     Row("<uptime_percent>50</uptime_percent><resp_time_avg>7</resp_time_avg>") +
                     FullRow(" ", "80", "11", "2", "21") + FullRow("c", "70", "12", "3", "22") +
                     "</report>",
         .dates = {"a", "c"},
         .average = {{0, 10}},
         .range = {{0, 1, 20}},
         .uptime = {{0, 90}}},
        {.name = "missing fields",
         .document = "<report>" +
                     Row("<date>a</date><resp_time_avg>10</resp_time_avg>"
                         "<resp_time_min>1</resp_time_min>") +
                     Row("<date>b</date><uptime_percent>100</uptime_percent>"
                         "<resp_time_max>9</resp_time_max>") +
                     Row("<date>c</date>") + "</report>",
         .dates = {"a", "b", "c"},
         .average = {{0, 10}},
         .range = {},
         .uptime = {{1, 100}}},
        {.name = "values that are no numbers",
         .document = "<report>" + FullRow("a", "99.5%", "n/a", "1", "") +
                     FullRow("b", " 98 ", "1e3", "x", "30") + FullRow("c", "-", "15", "2", "40") +
                     "</report>",
         .dates = {"a", "b", "c"},
         .average = {{2, 15}},
         .range = {{2, 2, 40}},
         .uptime = {{1, 98}}},
        {.name = "no rows", .document = "<report/>"},
        {.name = "no document", .document = "<html>502 Bad Gateway"},
    };
}

TEST(BuildReportSeriesTest, DrawsWhatTheReportHoldsAndNothingElse) {
    TempWorkDir workDir;
    for (const SeriesCase& c : SeriesCases()) {
        SCOPED_TRACE(c.name);
        WriteFile("1.zv", c.document);
        // New rows for each case, so nothing of the previous document can show up in this one.
        ReportRows rows;
        ReadReport("1.zv", rows);
        const ReportSeries series = BuildReportSeries(rows);
        EXPECT_EQ(series.dates, c.dates);
        EXPECT_EQ(series.average, c.average);
        EXPECT_EQ(series.range, c.range);
        EXPECT_EQ(series.uptime, c.uptime);
        // Empty depends on the dates alone. A report with dated rows but no usable numbers still
        // has days.
        EXPECT_EQ(series.empty(), c.dates.empty());
        // Has to stop the test, since the loop below uses the index of a day for both lists.
        ASSERT_EQ(series.sourceRows.size(), series.dates.size());
        for (std::size_t day = 0; day < series.dates.size(); ++day) {
            // Each day must lead back to the row it came from. In "rows without a date" the blank
            // date takes row 1 but no day, so day 1, "c", has to point to row 2.
            EXPECT_EQ(rows.row(series.sourceRows[day])[0].find(series.dates[day]), 0u);
        }
    }
}

// Column 2 is the average, 3 the minimum and 4 the maximum. The low end is the minimum of "a", -4;
// the high end is the average of "b", 900, which lies above the only maximum, 700. Without rows
// both ends stay at 0.
TEST(BuildReportSeriesTest, ResponseTimeBoundsTakeInZeroAndEverySeries) {
    ReportRows rows;
    rows.insertItem(0, "a");
    rows.setItemText(0, 2, "50");
    rows.setItemText(0, 3, "-4");
    rows.setItemText(0, 4, "700");
    rows.insertItem(1, "b");
    rows.setItemText(1, 2, "900");
    EXPECT_EQ(BuildReportSeries(rows).responseTimeBounds(), (std::pair<double, double>{-4, 900}));
    EXPECT_EQ(BuildReportSeries(ReportRows{}).responseTimeBounds(),
              (std::pair<double, double>{0, 0}));
}

// Ten days: day d has the given average, minimum and maximum and availability; "" is no number.
ReportRows TenDays() {
    const char* averages[] = {"5", "1", "9", "2", "x", "2", "7", "3", "8", "4"};
    const char* minimums[] = {"3", "1", "2", "", "", "", "6", "5", "4", "1"};
    const char* maximums[] = {"8", "9", "7", "", "", "", "60", "50", "40", "10"};
    const char* uptimes[] = {"99", "98", "100", "97", "100", "", "50", "100", "100", "90"};
    ReportRows rows;
    for (std::size_t day = 0; day < 10; ++day) {
        // The index equals the number of rows so far, so each row goes to the end. The row must
        // exist before its cells are set.
        rows.insertItem(day, "d" + std::to_string(day));
        rows.setItemText(day, 1, uptimes[day]);
        rows.setItemText(day, 2, averages[day]);
        rows.setItemText(day, 3, minimums[day]);
        rows.setItemText(day, 4, maximums[day]);
    }
    return rows;
}

TEST(CondenseReportSeriesTest, KeepsEachGroupsExtremesAndEveryDate) {
    const ReportSeries full = BuildReportSeries(TenDays());
    // Ten days in at most 4 groups need 10 / 4 rounded up, 3 days each: 0 to 2, 3 to 5, 6 to 8,
    // and day 9 alone.
    const ReportSeries condensed = CondenseReportSeries(full, 4);  // groups of 3 days

    EXPECT_EQ(condensed.daysPerPoint, 3u);
    EXPECT_EQ(condensed.dates, full.dates);
    EXPECT_EQ(condensed.sourceRows, full.sourceRows);
    // The lowest and the highest average of a group stay on their own days: of 5, 1, 9 the 5 is
    // dropped. In days 3 to 5 the "x" is skipped and both 2s remain, as lowest and highest. Day 9
    // gives one point, not two.
    EXPECT_EQ(condensed.average,
              (std::vector<SeriesPoint>{{1, 1}, {2, 9}, {3, 2}, {5, 2}, {7, 3}, {8, 8}, {9, 4}}));
    // Days 3 to 5 have no range; the lone last day keeps its own.
    EXPECT_EQ(condensed.range,
              (std::vector<RangePoint>{{0, 1, 9}, {2, 1, 9}, {6, 4, 60}, {8, 4, 60}, {9, 1, 10}}));
    // Only the lowest availability of a group is kept, and it is placed on the group's middle day,
    // not on its own: 97 belongs to day 3 but stands at 4, and 50 belongs to day 6 but stands at
    // 7.
    EXPECT_EQ(condensed.uptime, (std::vector<SeriesPoint>{{1, 98}, {4, 97}, {7, 50}, {9, 90}}));
}

TEST(CondenseReportSeriesTest, ShortReportsStayAsTheyAre) {
    const ReportSeries full = BuildReportSeries(TenDays());
    // As many groups as days, more groups than days, and 0, which has to leave the report whole as
    // well and must not be used as a divisor.
    for (const std::size_t maxGroups : {10u, 11u, 0u}) {
        const ReportSeries same = CondenseReportSeries(full, maxGroups);
        EXPECT_EQ(same.daysPerPoint, 1u);
        EXPECT_EQ(same.average, full.average);
        EXPECT_EQ(same.range, full.range);
        EXPECT_EQ(same.uptime, full.uptime);
    }
}

TEST(DescribeDayTest, ShowsTheDateAndFourValuesWithUnitsOnlyOnNumbers) {
    struct Case {
        ReportRows::Row row;
        std::string text;
    };
    // Cells are trimmed before use, so " 7 " gets its unit as "7". An empty cell becomes a dash,
    // and text that is no number is shown as it stands, without a unit.
    const std::vector<Case> cases = {
        {{"2026-12-14", "99.5", "120", "30", "900"},
         "2026-12-14\n可用率：99.5 %\n平均：120 毫秒\n最小：30 毫秒\n最大：900 毫秒"},
        {{" d ", "n/a", "", " 7 ", "slow"}, "d\n可用率：n/a\n平均：—\n最小：7 毫秒\n最大：slow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeDay(c.row), c.text);
    }
}

}  // namespace
}  // namespace zarvo
