// Task reports: the rows they fill, where they are fetched from and where they are stored.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "monitor/fetch.h"
#include "monitor/report_rows.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "storage/staged_file.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Row = ReportRows::Row;
using test::ReadFile;
using test::TempWorkDir;
using test::WriteFile;

// Takes column 0 of every row and nothing else, so comparing its result checks the order of the
// rows. The other cells need a check of their own.
std::vector<std::string> Labels(const ReportRows& rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows.rows()) {
        labels.push_back(row[0]);
    }
    return labels;
}

TEST(ReportRowsTest, InsertItemAppendsPastTheEndAndInsertsElsewhere) {
    struct Step {
        std::size_t index;
        const char* label;
        std::size_t realIndex;
    };
    // The list grows a; a b; c a b; c a d b; c a d b e; c a d b e f. Index 5 with one row present
    // lands at 1, index 4 with four rows equals the size and appends, and the largest size_t must
    // append at 5 without wrapping round.
    const std::vector<Step> steps = {
        {0, "a", 0}, {5, "b", 1}, {0, "c", 0},
        {2, "d", 2}, {4, "e", 4}, {std::numeric_limits<std::size_t>::max(), "f", 5},
    };
    ReportRows rows;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(rows.insertItem(step.index, step.label), step.realIndex);
        // Reads the label back through the expected index, so a right return value with the row
        // put elsewhere would still fail.
        EXPECT_EQ(rows.row(step.realIndex)[0], step.label);
    }
    EXPECT_EQ(Labels(rows), (std::vector<std::string>{"c", "a", "d", "b", "e", "f"}));
    // A new row holds its label in column 0 and four empty cells. Comparing with a row built from
    // its own label checks the empty cells without repeating the order.
    for (const Row& row : rows.rows()) {
        EXPECT_EQ(row, (Row{row[0], "", "", "", ""}));
    }
}

TEST(ReportRowsTest, SetItemTextChangesOnlyCellsThatExist) {
    struct Step {
        std::size_t row;
        int column;
        const char* text;
        bool accepted;
    };
    // With two rows of five cells, rows 0 to 1 and columns 0 to 4 exist. Row 2 equals the size and
    // is refused here, although insertItem would append at that index. Column -1 and column 5 are
    // the nearest misses on either side. An empty text is a valid value and is accepted.
    const std::vector<Step> steps = {
        {0, 1, "99.9", true},   {1, 4, "870", true},  {0, 0, "relabelled", true},
        {2, 1, "past", false},  {9, 0, "far", false}, {0, -1, "before", false},
        {0, 5, "after", false}, {1, 2, "", true},
    };
    ReportRows rows;
    rows.insertItem(0, "first");
    rows.insertItem(1, "second");
    // Gives cell (1, 2) a text for the last step to clear. Without it, setting "" there would
    // change nothing and the final comparison could not tell whether the step had worked.
    rows.setItemText(1, 2, "temporary");
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " at " + std::to_string(step.row) + "," +
                     std::to_string(step.column));
        // A copy, not a reference: the comparison after a refused step needs the rows as they were
        // before the call.
        const std::vector<Row> before = rows.rows();
        EXPECT_EQ(rows.setItemText(step.row, step.column, step.text), step.accepted);
        if (!step.accepted) {
            EXPECT_EQ(rows.rows(), before);
        }
    }
    EXPECT_EQ(rows.rows(), (std::vector<Row>{{"relabelled", "99.9", "", "", ""},
                                             {"second", "", "", "", "870"}}));
}

// One report row with every field, in the order the service writes them.
std::string RowXml(const std::string& date, const std::string& uptime, const std::string& average,
                   const std::string& minimum, const std::string& maximum) {
    // The values go in as raw markup without escaping, so a caller must pass text that is already
    // valid inside an element.
    return "<row><date>" + date + "</date><uptime_percent>" + uptime +
           "</uptime_percent><resp_time_avg>" + average + "</resp_time_avg><resp_time_min>" +
           minimum + "</resp_time_min><resp_time_max>" + maximum + "</resp_time_max></row>";
}

