// The availability report from the command line: the program run as a process of its own with no
// display, on stored reports of two accounts, beside a running Zarvo too.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "settings/account_folder.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "tests/support/csv_reader.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;
using test::ZarvoProcess;

constexpr char kShopService[] = "http://127.0.0.1:8081";

// Builds the stored list from id and name pairs. The text goes in unescaped, so names must not
// hold characters such as "<" or "&".
std::string TaskList(const std::vector<std::pair<std::string, std::string>>& tasks) {
    std::string text = "<tasks>";
    for (const auto& [id, name] : tasks) {
        text += "<task><task_id>" + id + "</task_id><task_name>" + name + "</task_name></task>";
    }
    return text + "</tasks>";
}

// December 2026 at `uptime` every day, response time 200 ms.
std::string December(const std::string& uptime) {
    std::string text = "<report>";
    for (int day = 1; day <= 31; ++day) {
        // Days below ten get a leading zero: day 3 becomes 2026-12-03.
        text += "<row><date>2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                "</date><uptime_percent>" + uptime +
                "</uptime_percent><resp_time_avg>200</resp_time_avg></row>";
    }
    return text + "</report>";
}

// The program with no display of any kind to connect to.
QProcessEnvironment WithoutDisplay(const std::filesystem::path& configHome) {
    QProcessEnvironment environment = test::ZarvoEnvironment(configHome);
    // Taken out after the test environment is built, so that neither an inherited display nor a Qt
    // platform chosen there reaches the program.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

// Lays out a working folder as a monitoring program would have left it, with no service running:
// the main account "demo" at the top, the further account "shop" in its own subfolder, and the
// settings under a separate configuration folder. Each test starts the real program in that folder
// and judges it by exit code, standard error and the files it leaves.
class AvailabilityReportRun : public testing::Test {
protected:
    void SetUp() override {
        // The main account and a further one, each with its stored list and reports.
        ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));
        // The second name starts with "=", which a spreadsheet would take for a formula; the CSV
        // test expects it with an apostrophe in front.
        WriteFile(work.path() / "list.zv", TaskList({{"1", "公司首页"}, {"2", "=1+2"}}));
        WriteFile(work.path() / "1.zv", December("99.5"));
        WriteFile(work.path() / "2.zv", "<report><row>");  // cut short: cannot be read
        AppSettings settings{.apiBase = "http://127.0.0.1:9"};
        settings.accounts.push_back({.userName = "shop", .apiBase = kShopService});
        ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf", settings));
        // The folder name is derived from user and service together, so both must equal the values
        // stored in the settings above, or the program would look for the shop's reports
        // elsewhere.
        const auto shop = work.path() / AccountFolder("shop", kShopService);
        std::filesystem::create_directories(shop);
        WriteFile(shop / "list.zv", TaskList({{"7", "商城"}}));
        WriteFile(shop / "7.zv", December("96"));
    }

    // Runs the program to its end and hands back the finished process for its exit code and error
    // text. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; a run that hangs is reported after 30 seconds.
    std::unique_ptr<ZarvoProcess> run(const QStringList& arguments) {
        auto zarvo =
            std::make_unique<ZarvoProcess>(work.path(), arguments, WithoutDisplay(configHome));
        EXPECT_TRUE(zarvo->waitForEnd(30s));
        EXPECT_TRUE(zarvo->exitedNormally());
        return zarvo;
    }

    // Must stay the first member: the two paths below are initialised from it, and members are
    // initialised in the order of declaration.
    test::TempWorkDir work;
    std::filesystem::path configHome = work.path() / "config";
    std::filesystem::path out = work.path() / "out";
};

