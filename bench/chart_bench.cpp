// Opening the response-time chart of a 10 000-row report, from the double-click on the task to
// the chart's first paint, beside showing the same report in the report list with its paint.
#include "bench/bench_support.h"
#include "monitor/report_rows.h"
#include "monitor/task_list.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"
#include "window/chart_entry.h"
#include "window/zarvo_dlg.h"

#include <benchmark/benchmark.h>
#include <QChartView>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

namespace zarvo::bench {
namespace {

constexpr int kRowCount = 10'000;
constexpr const char* kReportFile = "1.zv";
constexpr int kMaxEventRounds = 1000;

// The main dialog holding one task whose report has kRowCount rows, shown, with the chart
// entry installed and the task selected (so a click on it changes no selection).
class ShownDialog : public test::LocalDialogFixture {
public:
    ShownDialog() {
        test::WriteFile(kTaskListFile, TaskListXml(1));
        test::WriteFile(kReportFile, ReportXml(kRowCount));
        test::ReportList(dialog)->showReportColumns();
        dialog.session().setAccount("bench", dialog.session().password());
        dialog.InitTaskTree();
        dialog.session().ParseTaskList();
        InstallChartEntry(
            *test::TaskTree(dialog),
            [this](const QTreeWidgetItem&) { return TreeAccount{.session = &dialog.session()}; },
            nullptr, dialog, {});
        dialog.show();
        test::TaskTree(dialog)->setCurrentItem(task());
        SettleWindow();
    }
    ShownDialog(const ShownDialog&) = delete;
    ShownDialog& operator=(const ShownDialog&) = delete;

    QTreeWidgetItem* task() const { return test::TaskTree(dialog)->topLevelItem(0)->child(0); }
};

void CloseCharts(CZarvoDlg& dialog) {
    for (ChartWindow* window : dialog.findChildren<ChartWindow*>()) {
        window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettleWindow();
}

void BM_OpenChartAndPaint(benchmark::State& state) {
    ShownDialog shown;
    QTreeWidget* tree = test::TaskTree(shown.dialog);
    const QPoint onTask = tree->visualItemRect(shown.task()).center();
    for (auto _ : state) {
        state.PauseTiming();
        CloseCharts(shown.dialog);
        state.ResumeTiming();
        // A double-click as the window system delivers it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onTask);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, onTask);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, onTask);
        auto* window = shown.dialog.findChild<ChartWindow*>();
        if (window == nullptr) {
            state.SkipWithError("the double-click opened no chart");
            break;
        }
        const auto* painted = new PaintCounter(*test::ChartViewOf(*window)->viewport());
        for (int round = 0; painted->paints() == 0 && round < kMaxEventRounds; ++round) {
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        if (painted->paints() == 0 || window->series().dates.size() != kRowCount) {
            state.SkipWithError("the chart was not painted with every day");
        }
        state.ResumeTiming();
    }
    CloseCharts(shown.dialog);
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

// The baseline: the report list emptied (untimed), then the report shown and painted, as
// bench_show_report's BM_ShowTaskReportAndPaint does it.
void BM_ShowTaskReportAndPaint(benchmark::State& state) {
    ShownDialog shown;
    for (auto _ : state) {
        state.PauseTiming();
        test::ReportList(shown.dialog)->deleteAllItems();
        SettleWindow();
        state.ResumeTiming();
        shown.dialog.ShowTaskReport(kReportFile);
        SettleWindow();
        state.PauseTiming();
        if (test::ShownReport(*test::ReportList(shown.dialog)).size() !=
            static_cast<std::size_t>(kRowCount)) {
            state.SkipWithError("the report list does not hold every row");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

// Breakdown, for information: the chart window made (file read, series built and set), not
// shown.
void BM_BuildChartWindow(benchmark::State& state) {
    test::TempWorkDir scratch;
    test::WriteFile(kReportFile, ReportXml(kRowCount));
    for (auto _ : state) {
        ChartWindow window(QStringLiteral("任务 1"), std::string(kReportFile));
        benchmark::DoNotOptimize(window.series().dates.size());
    }
    state.SetItemsProcessed(state.iterations() * kRowCount);
}

BENCHMARK(BM_OpenChartAndPaint)->Apply(Timed);
BENCHMARK(BM_ShowTaskReportAndPaint)->Apply(Timed);
BENCHMARK(BM_BuildChartWindow)->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    constexpr const char* kBaseline = "BM_ShowTaskReportAndPaint";
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"chart of 10000 rows, double-click to first paint", "BM_OpenChartAndPaint", kBaseline,
          Goal::AtMostTimesBaseline, 3.0},
         {"  breakdown: chart window built, not shown", "BM_BuildChartWindow", kBaseline,
          Goal::AtMostTimesBaseline}});
}
