// Availability figures computed from report files and a history database in a temporary folder.
#include "availability/availability.h"
#include "availability/report_model.h"
#include "history/history_recorder.h"
#include "monitor/task_list.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo::availability {
namespace {

using test::ScopedTimeZone;
using test::TempWorkDir;
using test::WriteFile;

// Checks availability figures for a period, the period parser and the strip of recent days. The
// first test runs a table of cases: each writes an account, a task list and perhaps a report into
// a fresh working folder, records refreshes into history.sqlite, closes it, and compares what
// BuildReport reads back from those files. Files are named by relative path, so the temporary
// folder must exist before anything is written. The later tests call the parser and the day
// helpers directly.
constexpr Seconds kDay = 86400;
// 2026-12-01 00:00:00 UTC.
constexpr Seconds kDecember = 1796083200;

// The figures are passed as text so that a case can give values that are no number, such as "n/a"
// or an empty string.
std::string Row(int day, const std::string& uptime, const std::string& average = "100") {
    char date[16];
    std::snprintf(date, sizeof date, "2026-12-%02d", day);
    return std::string("<row><date>") + date + "</date><uptime_percent>" + uptime +
           "</uptime_percent><resp_time_avg>" + average +
           "</resp_time_avg><resp_time_min>1</resp_time_min><resp_time_max>900</resp_time_max>"
           "</row>";
}

// Days `from` to `to` of December at 100 %, 100 ms.
std::string Days(int from, int to) {
    std::string rows;
    // Both ends count: Days(1, 9) gives nine rows and Days(13, 31) nineteen, the 28 days with data
    // that the second case expects.
    for (int day = from; day <= to; ++day) {
        rows += Row(day, "100");
    }
    return rows;
}

std::string ReportOf(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>" + rows + "</report>\n";
}

struct FigureCase {
    const char* what;
    std::optional<std::string> report;         // none: no file
    std::vector<history::TaskSeen> refreshes;  // one failing flag per day's refresh, see below
    // Also picks the timetable: exactly kDecember means one refresh a day, any other value the
    // timing of the spanning case.
    Seconds firstRefresh = kDecember;
    bool readable = true;
    int daysWithData = 0;
    std::optional<double> availability;
    std::optional<double> averageResponse;
    std::string worstDay;  // empty: none
    std::string daysWithoutData;
    // An empty OutageFigures{} expects a history that was read and holds no outage; none would
    // expect that no history could be read.
    std::optional<OutageFigures> outages;
};

// Id 1 is the task in the list.zv below and the stem of its report 1.zv, so history and report
// meet in one task.
const history::TaskSeen kPassing{.id = "1", .name = "首页"};
const history::TaskSeen kFailing{.id = "1", .name = "首页", .failing = true};

TEST(AvailabilityFigures, FromReportsAndHistory) {
    // kDecember is midnight in UTC. In another zone the month would begin at another moment, and
    // the outage cut at its start would have another length.
    ScopedTimeZone zone("UTC");
    // Means are taken over the days with data only: the first case gives (3000 + 96.5) / 31, about
    // 99.89 %. In the second, the 10th has no number and the 11th and 12th no row, so one run of
    // three days is without data, and the 0 % of 30 November counts nowhere. When all days are
    // equal, the earliest is the worst day.
    const std::vector<FigureCase> cases{
        {.what = "a full month",
         .report = ReportOf(Days(1, 14) + Row(15, "96.5", "300") + Days(16, 31)),
         .refreshes = {kPassing, kFailing, kPassing},  // one day of outage, on the 2nd
         .daysWithData = 31,
         .availability = (30 * 100 + 96.5) / 31,
         .averageResponse = (30 * 100 + 300) / 31.0,
         .worstDay = "2026-12-15",
         .outages = OutageFigures{.count = 1, .total = kDay, .longest = kDay}},
        {.what = "days missing, a day without a number, one from another month",
         .report = ReportOf(Days(1, 9) + Row(10, "n/a", "") + Days(13, 31) +
                            "<row><date>2026-11-30</date><uptime_percent>0</uptime_percent></row>"),
         .daysWithData = 28,
         .availability = 100,
         .averageResponse = 100,
         .worstDay = "2026-12-01",
         .daysWithoutData = "2026-12-10\xE2\x80\x93"
                            "2026-12-12",
         .outages = OutageFigures{}},
        {.what = "comment rows in a report",
         .report = ReportOf("<!-- generated -->" + Days(1, 15) + "<!-- half -->" + Row(16, "90") +
                            Days(17, 31)),
         .daysWithData = 31,
         .availability = (30 * 100 + 90) / 31.0,
         .averageResponse = 100,
         .worstDay = "2026-12-16",
         .outages = OutageFigures{}},
        {.what = "a task added mid-month",
         .report = ReportOf(Days(20, 31)),
         .daysWithData = 12,
         .availability = 100,
         .averageResponse = 100,
         .worstDay = "2026-12-20",
         .daysWithoutData = "2026-12-01\xE2\x80\x93"
                            "2026-12-19",
         .outages = OutageFigures{}},
        {.what = "an outage that spans the period's start",
         .report = ReportOf(Days(1, 31)),
         // Failing from 30 November noon to 1 December 06:00.
         .refreshes = {kPassing, kFailing, kPassing},
         .firstRefresh = kDecember - kDay / 2 - 1,
         .daysWithData = 31,
         .availability = 100,
         .averageResponse = 100,
         .worstDay = "2026-12-01",
         .outages = OutageFigures{.count = 1, .total = kDay / 4, .longest = kDay / 4}},
        {.what = "a report that cannot be read",
         .report = "<html><body>502 Bad Gateway",
         .readable = false,
         .daysWithoutData = "2026-12-01\xE2\x80\x93"
                            "2026-12-31",
         .outages = OutageFigures{}},
        {.what = "no report file",
         .readable = false,
         .daysWithoutData = "2026-12-01\xE2\x80\x93"
                            "2026-12-31",
         .outages = OutageFigures{}},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        WriteFile("user.ini", "[UserInfo]\nUserName=demo\n");
        WriteFile("list.zv",
                  "<tasks><task><task_id>1</task_id><task_name>首页</task_name></task></tasks>");
        // Without a report the file is not made at all, which must give the same figures as one
        // that cannot be parsed.
        if (c.report) {
            WriteFile("1.zv", *c.report);
        }
        // Its apiBase names the service for the recorder and it also goes to AccountsOf, so both
        // sides speak of the same account.
        const AppSettings settings;
        {
            // The store and recorder live in a block of their own, so the database is closed
            // before BuildReport opens it by name. Cases without refreshes still leave an empty
            // history behind, hence their zero outage figures.
            auto opened = history::Store::Open(
                "history.sqlite",
                {.taskKey =
                     [](std::string_view id, std::string_view name) {
                         return TaskKeyOf({.name = std::string(name), .id = std::string(id)});
                     }},
                c.firstRefresh);
            ASSERT_TRUE(opened.store);
            history::Recorder recorder(*opened.store);
            // The first refresh sees the task, then one refresh a day (the spanning case: at
            // noon, then 18 hours later).
            Seconds time = c.firstRefresh;
            for (std::size_t i = 0; i < c.refreshes.size(); ++i) {
                ASSERT_TRUE(recorder
                                .recordTaskList({.service = settings.apiBase, .userName = "demo"},
                                                {c.refreshes[i]}, time)
                                .ok());
                // In the spanning case the second refresh falls one second after the first, at
                // kDecember - 43200, and the third 64800 s later, at kDecember + 21600. Only the
                // 21600 s inside December count, which is kDay / 4.
                time += c.firstRefresh == kDecember ? kDay : (i == 0 ? 1 : kDay * 3 / 4);
            }
        }
        const Period december = *ParsePeriod("2026-12");
        const Report report = BuildReport(AccountsOf(settings, dir.path()), december,
                                          "history.sqlite", kDecember + 40 * kDay);
        ASSERT_EQ(report.accounts.size(), 1u);
        ASSERT_EQ(report.accounts[0].tasks.size(), 1u);
        const TaskFigures& figures = report.accounts[0].tasks[0].figures;
        EXPECT_EQ(figures.readable, c.readable);
        EXPECT_EQ(figures.daysWithData, c.daysWithData);
        ASSERT_EQ(figures.availability.has_value(), c.availability.has_value());
        if (c.availability) {
            EXPECT_DOUBLE_EQ(*figures.availability, *c.availability);
        }
        ASSERT_EQ(figures.averageResponseMs.has_value(), c.averageResponse.has_value());
        if (c.averageResponse) {
            EXPECT_DOUBLE_EQ(*figures.averageResponseMs, *c.averageResponse);
        }
        EXPECT_EQ(figures.worstDay ? DateText(figures.worstDay->date) : "", c.worstDay);
        EXPECT_EQ(DateRunsText(figures.daysWithoutData()), c.daysWithoutData);
        EXPECT_EQ(figures.outages, c.outages);
        // Each day of the month has an entry, with data or without, even when there is no report.
        EXPECT_EQ(figures.days.size(), 31u);
    }
}

TEST(AvailabilityFigures, NoHistoryGivesNoOutageFigures) {
    TempWorkDir dir;
    WriteFile("user.ini", "[UserInfo]\nUserName=demo\n");
    WriteFile("list.zv",
              "<tasks><task><task_id>1</task_id><task_name>A</task_name></task></tasks>");
    const Report report = BuildReport(AccountsOf({}, dir.path()), *ParsePeriod("2026-12"),
                                      "missing/history.sqlite", kDecember);
    EXPECT_FALSE(report.historyRead);
    // No figures at all, not zero outages: a missing history cannot tell that nothing failed.
    EXPECT_FALSE(report.accounts.at(0).tasks.at(0).figures.outages);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST(AvailabilityPeriod, ReadsMonthsAndRanges) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::string>> days;
    };
    // Accepted are a whole month, or two dates joined by two dots with both ends included. A
    // single date, reversed ends, a day that does not exist and a span of a hundred years are
    // refused.
    const std::vector<Case> cases{
        {"2026-12", std::pair{"2026-12-01", "2026-12-31"}},
        {"2028-02", std::pair{"2028-02-01", "2028-02-29"}},
        {"2026-12-05..2026-12-05", std::pair{"2026-12-05", "2026-12-05"}},
        {"2026-11-20..2026-12-10", std::pair{"2026-11-20", "2026-12-10"}},
        {"2026-13", std::nullopt},
        {"2026-2", std::nullopt},
        {"2026-12-10..2026-12-01", std::nullopt},
        {"2026-02-30..2026-03-01", std::nullopt},
        {"2026-12-01..", std::nullopt},
        {"2026-12-01", std::nullopt},
        {"2000-01-01..2099-12-31", std::nullopt},
        {" 2026-12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto period = ParsePeriod(c.text);
        ASSERT_EQ(period.has_value(), c.days.has_value());
        if (period) {
            EXPECT_EQ(DateText(period->first), c.days->first);
            EXPECT_EQ(DateText(period->last), c.days->second);
        }
    }
    const Date today = *ParseDate("2027-01-03");
    // The previous month of a January lies in the year before. This month ends with today, not
    // with the 31st, and the seven days include today: four in December and three in January.
    EXPECT_EQ(LastMonth(today).text(), "2026-12");
    EXPECT_EQ(ThisMonth(today).text(), "2027-01-01..2027-01-03");
    EXPECT_EQ(LastDays(today, 7).text(), "2026-12-28..2027-01-03");
}

TEST(AvailabilityFigures, DaysAreClassedByTheirAvailability) {
    EXPECT_EQ(ClassOf(100), DayClass::Good);
    EXPECT_EQ(ClassOf(99), DayClass::Good);
    // The lower bounds 99 and 95 belong to the better class, and the value is not rounded first:
    // 98.99 is already Fair.
    EXPECT_EQ(ClassOf(98.99), DayClass::Fair);
    EXPECT_EQ(ClassOf(95), DayClass::Fair);
    EXPECT_EQ(ClassOf(94.9), DayClass::Poor);
    EXPECT_EQ(ClassOf(std::nullopt), DayClass::NoData);
}

// The tree's strip: the 30 days up to today, the 7-day figure over the last of them.
TEST(AvailabilityFigures, RecentDaysEndWithToday) {
    ReportRows rows;
    for (int day = 1; day <= 31; ++day) {
        const std::size_t row =
            rows.insertItem(rows.size(), DateText(Date{std::chrono::year{2026} / 12 / day}));
        rows.setItemText(row, 1, day >= 25 ? "90" : "100");
        rows.setItemText(row, 2, "10");
    }
    // Thirty days ending on 2 January start on 4 December, so index 23 is 27 December and index 29
    // is 2 January.
    const RecentFigures recent = Recent(DailyRowsOf(rows), *ParseDate("2027-01-02"));
    EXPECT_EQ(DateText(recent.dayAt(0)), "2026-12-04");
    EXPECT_EQ(DateText(recent.dayAt(kStripDays - 1)), "2027-01-02");
    EXPECT_EQ(recent.classes[0], DayClass::Good);                 // 4 December, 100 %
    EXPECT_EQ(recent.classes[23], DayClass::Poor);                // 27 December, 90 %
    EXPECT_EQ(recent.classes[kStripDays - 1], DayClass::NoData);  // 2 January
    EXPECT_DOUBLE_EQ(*DayOf(DailyRowsOf(rows), recent.dayAt(23)).uptime, 90);
    EXPECT_FALSE(DayOf(DailyRowsOf(rows), recent.dayAt(kStripDays - 1)).uptime);
    // 27 to 31 December at 90 % (5 days), 1 and 2 January without data.
    EXPECT_DOUBLE_EQ(*recent.sevenDays, 90);
    // 4 to 24 December are 21 days at 100 %, 25 to 31 December 7 days at 90 %; the two January
    // days have no data and are not divided by, which gives 97.5.
    EXPECT_DOUBLE_EQ(*recent.thirtyDays, (21 * 100 + 7 * 90) / 28.0);
    EXPECT_DOUBLE_EQ(*recent.thirtyDayResponseMs, 10);
    const RecentFigures unreadable = Recent(std::nullopt, *ParseDate("2027-01-02"));
    EXPECT_FALSE(unreadable.readable);
    EXPECT_FALSE(unreadable.sevenDays);
    EXPECT_EQ(unreadable.classes[0], DayClass::NoData);
    EXPECT_FALSE(DayOf(std::nullopt, unreadable.dayAt(0)).uptime);
}

}  // namespace
}  // namespace zarvo::availability