TEST_F(AvailabilityReportRun, WritesEveryAccountsFiguresWithoutADisplay) {
    // Made by the test before the run, since a report into a folder that does not exist is
    // refused.
    std::filesystem::create_directories(out);
    auto snapshot = test::FileSnapshot(work.path());
    const auto zarvo = run({QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
                            QStringLiteral("--output"), QStringLiteral("out/r.csv")});
    EXPECT_EQ(zarvo->exitCode(), 0) << zarvo->standardError();
    const std::string csv = ReadFile(out / "r.csv");
    // Guards the substr below, which skips the three bytes in front of the header and would throw
    // on a shorter text.
    ASSERT_GT(csv.size(), 3u);
    const auto records = test::ParseCsv(csv.substr(3));
    ASSERT_TRUE(records);
    // Record 0 is the header, so three tasks need four records.
    ASSERT_GE(records->size(), 4u);
    // Account, task, availability, days with data, average response time.
    const auto figures = [](const std::vector<std::string>& record) {
        return record[0] + "|" + record[2] + "|" + record[6] + "|" + record[7] + "|" + record[9];
    };
    // All 31 days hold 99.5, so the mean is 99.50 over 31 days. The main account's tasks come
    // first, in the order of its list, then the shop's.
    EXPECT_EQ(figures((*records)[1]), "demo|公司首页|99.50|31|200");
    // The truncated report costs only its own row: no data and zero days, while the exit code
    // stays 0 and the other tasks keep their figures.
    EXPECT_EQ(figures((*records)[2]), "demo|'=1+2|无数据|0|无数据");
    EXPECT_EQ(figures((*records)[3]), "shop|商城|96.00|31|200");
    // Nothing but the report was written.
    auto after = test::FileSnapshot(work.path());
    // The report is dropped from the later snapshot and the folder entry from both, so any other
    // difference between them fails the comparison.
    after.erase("out/r.csv");
    after.erase("out");
    snapshot.erase("out");
    EXPECT_EQ(after, snapshot);

    // One account; PDF and HTML by their extensions.
    const auto pdf = run({QStringLiteral("--availability-report=2026-12-01..2026-12-31"),
                          QStringLiteral("--output=out/r.pdf"), QStringLiteral("--account=shop")});
    EXPECT_EQ(pdf->exitCode(), 0) << pdf->standardError();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QString::fromStdString((out / "r.pdf").string()), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30'000));
    // Runs of spaces and line breaks become one space, so the searches below do not depend on how
    // the page's layout was extracted.
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("商城"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("96.00 %"))) << text.toStdString();
    // The main account's task must be absent, which shows that the account option narrows the
    // report.
    EXPECT_FALSE(text.contains(QStringLiteral("公司首页")));
    const auto html = run({QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
                           QStringLiteral("--output"), QStringLiteral("out/r.html")});
    EXPECT_EQ(html->exitCode(), 0) << html->standardError();
    EXPECT_NE(ReadFile(out / "r.html").find("99.50 %"), std::string::npos);
}

