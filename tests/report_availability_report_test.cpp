// The availability report written as PDF (read back with pdftotext), CSV and HTML.
#include "report/availability_report.h"
#include "tests/support/csv_reader.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_workdir.h"

#include <QProcess>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarvo::report {
namespace {

using availability::DayValues;
using availability::Report;
using test::TempWorkDir;

// A task whose days of December 2026 are `uptime` each, but for day 15 at `worst`; days after
// `lastDay` have no data.
availability::TaskReport Task(std::string name, std::string id, double uptime, double worst,
                              int lastDay = 31) {
    const availability::Period december = *availability::ParsePeriod("2026-12");
    availability::DailyRows rows;
    for (const auto date : december.dates()) {
        // Days past `lastDay` get no row at all, not a row with zero uptime. They count as days
        // without data and stay out of the average.
        if (static_cast<unsigned>(date.day()) <= static_cast<unsigned>(lastDay)) {
            // Day 15 gets a row only when `lastDay` is 15 or later; with an earlier `lastDay`,
            // `worst` would go unused.
            const bool worstDay = date.day() == std::chrono::day{15};
            rows.push_back({.date = date, .uptime = worstDay ? worst : uptime, .responseMs = 120});
        }
    }
    // The one outage runs from hour 1 to hour 3 of the period, 7200 seconds. The PDF test expects
    // it as one outage of 2 hours, and the CSV test as "1" and "7200".
    return {.name = std::move(name),
            .id = std::move(id),
            .figures = availability::ComputeFigures(
                rows, december,
                std::vector<history::Outage>{
                    {.start = december.start() + 3600, .end = december.start() + 3 * 3600}},
                december.end())};
}

// Shared by the tests below, which depend on its order and size: the CSV test addresses records 1
// to 5 by position, and the HTML test counts charts for five tasks. Adding or moving a task means
// changing those numbers.
Report SampleReport() {
    const availability::Period december = *availability::ParsePeriod("2026-12");
    availability::AccountReport first{
        .account = {.userName = "demo", .service = "http://127.0.0.1:8080", .folder = "."},
        .taskListRead = true,
    };
    first.tasks.push_back(Task("公司首页", "10001", 100, 100));
    first.tasks.push_back(Task("用户登录接口", "10002", 99.5, 90.25, 20));
    first.tasks.push_back(Task("=HYPERLINK(\"http://x\")", "10003", 98, 97));
    // The name holds markup, a ready-made entity and the control character 0x01, which XML 1.0
    // does not allow. It must come out as plain text, with U+FFFD in place of the control
    // character.
    availability::TaskReport unreadable{.name = "支付网关 <b>&amp;</b>\x01", .id = "10004"};
    // nullopt means that the data could not be read, which differs from an empty list: the report
    // must say that there is no data and no event record, and not show zeros.
    unreadable.figures = availability::ComputeFigures(std::nullopt, december, std::nullopt, 0);
    first.tasks.push_back(unreadable);
    availability::AccountReport second{
        .account = {.userName = "shop", .service = "http://127.0.0.1:8081", .folder = "x"},
        .taskListRead = true,
    };
    second.tasks.push_back(Task("商城", "7", 95, 95));
    return {.period = december,
            .generated = december.end(),
            .historyRead = true,
            .accounts = {first, second}};
}

TEST(AvailabilityReport, PdfNamesEveryTaskWithItsFigures) {
    TempWorkDir dir;
    test::ScopedTimeZone zone("UTC");
    ASSERT_EQ(WriteReport(SampleReport(), ReportFormat::Pdf, QStringLiteral("report.pdf")), "");
    QProcess pdftotext;
    // -layout keeps the cells of a table row on one line of text, which lineWith relies on, and
    // the final "-" sends the text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), QStringLiteral("report.pdf"), QStringLiteral("-")});
    // Also false when pdftotext could not be started, so a machine without the tool fails here and
    // not at the comparisons below.
    ASSERT_TRUE(pdftotext.waitForFinished(30'000));
    ASSERT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Returns the first line holding the name, so the table row must come before any later
    // mention, such as the list of days without data. simplified() turns runs of spaces into one,
    // which keeps the expected strings independent of column widths. A name not found gives an
    // empty line.
    const auto lineWith = [&](const QString& name) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.contains(name)) {
                return line.simplified();
            }
        }
        return QString();
    };
    struct Expected {
        QString name;
        QString figures;
    };
    // Percentages are cut to two places, not rounded: 99.0375 shows as 99.03, and (30 × 98 + 97) /
    // 31 = 97.967… as 97.96. The first task has 100 on all days, so its worst day is a tie, and
    // the earliest date is shown.
    const std::vector<Expected> expected{
        {QStringLiteral("公司首页"),
         QStringLiteral("100.00 % 31 / 31 120 ms 2026-12-01（100.00 %）")},
        // (19 × 99.5 + 90.25) / 20 = 99.0375
        {QStringLiteral("用户登录接口"),
         QStringLiteral("99.03 % 20 / 31 120 ms 2026-12-15（90.25 %）")},
        {QStringLiteral("=HYPERLINK"), QStringLiteral("97.96 % 31 / 31")},
        {QStringLiteral("支付网关"), QStringLiteral("无数据 0 / 31 无数据 无数据 无事件记录")},
        {QStringLiteral("商城"), QStringLiteral("95.00 % 31 / 31")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_TRUE(lineWith(e.name).contains(e.figures)) << lineWith(e.name).toStdString();
    }
    EXPECT_TRUE(lineWith(QStringLiteral("公司首页")).contains(QStringLiteral("1 次，共 2 小时")));
    EXPECT_TRUE(text.contains(QStringLiteral("账号 demo @ http://127.0.0.1:8080")));
    EXPECT_TRUE(text.contains(QStringLiteral("账号 shop @ http://127.0.0.1:8081")));
    EXPECT_TRUE(text.contains(QStringLiteral("计算方法")));
    // The days without data are named.
    EXPECT_TRUE(text.contains(QStringLiteral("用户登录接口：2026-12-21–2026-12-31")));
    EXPECT_TRUE(text.contains(QStringLiteral("报告文件读不出来，全部 31 天无数据")));
}

TEST(AvailabilityReport, CsvCellsAreNeutralised) {
    const QByteArray bytes = ReportCsv(SampleReport());
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the byte-order mark, which would otherwise stick to the first
    // header cell.
    const auto records = test::ParseCsv(bytes.mid(3).toStdString());
    ASSERT_TRUE(records);
    // One header record and five tasks. The check is fatal because the lines below index up to
    // record 5.
    ASSERT_GE(records->size(), 6u);
    EXPECT_EQ((*records)[0][2], "监控项目");
    EXPECT_EQ((*records)[1][2], "公司首页");
    EXPECT_EQ((*records)[1][6], "100.00");
    EXPECT_EQ((*records)[1][12], "1");
    EXPECT_EQ((*records)[1][13], "7200");
    EXPECT_EQ((*records)[2][15], "2026-12-21–2026-12-31");
    // A formula becomes text, as in the event history's export.
    EXPECT_EQ((*records)[3][2], "'=HYPERLINK(\"http://x\")");
    // Looks at the raw bytes, since the parser has already removed the quoting. The apostrophe
    // stands inside the quoted cell, and the quotes of the formula are doubled.
    EXPECT_TRUE(bytes.contains("\"'=HYPERLINK(\"\"http://x\"\")\""));
    EXPECT_EQ((*records)[4][6], "无数据");
    EXPECT_EQ((*records)[5][0], "shop");
}

TEST(AvailabilityReport, HtmlIsWellFormed) {
    const QByteArray bytes = ReportHtml(SampleReport());
    QByteArray xml = bytes;
    xml.replace("<!DOCTYPE html>", "");  // the reader wants no doctype without its DTD
    // Read whole once for its form and elements, then once more for the cells' text.
    QXmlStreamReader reader(xml);
    int charts = 0;
    int rects = 0;
    // atEnd() is also true after a parse error, so the loop stops at malformed markup. Only the
    // hasError() check behind it tells that apart from a complete read.
    while (!reader.atEnd()) {
        reader.readNext();
        charts += reader.isStartElement() && reader.name() == QLatin1String("svg");
        rects += reader.isStartElement() && reader.name() == QLatin1String("rect");
    }
    ASSERT_FALSE(reader.hasError())
        << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    QStringList cells;
    QXmlStreamReader cellReader(xml);
    while (!cellReader.atEnd()) {
        if (cellReader.readNext() == QXmlStreamReader::StartElement &&
            cellReader.name() == QLatin1String("td")) {
            // Without IncludeChildElements, an element inside a cell would be an error. The call
            // leaves the reader on the cell's end tag, so the loop goes on with what follows.
            cells << cellReader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // One chart per task and one bar per day of the month, 155 in all. Days without data have
    // their bar too, even for the task whose rows could not be read.
    EXPECT_EQ(charts, 5);
    EXPECT_EQ(rects, 5 * 31);
    // Outside text stays text.
    EXPECT_TRUE(cells.contains(QStringLiteral("支付网关 <b>&amp;</b>\uFFFD")));
    EXPECT_TRUE(cells.contains(QStringLiteral("99.03 %")));
    // Searches the original bytes, not the parsed text: the task name must be escaped in the file,
    // and the report itself may not use a <b> element either.
    EXPECT_FALSE(bytes.contains("<b>"));
}

// The extension is matched without regard to case and needs its dot, so "pdf" alone has no format.
// Other spellings such as .htm give nullopt and no default.
TEST(AvailabilityReport, FormatFollowsTheExtension) {
    EXPECT_EQ(ReportFormatOf(QStringLiteral("a.pdf")), ReportFormat::Pdf);
    EXPECT_EQ(ReportFormatOf(QStringLiteral("/x/a.CSV")), ReportFormat::Csv);
    EXPECT_EQ(ReportFormatOf(QStringLiteral("a.html")), ReportFormat::Html);
    EXPECT_EQ(ReportFormatOf(QStringLiteral("a.htm")), std::nullopt);
    EXPECT_EQ(ReportFormatOf(QStringLiteral("pdf")), std::nullopt);
}

TEST(AvailabilityReport, AnUnwritableFileSaysWhy) {
    TempWorkDir dir;
    // WriteReport returns an empty string on success and a message otherwise. The missing folder
    // must lead to a message and must not be created on the way.
    EXPECT_NE(WriteReport(SampleReport(), ReportFormat::Csv, QStringLiteral("missing/r.csv")), "");
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

}  // namespace
}  // namespace zarvo::report
