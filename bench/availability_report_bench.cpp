// The monthly availability report of 1 000 tasks with 31 days each, written as PDF, beside the
// reading of those 1 000 report files by the report reader alone.
#include "availability/report_model.h"
#include "bench/bench_support.h"
#include "monitor/reports.h"
#include "report/availability_report.h"
#include "settings/credential_store.h"
#include "tests/support/temp_workdir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zarvo::bench {
namespace {

// Both the fixture and the checks in the benchmarks use this count, so the sizes they expect
// follow it. The label printed by main spells out 1000 and does not.
constexpr int kTaskCount = 1'000;
// Handed to BuildReport as a fixed instant just after the reported month, in place of the
// machine's clock, so a run on another day passes the same input.
constexpr availability::Seconds kJanuary = 1798761600;  // 2027-01-01 00:00 UTC

// The working directory of an account with kTaskCount tasks, each with a report of December
// 2026, as the service writes them.
struct MonthOfReports {
    MonthOfReports() {
        SaveAccount(kCredentialFile, "bench", "bench-pass");
        std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tasks>\n";
        for (int id = 1; id <= kTaskCount; ++id) {
            list += "  <task>\n    <task_id>" + std::to_string(id) +
                    "</task_id>\n    <task_name>任务 " + std::to_string(id) +
                    "</task_name>\n  </task>\n";
            std::string report = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>\n";
            for (int day = 1; day <= 31; ++day) {
                // The longest row, with two-digit days and a four-digit maximum, comes to about
                // 205 characters, so 320 leaves room. snprintf would cut a longer row short
                // without any error here.
                char row[320];
                // The figures are derived from id and day, so every run writes identical files.
                // Task 1 on day 1 gets uptime 97.01, average 102, minimum 21 and maximum 901. The
                // ranges keep minimum (21 to 51) below average (100 to 399) below maximum (900 to
                // 1399).
                std::snprintf(row, sizeof row,
                              "  <row>\n    <date>2026-12-%02d</date>\n    <uptime_percent>%d.%02d"
                              "</uptime_percent>\n    <resp_time_avg>%d</resp_time_avg>\n"
                              "    <resp_time_min>%d</resp_time_min>\n    <resp_time_max>%d"
                              "</resp_time_max>\n  </row>\n",
                              day, 99 - (id + day) % 7, (id * day) % 100, 100 + (id + day) % 300,
                              20 + day, 900 + id % 500);
                report += row;
            }
            test::WriteFile(std::to_string(id) + ".zv", report + "</report>\n");
        }
        test::WriteFile("list.zv", list + "</tasks>\n");
    }
    test::TempWorkDir scratch;  // first: the files above go into it
};

// The report reader alone, every file into rows of its own.
void BM_ReadReportFiles(benchmark::State& state) {
    // Built before the loop, so writing the thousand files is not timed.
    const MonthOfReports month;
    for (auto _ : state) {
        std::size_t rows = 0;
        for (int id = 1; id <= kTaskCount; ++id) {
            // A new object per file, so size() counts this file's rows alone.
            ReportRows read;
            ReadReport(std::to_string(id) + ".zv", read);
            rows += read.size();
        }
        // Expects 31,000 rows. RecordingReporter passes over runs with an error, and without a
        // recorded baseline PrintSummary prints none of this program's summary lines.
        if (rows != static_cast<std::size_t>(kTaskCount) * 31) {
            state.SkipWithError("the reports were not read whole");
        }
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// What the command line does: the accounts, every task's figures, the PDF written.
void BM_MonthlyReportPdf(benchmark::State& state) {
    const MonthOfReports month;
    const auto period = *availability::ParsePeriod("2026-12");
    for (auto _ : state) {
        // Rebuilt in each iteration, so the figure covers gathering the data as well as writing
        // the PDF. The fixture creates no no-history.sqlite.
        const auto report =
            availability::BuildReport(availability::AccountsOf({}, std::filesystem::current_path()),
                                      period, "no-history.sqlite", kJanuary);
        const QString failure =
            report::WriteReport(report, report::ReportFormat::Pdf, QStringLiteral("report.pdf"));
        // The order matters: the account count is tested before accounts[0] is used, and the task
        // count before back() is called on the list.
        if (!failure.isEmpty() || report.accounts.size() != 1 ||
            report.accounts[0].tasks.size() != static_cast<std::size_t>(kTaskCount) ||
            report.accounts[0].tasks.back().figures.daysWithData != 31) {
            state.SkipWithError("the report was not written with every task");
        }
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// Breakdown, for information: the figures without the PDF, and the CSV and HTML.
void BM_MonthlyReportFigures(benchmark::State& state) {
    const MonthOfReports month;
    const auto period = *availability::ParsePeriod("2026-12");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            availability::BuildReport(availability::AccountsOf({}, std::filesystem::current_path()),
                                      period, "no-history.sqlite", kJanuary));
    }
}

void BM_MonthlyReportOther(benchmark::State& state, report::ReportFormat format) {
    const MonthOfReports month;
    const auto period = *availability::ParsePeriod("2026-12");
    for (auto _ : state) {
        const auto report =
            availability::BuildReport(availability::AccountsOf({}, std::filesystem::current_path()),
                                      period, "no-history.sqlite", kJanuary);
        // Yields the report as bytes without naming an output file, unlike the PDF benchmark,
        // which writes report.pdf.
        benchmark::DoNotOptimize(report::ReportBytes(report, format));
    }
}

BENCHMARK(BM_ReadReportFiles)->Apply(Timed);
BENCHMARK(BM_MonthlyReportPdf)->Apply(Timed);
BENCHMARK(BM_MonthlyReportFigures)->Apply(Timed);
// The capture name becomes part of the benchmark's name, giving BM_MonthlyReportOther/csv, which
// main must repeat exactly.
BENCHMARK_CAPTURE(BM_MonthlyReportOther, csv, report::ReportFormat::Csv)->Apply(Timed);
BENCHMARK_CAPTURE(BM_MonthlyReportOther, html, report::ReportFormat::Html)->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    // Looked up by registered name. After a rename on one side only, the summary lines would
    // silently be missing.
    constexpr const char* kBaseline = "BM_ReadReportFiles";
    // With a baseline of 100 ms, the PDF meets its target of 3 up to 300 ms. The breakdown lines
    // leave the target at 0 and so get no verdict.
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"availability report, 1000 tasks x 31 days, as PDF (baseline: ReadReport of the 1000 "
          "report files)",
          "BM_MonthlyReportPdf", kBaseline, Goal::AtMostTimesBaseline, 3},
         {"  breakdown: the figures only", "BM_MonthlyReportFigures", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  breakdown: as CSV", "BM_MonthlyReportOther/csv", kBaseline, Goal::AtMostTimesBaseline},
         {"  breakdown: as HTML", "BM_MonthlyReportOther/html", kBaseline,
          Goal::AtMostTimesBaseline}});
}
