// Reading a 10 000-task list into the task tree, built afresh or updated in place as a refresh
// does it, beside bare pugixml loads of the same file; and one keystroke of the tree's filter.
#include "bench/bench_support.h"
#include "demo/demo_documents.h"
#include "monitor/task_list.h"
#include "monitor/xml_document.h"
#include "tests/support/window_parts.h"
#include "window/availability_column.h"
#include "window/zarvo_dlg.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <pugixml.hpp>

#include <array>
#include <chrono>
#include <ctime>
#include <string>

namespace zarvo::bench {
namespace {

constexpr int kTaskCount = 10'000;

// The main window as the user sees it during monitoring: shown, with an account name. No task
// of the lists read here fails, so no message box should come up.
struct ShownDialog : test::LocalDialogFixture {
    ShownDialog() {
        dialog.session().setAccount("bench", dialog.session().password());
        dialog.show();
        SettleWindow();
    }
    std::size_t boxCount() const { return boxes.boxes().size(); }
};

// What a refresh does once the list file is stored: empty the tree, put the root back, read
// the list into the tree.
int RebuildTaskTree(CZarvoDlg& dialog) {
    { dialog.EmptyTaskTree(); }
    dialog.InitTaskTree();
    return dialog.session().ParseTaskList();
}

bool TreeIsComplete(const CZarvoDlg& dialog) {
    return test::TaskTree(dialog)->topLevelItemCount() == 1 &&
           test::TaskTree(dialog)->topLevelItem(0)->childCount() == kTaskCount &&
           dialog.session().taskList().size() == static_cast<std::size_t>(kTaskCount);
}

// The rebuild alone, or followed by the event processing that lays out and paints the new tree
// before the user sees it (for information; the comparison uses the rebuild alone).
void RefreshLoop(benchmark::State& state, bool paint) {
    ShownDialog shown;
    test::WriteFile(kTaskListFile, TaskListXml(kTaskCount));
    for (auto _ : state) {
        const int result = RebuildTaskTree(shown.dialog);
        if (paint) {
            SettleWindow();
        }
        state.PauseTiming();
        if (result != 0 || !TreeIsComplete(shown.dialog) || shown.boxCount() != 0) {
            state.SkipWithError("the task tree was not rebuilt with every task and no alert");
        }
        SettleWindow();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

void BM_RefreshTaskTree(benchmark::State& state) {
    RefreshLoop(state, false);
}

void BM_RefreshTaskTreeAndPaint(benchmark::State& state) {
    RefreshLoop(state, true);
}

// A report of the last 30 days for each of the tasks 1 to `count`, as <id>.zv.
void WriteRecentReports(int count) {
    const auto today = availability::LocalDate(std::time(nullptr));
    std::string rows;
    for (int ago = 29; ago >= 0; --ago) {
        const availability::Date day{std::chrono::sys_days{today} - std::chrono::days{ago}};
        rows += "<row><date>" + availability::DateText(day) + "</date><uptime_percent>" +
                (ago % 5 == 0 ? "97.5" : "99.9") +
                "</uptime_percent><resp_time_avg>120"
                "</resp_time_avg></row>";
    }
    const std::string report = "<report>" + rows + "</report>";
    for (int id = 1; id <= count; ++id) {
        test::WriteFile(std::to_string(id) + ".zv", report);
    }
}

// The list with the name of one task changed, as most refreshes find it.
std::string TaskListXmlWithOneChange(int count) {
    std::vector<demo::DemoTask> tasks = HealthyTasks(count);
    tasks[static_cast<std::size_t>(count / 3)].name += "（已改名）";
    return demo::TaskListDocument(tasks, "UTF-8");
}

// A refresh in place, as the window gets it: a task in the middle selected, the view scrolled to
// the middle, and each list differing from the one before in one task's name. With `strip`, every
// task has a report of the last 30 days and the availability column shows its strip.
void InPlaceRefreshLoop(benchmark::State& state, bool strip) {
    ShownDialog shown;
    const std::array documents{TaskListXml(kTaskCount), TaskListXmlWithOneChange(kTaskCount)};
    test::WriteFile(kTaskListFile, documents[0]);
    CZarvoDlg& dialog = shown.dialog;
    QTreeWidget& tree = *test::TaskTree(dialog);
    dialog.beginTaskList();
    dialog.session().ParseTaskList();
    SettleWindow();
    if (strip) {
        WriteRecentReports(kTaskCount);
        bool refreshed = false;
        QObject::connect(&dialog.availabilityColumn(), &AvailabilityColumn::refreshed,
                         [&refreshed] { refreshed = true; });
        dialog.refreshAvailability(tree.topLevelItem(0));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!refreshed && std::chrono::steady_clock::now() < giveUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        }
        if (!refreshed || !tree.topLevelItem(0)->child(0)->data(1, kRecentFiguresRole).isValid() ||
            tree.isColumnHidden(AvailabilityColumn::kColumn)) {
            state.SkipWithError("the strips were not shown");
        }
    }
    QTreeWidgetItem* selected = tree.topLevelItem(0)->child(kTaskCount / 2);
    tree.setCurrentItem(selected);
    tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum() / 2);
    SettleWindow();
    const int position = tree.verticalScrollBar()->value();
    std::size_t next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        test::WriteFile(kTaskListFile, documents[next]);
        next = 1 - next;
        state.ResumeTiming();
        dialog.beginTaskList();
        const int result = dialog.session().ParseTaskList();
        state.PauseTiming();
        if (result != 0 || !TreeIsComplete(dialog) || shown.boxCount() != 0 ||
            tree.currentItem() != selected || tree.verticalScrollBar()->value() != position) {
            state.SkipWithError("the tree was not updated in place with every task");
        }
        SettleWindow();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

void BM_InPlaceRefreshTaskTree(benchmark::State& state) {
    InPlaceRefreshLoop(state, false);
}

void BM_InPlaceRefreshTaskTreeWithStrip(benchmark::State& state) {
    InPlaceRefreshLoop(state, true);
}

// One keystroke in the filter over the 10 000 tasks, until the tree has painted what it shows:
// "任务 1" (1 112 tasks show) becomes "任务 12" (111) and back, each a keystroke.
void BM_FilterKeystroke(benchmark::State& state) {
    ShownDialog shown;
    test::WriteFile(kTaskListFile, TaskListXml(kTaskCount));
    CZarvoDlg& dialog = shown.dialog;
    dialog.beginTaskList();
    dialog.session().ParseTaskList();
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("editFilter"));
    edit->setFocus();
    edit->setText(QStringLiteral("任务 1"));
    SettleWindow();
    const auto* painted = new PaintCounter(*test::TaskTree(dialog)->viewport());
    bool typed = false;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_2, Qt::NoModifier,
                      typed ? QString() : QStringLiteral("2"));
        QCoreApplication::sendEvent(edit, &key);
        typed = !typed;
        const int before = painted->paints();
        for (int round = 0; round < 50 && painted->paints() == before; ++round) {
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        if (painted->paints() == before ||
            edit->text() != (typed ? QStringLiteral("任务 12") : QStringLiteral("任务 1"))) {
            state.SkipWithError("the keystroke was not filtered and painted");
        }
        SettleWindow();
        state.ResumeTiming();
    }
}

// The bare pugixml load of the list file with the parse options `flags`, the baselines. The tree
// rebuild is held to the load with the options the program loads every document with; the
// in-place refresh to the fastest load pugixml has for these bytes, parse_minimal |
// parse_embed_pcdata, so that its ratio says how far the refresh is from reading the document at
// all. The other options are measured beside it to show that it is the fastest.
void BM_BarePugixmlLoadTaskList(benchmark::State& state, unsigned flags) {
    BarePugixmlLoadLoop(state, kTaskListFile, TaskListXml(kTaskCount), kTaskCount, flags);
}

// Breakdown, for information: the program's document load alone, then the load and the walk
// of the list into a sink that keeps nothing.
void BM_XmlDocumentLoadTaskList(benchmark::State& state) {
    XmlDocumentLoadLoop(state, kTaskListFile, TaskListXml(kTaskCount), kTaskCount);
}

// The load the reader gets its document from.
void BM_LoadTaskList(benchmark::State& state) {
    test::TempWorkDir scratch;
    test::WriteFile(kTaskListFile, TaskListXml(kTaskCount));
    for (auto _ : state) {
        const auto document = TaskListDocument::Load(kTaskListFile);
        if (!document) {
            state.SkipWithError("the task list did not load");
            break;
        }
        benchmark::DoNotOptimize(document.get());
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

class DiscardingSink : public TaskListSink {
public:
    void alert(const std::string&) override { ++alerts; }
    void taskRead(task record, TaskImage) override {
        benchmark::DoNotOptimize(record.name.data());
        ++tasks;
    }
    int alerts = 0;
    int tasks = 0;
};

void BM_ReadTaskListNoWidgets(benchmark::State& state) {
    test::TempWorkDir scratch;
    test::WriteFile(kTaskListFile, TaskListXml(kTaskCount));
    for (auto _ : state) {
        DiscardingSink sink;
        if (ReadTaskList(kTaskListFile, sink) != 0 || sink.tasks != kTaskCount ||
            sink.alerts != 0) {
            state.SkipWithError("the task list was not read whole");
        }
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

BENCHMARK(BM_RefreshTaskTree)->Apply(Timed);
BENCHMARK(BM_InPlaceRefreshTaskTree)->Apply(Timed);
BENCHMARK(BM_InPlaceRefreshTaskTreeWithStrip)->Apply(Timed);
BENCHMARK(BM_FilterKeystroke)->Apply(Timed);
BENCHMARK(BM_RefreshTaskTreeAndPaint)->Apply(Timed);
BENCHMARK(BM_XmlDocumentLoadTaskList)->Apply(Timed);
BENCHMARK(BM_LoadTaskList)->Apply(Timed);
BENCHMARK(BM_ReadTaskListNoWidgets)->Apply(Timed);
BENCHMARK_CAPTURE(BM_BarePugixmlLoadTaskList, xml_document_options, XmlDocumentParseFlags())
    ->Apply(Timed);
BENCHMARK_CAPTURE(BM_BarePugixmlLoadTaskList, minimal_embed_pcdata,
                  pugi::parse_minimal | pugi::parse_embed_pcdata)
    ->Apply(Timed);
BENCHMARK_CAPTURE(BM_BarePugixmlLoadTaskList, minimal, pugi::parse_minimal)->Apply(Timed);
BENCHMARK_CAPTURE(BM_BarePugixmlLoadTaskList, minimal_embed_pcdata_fragment,
                  pugi::parse_minimal | pugi::parse_embed_pcdata | pugi::parse_fragment)
    ->Apply(Timed);
BENCHMARK_CAPTURE(BM_BarePugixmlLoadTaskList, default_embed_pcdata,
                  pugi::parse_default | pugi::parse_embed_pcdata)
    ->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    // The load with XmlDocument's options, and the fastest bare load.
    constexpr const char* kBaseline = "BM_BarePugixmlLoadTaskList/xml_document_options";
    constexpr const char* kFastest = "BM_BarePugixmlLoadTaskList/minimal_embed_pcdata";
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"task tree rebuild, 10000 tasks", "BM_RefreshTaskTree", kBaseline,
          Goal::AtMostTimesBaseline, 3.5},
         {"in-place refresh, 10000 tasks, one changed (baseline: the fastest bare load, "
          "parse_minimal | parse_embed_pcdata)",
          "BM_InPlaceRefreshTaskTree", kFastest, Goal::AtMostTimesBaseline, 3},
         {"in-place refresh, 10000 tasks, one changed, with the availability strip shown "
          "(baseline: the fastest bare load)",
          "BM_InPlaceRefreshTaskTreeWithStrip", kFastest, Goal::AtMostTimesBaseline, 3},
         {"filter keystroke to paint, 10000 tasks", "BM_FilterKeystroke", "",
          Goal::AtMostMilliseconds, 16},
         {"  breakdown: XmlDocument::Load only", "BM_XmlDocumentLoadTaskList", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  breakdown: TaskListDocument::Load only", "BM_LoadTaskList", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  breakdown: ReadTaskList, no widgets", "BM_ReadTaskListNoWidgets", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  rebuild followed by layout and paint", "BM_RefreshTaskTreeAndPaint", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  bare load with XmlDocument's options, beside the fastest", kBaseline, kFastest,
          Goal::AtMostTimesBaseline},
         {"  bare load, parse_minimal, beside the fastest", "BM_BarePugixmlLoadTaskList/minimal",
          kFastest, Goal::AtMostTimesBaseline},
         {"  bare load, parse_minimal | parse_embed_pcdata | parse_fragment, beside the fastest",
          "BM_BarePugixmlLoadTaskList/minimal_embed_pcdata_fragment", kFastest,
          Goal::AtMostTimesBaseline},
         {"  bare load, parse_default | parse_embed_pcdata, beside the fastest",
          "BM_BarePugixmlLoadTaskList/default_embed_pcdata", kFastest, Goal::AtMostTimesBaseline}});
}