const std::string kRow1 = RowXml("2026-12-13", "99.95", "310", "42", "1280");
const std::string kRow2 = RowXml("2026-12-14", "100", "205", "37", "990");
const std::string kRow3 = RowXml("2026-12-15", "98.10", "460", "51", "2210");
// The cells follow the argument order of RowXml: date, uptime, average, minimum, maximum. A change
// of column order has to be made in these rows and in the expected rows written out in the cases.
const Row kFull1{"2026-12-13", "99.95", "310", "42", "1280"};
const Row kFull2{"2026-12-14", "100", "205", "37", "990"};
const Row kFull3{"2026-12-15", "98.10", "460", "51", "2210"};
// What is left of a row whose place in the document no longer matches its place in the list: the
// date is inserted, but the other four values find no row to go into.
const Row kDateOnly2{"2026-12-14", "", "", "", ""};
const Row kDateOnly3{"2026-12-15", "", "", "", ""};

// One document and the rows expected from it. An empty row list covers both a valid document with
// nothing to show and one that cannot be read.
struct ReportCase {
    const char* what;
    std::optional<std::string> document;  // nullopt: no file at all
    std::vector<Row> rows;
};

const std::vector<ReportCase>& ReportCases() {
    // The expected rows fit a reader that uses a child's position both to insert the date and to
    // set the fields. With a comment at position 1, the second row has position 2: its date is
    // appended at index 1, while its fields aim at row 2, which does not exist. Whitespace-only
    // text takes no position, but a CDATA section holding one space does.
    static const std::vector<ReportCase> cases = {
        {"regular report",
         "<report>" + kRow1 + kRow2 + kRow3 + "</report>",
         {kFull1, kFull2, kFull3}},
        {"indented report",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>\n  " + kRow1 + "\n  " + kRow2 +
             "\n\t\r\n  " + kRow3 + "\n</report>\n",
         {kFull1, kFull2, kFull3}},
        {"row elements of any name",
         "<报表><day><date>d1</date><uptime_percent>1</uptime_percent></day><x><date>d2</date>"
         "</x></报表>",
         {{"d1", "1", "", "", ""}, {"d2", "", "", "", ""}}},
        {"fields before the date",
         "<report><row><uptime_percent>99.9</uptime_percent><resp_time_max>9</resp_time_max>"
         "<date>d1</date><resp_time_avg>5</resp_time_avg><resp_time_min>1</resp_time_min></row>" +
             kRow2 + "</report>",
         {{"d1", "", "5", "1", ""}, kFull2}},
        {"row without a date",
         "<report>" + kRow1 +
             "<row><uptime_percent>50</uptime_percent><resp_time_avg>7</resp_time_avg></row>" +
             kRow2 + kRow3 + "</report>",
         {kFull1, kDateOnly2, kDateOnly3}},
        {"comment among the rows",
         "<report>" + kRow1 + "<!-- gap -->" + kRow2 + "</report>",
         {kFull1, kDateOnly2}},
        {"processing instruction among the rows",
         "<report>" + kRow1 + "<?note x?>" + kRow2 + kRow3 + "</report>",
         {kFull1, kDateOnly2, kDateOnly3}},
        {"text among the rows",
         "<report>" + kRow1 + "\n  stray\n  " + kRow2 + "</report>",
         {kFull1, kDateOnly2}},
        {"CDATA among the rows",
         "<report>" + kRow1 + "<![CDATA[ ]]>" + kRow2 + "</report>",
         {kFull1, kDateOnly2}},
        {"comment before the rows",
         "<report><!-- all days -->" + kRow1 + kRow2 + "</report>",
         {{"2026-12-13", "", "", "", ""}, kDateOnly2}},
        {"values shown exactly",
         "<report><row><date> 2026-01-02 </date><uptime_percent>100</uptime_percent>"
         "<resp_time_avg>0.50</resp_time_avg><resp_time_min>&lt;1</resp_time_min>"
         "<resp_time_max><![CDATA[>9]]></resp_time_max></row></report>",
         {{" 2026-01-02 ", "100", "0.50", "<1", ">9"}}},
        {"date with markup inside",
         "<report><row><date>2026-<b>01</b><!-- x -->-02</date></row></report>",
         {{"2026-01-02", "", "", "", ""}}},
        {"other field names ignored",
         "<report><row><date>d1</date><extra>x</extra><uptime_percent>9</uptime_percent>"
         "<task_name>n</task_name></row></report>",
         {{"d1", "9", "", "", ""}}},
        {"field names are case-sensitive",
         "<report><row><Date>d0</Date><Uptime_Percent>1</Uptime_Percent><DATE>d0</DATE></row>" +
             kRow2 + "</report>",
         {kDateOnly2}},
        {"fields count only as children of the row",
         "<report><row><cells><date>d0</date></cells></row>" + kRow2 + "</report>",
         {kDateOnly2}},
        {"two dates in one row",
         "<report><row><date>a</date><date>b</date><uptime_percent>1</uptime_percent></row>"
         "</report>",
         {{"b", "1", "", "", ""}, {"a", "", "", "", ""}}},
        {"document element without children", "<report/>", {}},
        {"document element with only a comment", "<report>\n  <!-- none -->\n</report>", {}},
        {"HTML page", "<html><body><p>502 Bad Gateway<br></p></body></html>", {}},
        {"text after the document element", "<report>" + kRow1 + "</report>junk", {}},
        {"server error text", "500 Internal Server Error: the report could not be generated\n", {}},
        {"empty file", "", {}},
        {"missing file", std::nullopt, {}},
    };
    // The table is a function-local static, built on the first call and then kept, so the returned
    // reference stays valid for the rest of the run.
    return cases;
}

