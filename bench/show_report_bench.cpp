// Showing a 10 000-row report in the report list beside the bare pugixml load of the same file.
#include "bench/bench_support.h"
#include "monitor/report_rows.h"
#include "monitor/reports.h"
#include "monitor/xml_document.h"
#include "tests/support/window_parts.h"
#include "window/zarvo_dlg.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <pugixml.hpp>

namespace zarvo::bench {
namespace {

constexpr int kRowCount = 10'000;
constexpr const char* kReportFile = "1.zv";

bool ReportIsComplete(const CZarvoDlg& dialog) {
    const ReportRows& rows = test::ShownReport(*test::ReportList(dialog));
    return rows.size() == static_cast<std::size_t>(kRowCount) && !rows.row(0)[4].empty() &&
           !rows.row(kRowCount - 1)[4].empty();
}

// As a selection change does it: the list is emptied first (untimed here), then the report is
// read into it.
void ShowReportLoop(benchmark::State& state, bool paint) {
    test::LocalDialogFixture local;
    test::WriteFile(kReportFile, ReportXml(kRowCount));
    CZarvoDlg& dialog = local.dialog;
    test::ReportList(dialog)->showReportColumns();
    dialog.show();
    SettleWindow();
    for (auto _ : state) {
        state.PauseTiming();
        test::ReportList(dialog)->deleteAllItems();
        SettleWindow();
        state.ResumeTiming();
        dialog.ShowTaskReport(kReportFile);
        if (paint) {
            SettleWindow();
        }
        state.PauseTiming();
        if (!ReportIsComplete(dialog)) {
            state.SkipWithError("the report list does not hold every row");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

void BM_ShowTaskReport(benchmark::State& state) {
    ShowReportLoop(state, false);
}

// For information: the same followed by the layout and paint of the filled list.
void BM_ShowTaskReportAndPaint(benchmark::State& state) {
    ShowReportLoop(state, true);
}

void BM_BarePugixmlLoadReport(benchmark::State& state) {
    BarePugixmlLoadLoop(state, kReportFile, ReportXml(kRowCount), kRowCount);
}

// Breakdown, for information: the program's document load alone, then the load and the walk
// into report rows that no view shows.
void BM_XmlDocumentLoadReport(benchmark::State& state) {
    XmlDocumentLoadLoop(state, kReportFile, ReportXml(kRowCount), kRowCount);
}

// Rows are emptied untimed, keeping their storage, as the report list's rows are.
void BM_ReadReportNoWidgets(benchmark::State& state) {
    test::TempWorkDir scratch;
    test::WriteFile(kReportFile, ReportXml(kRowCount));
    ReportRows rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows.deleteAllItems();
        state.ResumeTiming();
        ReadReport(kReportFile, rows);
        if (rows.size() != static_cast<std::size_t>(kRowCount)) {
            state.SkipWithError("the report was not read whole");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

BENCHMARK(BM_ShowTaskReport)->Apply(Timed);
BENCHMARK(BM_ShowTaskReportAndPaint)->Apply(Timed);
BENCHMARK(BM_XmlDocumentLoadReport)->Apply(Timed);
BENCHMARK(BM_ReadReportNoWidgets)->Apply(Timed);
BENCHMARK(BM_BarePugixmlLoadReport)->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    constexpr const char* kBaseline = "BM_BarePugixmlLoadReport";
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"report list, 10000 rows", "BM_ShowTaskReport", kBaseline, Goal::AtMostTimesBaseline,
          3.5},
         {"  breakdown: XmlDocument::Load only", "BM_XmlDocumentLoadReport", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  breakdown: ReadReport, no widgets", "BM_ReadReportNoWidgets", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  report list followed by layout and paint", "BM_ShowTaskReportAndPaint", kBaseline,
          Goal::AtMostTimesBaseline}});
}
