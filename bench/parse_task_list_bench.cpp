// Rebuilding the task tree from a 10 000-task list, as a refresh does it, beside the bare
// pugixml load of the same file.
#include "app/message_box.h"
#include "app/zarvo_dlg.h"
#include "bench/bench_support.h"
#include "monitor/task_list.h"
#include "monitor/xml_document.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTreeWidget>
#include <pugixml.hpp>

namespace zarvo::bench {
namespace {

constexpr int kTaskCount = 10'000;

// Counts the message boxes that would come up; none should, as no task of the list fails.
class BoxCounter {
public:
    BoxCounter() {
        MessageBox::setHandler([this](const MessageBox::Request&) {
            ++count_;
            return MessageBox::Ok;
        });
    }
    ~BoxCounter() { MessageBox::setHandler(nullptr); }
    BoxCounter(const BoxCounter&) = delete;
    BoxCounter& operator=(const BoxCounter&) = delete;

    int count() const { return count_; }

private:
    int count_ = 0;
};

// The main window as the user sees it during monitoring: shown, with an account name.
struct ShownDialog {
    ShownDialog() {
        dialog.session().m_strUserName = "bench";
        dialog.show();
        SettleWindow();
    }
    CZarvoDlg dialog;
};

// What a refresh does once the list file is stored: empty the tree, put the root back, read
// the list into the tree.
int RebuildTaskTree(CZarvoDlg& dialog) {
    { dialog.EmptyTaskTree(); }
    dialog.InitTaskTree();
    return dialog.session().ParseTaskList();
}

bool TreeIsComplete(const CZarvoDlg& dialog) {
    return dialog.m_treeTasks->topLevelItemCount() == 1 &&
           dialog.m_treeTasks->topLevelItem(0)->childCount() == kTaskCount &&
           g_taskList.size() == static_cast<std::size_t>(kTaskCount);
}

// The rebuild alone, or followed by the event processing that lays out and paints the new tree
// before the user sees it (for information; the comparison uses the rebuild alone).
void RefreshLoop(benchmark::State& state, bool paint) {
    test::TempWorkDir scratch;
    test::WriteFile(kTaskListFile, TaskListXml(kTaskCount));
    BoxCounter boxes;
    ShownDialog shown;
    for (auto _ : state) {
        const int result = RebuildTaskTree(shown.dialog);
        if (paint) {
            SettleWindow();
        }
        state.PauseTiming();
        if (result != 0 || !TreeIsComplete(shown.dialog) || boxes.count() != 0) {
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

void BM_BarePugixmlLoadTaskList(benchmark::State& state) {
    BarePugixmlLoadLoop(state, kTaskListFile, TaskListXml(kTaskCount), kTaskCount);
}

// Breakdown, for information: the program's document load alone, then the load and the walk
// of the list into a sink that keeps nothing.
void BM_XmlDocumentLoadTaskList(benchmark::State& state) {
    XmlDocumentLoadLoop(state, kTaskListFile, TaskListXml(kTaskCount), kTaskCount);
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
BENCHMARK(BM_RefreshTaskTreeAndPaint)->Apply(Timed);
BENCHMARK(BM_XmlDocumentLoadTaskList)->Apply(Timed);
BENCHMARK(BM_ReadTaskListNoWidgets)->Apply(Timed);
BENCHMARK(BM_BarePugixmlLoadTaskList)->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    constexpr const char* kBaseline = "BM_BarePugixmlLoadTaskList";
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"task tree rebuild, 10000 tasks", "BM_RefreshTaskTree", kBaseline,
          Goal::AtMostTimesBaseline, 3.5},
         {"  breakdown: XmlDocument::Load only", "BM_XmlDocumentLoadTaskList", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  breakdown: ReadTaskList, no widgets", "BM_ReadTaskListNoWidgets", kBaseline,
          Goal::AtMostTimesBaseline},
         {"  rebuild followed by layout and paint", "BM_RefreshTaskTreeAndPaint", kBaseline,
          Goal::AtMostTimesBaseline}});
}