TEST_F(AvailabilityReportRun, ABadArgumentEndsWithTheUsage) {
    // In order: a day that does not exist, a month in the wrong form, no output, an unknown
    // extension, an output without a report, and an account that is not configured.
    const std::vector<QStringList> cases{
        {QStringLiteral("--availability-report"), QStringLiteral("2026-12-32..2027-01-01"),
         QStringLiteral("--output"), QStringLiteral("r.pdf")},
        {QStringLiteral("--availability-report"), QStringLiteral("12/2026"),
         QStringLiteral("--output"), QStringLiteral("r.pdf")},
        {QStringLiteral("--availability-report"), QStringLiteral("2026-12")},
        {QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
         QStringLiteral("--output"), QStringLiteral("r.docx")},
        {QStringLiteral("--output"), QStringLiteral("r.pdf")},
        {QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
         QStringLiteral("--output"), QStringLiteral("r.pdf"), QStringLiteral("--account"),
         QStringLiteral("nobody")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const auto zarvo = run(arguments);
        // 2 stands for a bad command line; a report that could not be written ends with 1, as the
        // next test expects.
        EXPECT_EQ(zarvo->exitCode(), 2);
        EXPECT_NE(zarvo->standardError().find("Usage: "), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(work.path() / "r.pdf"));
    }
}

TEST_F(AvailabilityReportRun, AnUnwritableFileEndsWithTheReason) {
    // A folder already holds the output's name, so no file can take it; the other case names a
    // folder that does not exist.
    std::filesystem::create_directories(work.path() / "taken.pdf");
    for (const char* output : {"missing/r.pdf", "taken.pdf"}) {
        SCOPED_TRACE(output);
        const auto zarvo = run({QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
                                QStringLiteral("--output"), QString::fromLatin1(output)});
        EXPECT_EQ(zarvo->exitCode(), 1);
        const std::string error = zarvo->standardError();
        // The output was given relative to the working folder, yet the message must name the full
        // path.
        EXPECT_NE(error.find(std::string("cannot write ") + (work.path() / output).string() + ": "),
                  std::string::npos)
            << error;
    }
    // The missing folder must not be created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(work.path() / "missing"));
}

// A running Zarvo keeps its guard, its files and its service untouched by a report written in
// its folder meanwhile.
TEST_F(AvailabilityReportRun, RunsBesideARunningZarvo) {
    demo::DemoConfig config;
    // User and password match the credentials SetUp stored, so the running program can log in
    // without anyone typing.
    config.accounts.push_back(
        {.user = "demo", .password = "demo123", .tasks = demo::GeneratedTasks(2, 1000)});
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    // Replaces the settings from SetUp, and the shop account with them, so the program monitors
    // only this service.
    ASSERT_TRUE(SaveAppSettings(configHome / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = service.baseUrl()}));
    ZarvoProcess running(work.path(), {}, test::ZarvoEnvironment(configHome));
    // The snapshot and the request count are worth comparing only once the first reading is done,
    // hence the wait for requests and then the pause.
    ASSERT_TRUE(WaitUntil([&] { return service.requestCount() >= 3; }, 20s));
    std::this_thread::sleep_for(500ms);  // its last writes settle
    const auto before = test::FileSnapshot(work.path());
    const std::size_t requests = service.requestCount();

    std::filesystem::create_directories(out);
    // The first report starts in the output folder, away from the running program's files; only
    // the configuration folder is shared.
    const auto report = std::make_unique<ZarvoProcess>(
        out,
        QStringList{QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
                    QStringLiteral("--output"), QStringLiteral("r.csv")},
        WithoutDisplay(configHome));
    ASSERT_TRUE(report->waitForEnd(30s));
    EXPECT_EQ(report->exitCode(), 0) << report->standardError();
    EXPECT_TRUE(std::filesystem::exists(out / "r.csv"));
    // The same run in the running Zarvo's own folder: not handed over, written all the same.
    const auto beside = std::make_unique<ZarvoProcess>(
        work.path(),
        QStringList{QStringLiteral("--availability-report"), QStringLiteral("2026-12"),
                    QStringLiteral("--output"), QString::fromStdString((out / "d.csv").string())},
        WithoutDisplay(configHome));
    ASSERT_TRUE(beside->waitForEnd(30s));
    EXPECT_EQ(beside->exitCode(), 0) << beside->standardError();
    // Searched as plain text: the commas on both sides make 15 and 31 whole neighbouring columns,
    // so 115 would not match.
    const std::string csv = ReadFile(out / "d.csv");
    // The demo's reports end on 2026-12-15: fifteen days with data.
    EXPECT_NE(csv.find(",15,31,"), std::string::npos) << csv;

    auto after = test::FileSnapshot(work.path());
    after.erase("out");
    after.erase("out/r.csv");
    after.erase("out/d.csv");
    // The earlier snapshot is const, so the output folder's entry is erased from a copy.
    auto expected = before;
    expected.erase("out");
    EXPECT_EQ(after, expected);
    // An unchanged count shows that the reports were made from stored files, without asking the
    // service.
    EXPECT_EQ(service.requestCount(), requests);
    EXPECT_TRUE(running.isRunning());
}

}  // namespace
}  // namespace zarvo