TEST(ReadReportTest, FillsRowsByTheirPositionInTheDocument) {
    for (const ReportCase& c : ReportCases()) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps the report of the case before from being read, which
        // matters most for the case that writes no file.
        TempWorkDir workDir;
        if (c.document) {
            WriteFile("report.zv", *c.document);
        }
        ReportRows rows;
        ReadReport("report.zv", rows);
        // For a document that is not well-formed this must be an empty list, even when a complete
        // row comes before the error, as in the case with "junk" after the document element. No
        // rows may be filled from a document that fails later on.
        EXPECT_EQ(rows.rows(), c.rows);
    }
}

TEST(ReportFileNameTest, AcceptsOnlyPlainFileNameComponents) {
    struct Case {
        // A std::string rather than a character pointer, so that an id can hold a NUL byte. The
        // case with "a\0b" passes the length 3 for the same reason: without it the id would end
        // after "a" and be accepted.
        std::string id;
        std::optional<std::string> fileName;
    };
    // Separators of both kinds, control bytes including 0x7F, and the names "." and ".." are
    // refused, while "..." is an ordinary name. The comparison with "list" is exact, so "List" and
    // "list.zv" pass. The id "user.ini" passes too, because the added ".zv" keeps its report apart
    // from the account file.
    const std::vector<Case> cases = {
        {"10001", "10001.zv"},
        {"", std::nullopt},  // a task without an id has no report
        {"中文", "中文.zv"},
        {"a.b", "a.b.zv"},
        {"...", "....zv"},
        {"a b", "a b.zv"},
        {"../x", std::nullopt},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"x/..", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"a\\b", std::nullopt},
        {"..\\x", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\rb", std::nullopt},
        {"a\tb", std::nullopt},
        {"\x01", std::nullopt},
        {"a\x7F", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        // Zarvo's own files are never a report.
        {"list", std::nullopt},
        {".zarvo-staged-list.zv.Ab12Cd", std::nullopt},
        {".zarvo-staged-", std::nullopt},
        {"user.ini", "user.ini.zv"},
        {"list.zv", "list.zv.zv"},
        {"List", "List.zv"},
        // Its staging temporary must fit in a folder entry: 231 bytes of id at most.
        {std::string(231, 'x'), std::string(231, 'x') + ".zv"},
        {std::string(232, 'x'), std::nullopt},
        {std::string(245, '7'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ReportFileName(c.id), c.fileName);
    }
}

// A task whose report file would be Zarvo's own gets no report, and stays a task.
TEST(PlanReportDownloadsTest, NeverPlansAReportOverZarvosOwnFiles) {
    // A task is written here as name, then id. The first two ids are refused, and the third gives
    // a report beside user.ini, not over it.
    const std::vector<task> tasks = {
        {"任务列表", "list"}, {"暂存", ".zarvo-staged-list.zv.Ab12Cd"}, {"账号", "user.ini"}};
    testing::internal::CaptureStderr();
    const std::vector<FetchJob> jobs = PlanReportDownloads(tasks, "http://127.0.0.1:8080");
    const std::string errors = testing::internal::GetCapturedStderr();
    // The check must stop the test on failure, because the next line indexes the first job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fileName, "user.ini.zv");
    // One line for each of the two refused ids, and none for the planned report.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2);
}

// After a good task list, the reports of tasks no longer listed go; the task list, the account,
// staging temporaries (removed at start-up, never here), listed reports and any other file stay.
TEST(RemoveVanishedReportsTest, DeletesOnlyReportsOfTasksNoLongerListed) {
    TempWorkDir workDir;
    fs::create_directory("other");
    // These names come close to a report without being one that may go: "zv" has no dot,
    // "10001.zv.bak" ends differently, and "other/9.zv" lies in a sub-folder, which the first call
    // must not enter.
    const std::vector<std::string> kept = {
        "list.zv",      "user.ini",  "10001.zv", "中文.zv",
        "user.ini.zv",  "notes.txt", "zv",       ".zarvo-staged-list.zv.Ab12Cd",
        "10001.zv.bak", "other/9.zv"};
    // The name ".zv" would belong to an empty id, which has no report, so no listed task can claim
    // it. The name "list.zv.zv" is the report of an id "list.zv", which is not listed, and not the
    // task list itself.
    const std::vector<std::string> vanished = {"10002.zv", "gone.zv", ".zv", "list.zv.zv"};
    for (const std::string& file : kept) {
        WriteFile(file, "kept");
    }
    for (const std::string& file : vanished) {
        WriteFile(file, "vanished");
    }
    // A folder whose name looks like a vanished report. It must neither be removed nor counted.
    fs::create_directory("folder.zv");
    // The ids "list" and "../x" have no report name, so they protect no file. That list.zv stays
    // is therefore a rule of its own and does not come from a listed task.
    const std::vector<task> listed = {{"首页", "10001"},
                                      {"中文", "中文"},
                                      {"账号", "user.ini"},
                                      {"任务列表", "list"},
                                      {"坏", "../x"}};

    EXPECT_EQ(RemoveVanishedReports(listed), vanished.size());

    for (const std::string& file : kept) {
        EXPECT_EQ(ReadFile(file), "kept") << file;
    }
    for (const std::string& file : vanished) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(fs::is_directory("folder.zv"));
    // Another folder, given by name; an empty task list means every report there has vanished.
    EXPECT_EQ(RemoveVanishedReports({}, "other"), 1u);
    EXPECT_TRUE(fs::is_empty("other"));
    // A folder that does not exist counts as one with nothing to remove, and the call returns
    // normally.
    EXPECT_EQ(RemoveVanishedReports({}, "missing"), 0u);
}

TEST(ReportUrlTest, EncodesTheIdAsOnePathSegment) {
    struct Case {
        std::string id;
        std::string segment;
    };
    // Letters, digits and the marks - . _ ~ stay as they are, and the other bytes become a percent
    // sign and two upper-case hex digits. Encoding goes byte by byte: 中 is E4 B8 AD in UTF-8 and
    // gives three escapes. The slash is encoded too, so an id cannot add a path segment.
    const std::vector<Case> cases = {
        {"10001", "10001"},
        {"", ""},
        {"a/b", "a%2Fb"},
        {"a b", "a%20b"},
        {"中", "%E4%B8%AD"},
        {"-._~AZaz09", "-._~AZaz09"},
        {"%", "%25"},
        {"?#&+=", "%3F%23%26%2B%3D"},
        {"../x", "..%2Fx"},
        {"a\\b", "a%5Cb"},
        {"\n\x7F\xFF", "%0A%7F%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(EncodePathSegment(c.id), c.segment);
        // The base address has a path of its own, "/api", which must be kept. Ids such as "../x"
        // get an address here as well: refusing them is left to the planning step, not to the
        // encoding.
        EXPECT_EQ(ReportUrl("http://127.0.0.1:8080/api", c.id),
                  "http://127.0.0.1:8080/api/site/task/" + c.segment + "/report.xml");
    }
}

TEST(PlanReportDownloadsTest, SkipsHostileIdsWithOneLineEachAndKeepsTheOrder) {
    // Nine tasks: three with usable ids, one without an id, and five whose ids are refused. The
    // usable ones stand first, in the middle and last, so a changed order would show in the jobs.
    const std::vector<task> tasks = {{"首页", "10001"}, {"up", "../x"},   {"empty", ""},
                                     {"slash", "a/b"},  {"中文", "中文"}, {"dots", ".."},
                                     {"dot", "."},      {"nl", "a\nb"},   {"last", "10002"}};
    const std::string base = "http://127.0.0.1:8080";

    testing::internal::CaptureStderr();
    const std::vector<FetchJob> jobs = PlanReportDownloads(tasks, base);
    const std::string errors = testing::internal::GetCapturedStderr();

    // The task without an id has no report to fetch, and no line: it is no fault.
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].url, base + "/site/task/10001/report.xml");
    EXPECT_EQ(jobs[0].fileName, "10001.zv");
    EXPECT_EQ(jobs[1].url, base + "/site/task/%E4%B8%AD%E6%96%87/report.xml");
    EXPECT_EQ(jobs[1].fileName, "中文.zv");
    EXPECT_EQ(jobs[2].url, base + "/site/task/10002/report.xml");
    EXPECT_EQ(jobs[2].fileName, "10002.zv");
    // The word "empty" is the name of the task without an id, so its absence shows that no message
    // mentions that task.
    EXPECT_EQ(errors.find("empty"), std::string::npos);
    // The five refused ids are ../x, a/b, "..", "." and the one with a line break. Printing that
    // line break unescaped would make six, so the count also checks that an id cannot split its
    // message.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5);
    EXPECT_TRUE(errors.ends_with("\n"));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(PlanReportDownloads({}, base).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The longest id that is safe is written through its staging temporary on a real folder; one
// byte more would fail with "File name too long" at every refresh, so it is no report at all.
TEST(ReportFileNameTest, TheLongestSafeIdCanBeStagedAndOneMoreCannot) {
    TempWorkDir workDir;
    std::string repeated;
    // The loop stops at exactly 231 bytes, because 77 characters of three bytes each make 231. A
    // bound counted in characters would let this id grow by the extra byte added below.
    while (repeated.size() < 231) {
        repeated += "中";  // three bytes each: the bound counts bytes
    }
    // The staging name is ".zarvo-staged-" with 14 bytes, the file name, and a suffix such as
    // ".Ab12Cd" with 7. For 231 bytes of id this makes 14 + 231 + 3 + 7 = 255, the usual limit of
    // a folder entry on Linux.
    for (const std::string& id : {std::string(231, 'x'), repeated}) {
        SCOPED_TRACE(id.size());
        const std::optional<std::string> name = ReportFileName(id);
        ASSERT_TRUE(name);
        StagedFile staged(*name);
        EXPECT_TRUE(staged.write("<report/>") && staged.commit()) << staged.error();
        EXPECT_TRUE(fs::exists(*name));
        // One byte more, and the temporary's name no longer fits.
        EXPECT_EQ(ReportFileName(id + "x"), std::nullopt);
        // Goes round ReportFileName on purpose and hands the long name straight to the staging
        // step. The failure shows that the bound matches what the file system really refuses, at
        // 256 bytes.
        StagedFile tooLong(id + "x.zv");
        EXPECT_FALSE(tooLong.isOpen());
        EXPECT_EQ(tooLong.error(), std::generic_category().message(ENAMETOOLONG));
    }
}

// Collects the tasks of a task list.
class TaskCollector : public TaskListSink {
public:
    // Alerts and images are dropped, since planning the downloads needs nothing but the tasks.
    void alert(const std::string&) override {}
    void taskRead(task record, TaskImage) override { tasks.push_back(std::move(record)); }
    std::vector<task> tasks;
};

// Every file and folder under `root`, relative to it.
std::set<std::string> Tree(const fs::path& root) {
    // A sorted set, because a directory iterator promises no order. Paths relative to the root
    // leave out the name of the temporary folder, so expected entries can be written as literals.
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.insert(fs::relative(entry.path(), root).string());
    }
    return entries;
}

// From the service's task list to report files: ids that are not plain file names are never
// fetched or stored, and every stored file lies in the working directory.
TEST(ReportDownloadTest, StoresReportsOnlyInsideTheWorkingDirectory) {
    TempWorkDir sandbox;
    fs::create_directories("work/a");  // lets "a/b" land in a sub-folder if it is not refused
    // The working directory is one level below the sandbox, so a report stored as "../x.zv" would
    // land inside the sandbox, where Tree still finds it.
    fs::current_path("work");
    const std::set<std::string> before = Tree(sandbox.path());

    demo::DemoConfig config;
    demo::DemoAccount account{"demo", "demo123", {}};
    // A demo task is written as id, then name, the other way round from a task. The fourth value
    // of 20001 makes the service answer its report with HTTP 500.
    account.tasks = {{"10001", "公司首页"}, {"../x", "上级"}, {"a/b", "斜杠"},
                     {"..", "点点"},        {"", "空编号"},   {"20001", "坏报表", false, true},
                     {"中文", "中文编号"},  {".", "点"}};
    // The account is copied into the configuration, so the local one can still be used for the
    // expected documents at the end.
    config.accounts.push_back(account);
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());

    ASSERT_TRUE(
        DownloadFile(service.baseUrl() + "/site/task/list.xml", kTaskListFile, "demo", "demo123")
            .ok());
    TaskCollector collector;
    ASSERT_EQ(ReadTaskList(kTaskListFile, collector), 0);
    // The reader passes on all eight tasks, bad ids included. Refusing an id happens later, when
    // the downloads are planned.
    ASSERT_EQ(collector.tasks.size(), account.tasks.size());

    // The capture spans planning and downloading, so the refusals and the HTTP error are counted
    // together.
    testing::internal::CaptureStderr();
    const std::vector<FetchJob> jobs = PlanReportDownloads(collector.tasks, service.baseUrl());
    const std::vector<FetchResult> results = DownloadFiles(jobs, "demo", "demo123");
    const std::string errors = testing::internal::GetCapturedStderr();

    // The results are for 10001, 20001 and 中文. The transfer code is 0 for all three, because an
    // HTTP 500 is still a completed transfer.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(),
                            [](const FetchResult& r) { return r.curlCode == 0; }));
    // Four refused ids, then the error answer of a broken report; the task without an id has
    // no report to ask for.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5);
    EXPECT_EQ(errors.find("/site/task//report.xml"), std::string::npos);
    EXPECT_NE(errors.find("HTTP 500 from /site/task/20001/report.xml\n"), std::string::npos);
    EXPECT_EQ(errors.find("curl told us"), std::string::npos);

    // Error answers are not stored.
    std::set<std::string> expectedTree = before;
    // The report of 20001 is missing from the expected files. Comparing whole trees also finds a
    // staging temporary left behind, which a check of single files would overlook.
    for (const char* file : {"list.zv", "10001.zv", "中文.zv"}) {
        expectedTree.insert((fs::path("work") / file).string());
    }
    EXPECT_EQ(Tree(sandbox.path()), expectedTree);

    // Both lists are sorted, so the order in which the requests arrived does not matter. They stay
    // vectors, not sets, so a path requested twice would fail.
    std::vector<std::string> paths = service.requestedPaths();
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expectedPaths = {"/site/task/list.xml", "/site/task/10001/report.xml",
                                              "/site/task/20001/report.xml",
                                              "/site/task/%E4%B8%AD%E6%96%87/report.xml"};
    std::sort(expectedPaths.begin(), expectedPaths.end());
    EXPECT_EQ(paths, expectedPaths);

    EXPECT_EQ(ReadFile("10001.zv"),
              demo::ReportDocument(account.tasks[0], config.reportRows, "UTF-8"));
    // Index 6 is the task 中文, counted in the order of the account's list. Adding or moving a task
    // above means changing this index.
    EXPECT_EQ(ReadFile("中文.zv"),
              demo::ReportDocument(account.tasks[6], config.reportRows, "UTF-8"));
    ReportRows rows;
    ReadReport("10001.zv", rows);
    // Has to hold before the first and last rows are read below, since an empty list has neither.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(config.reportRows));
    for (const Row& row : rows.rows()) {
        SCOPED_TRACE(row[0]);
        EXPECT_TRUE(std::none_of(row.begin(), row.end(), [](const auto& c) { return c.empty(); }));
    }
    // The oldest day is the first row and the newest the last, so the rows keep the order of the
    // document.
    EXPECT_EQ(rows.row(0)[0], "2026-11-16");
    EXPECT_EQ(rows.row(rows.size() - 1)[0], "2026-12-15");
}

}  // namespace
}  // namespace zarvo
