// What the benchmark programs share beside the application fixture (tests/support/app_fixture.h):
// the documents the benchmarks read, a paint counter, and a main that runs Google Benchmark
// inside the fixture's application and ends with one summary line per comparison of a figure
// with its baseline.
#pragma once

#include "demo/demo_service.h"
#include "tests/support/app_fixture.h"

#include <benchmark/benchmark.h>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::bench {

// `count` tasks with ids "1".."count" and Chinese names, none of them failing, so reading their
// list raises no alert.
std::vector<demo::DemoTask> HealthyTasks(int count);

// The task-list document of `count` healthy tasks, as the demo service sends it.
std::string TaskListXml(int count);

// A report document of `rows` daily rows, as the demo service sends it.
std::string ReportXml(int rows);

// The parse flags XmlDocument loads every document with, for the bare pugixml baselines.
unsigned XmlDocumentParseFlags();

// Lets a shown window catch up (layout, paint).
inline void SettleWindow() {
    test::ProcessEvents(3);
}

// Counts the paints of one widget, which owns it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        m_paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_paints = 0;
};

// Benchmark loops over one document of `items` tasks or rows, written to `file` first: the bare
// pugixml load of the file with the parse options `flags` (a baseline) and the program's own
// XmlDocument::Load.
void BarePugixmlLoadLoop(benchmark::State& state, const char* file, const std::string& content,
                         int items, unsigned flags = XmlDocumentParseFlags());
void XmlDocumentLoadLoop(benchmark::State& state, const char* file, const std::string& content,
                         int items);

// The options every CPU-bound benchmark here shares, for BENCHMARK(...)->Apply(Timed):
// milliseconds, wall-clock time, and a "min" statistic over repetitions beside mean and median.
// Other processes on the machine only ever add time, so the fastest repetition is the one closest
// to the cost of the code itself; the summary uses it when there are repetitions.
void Timed(benchmark::internal::Benchmark* benchmark);

// How a figure is judged against its baseline.
enum class Goal {
    AtMostTimesBaseline,  // figure / baseline must not exceed the target
    AtLeastTimesFaster,   // baseline / figure must reach the target
    AtMostMilliseconds,   // the figure alone must not exceed the target; no baseline
};

// One figure beside its baseline, both named by their benchmark function. A target of 0 makes
// the line informative only.
struct Comparison {
    std::string label;
    std::string figure;
    std::string baseline;
    Goal goal;
    double target = 0;
};

// Creates the fixture's application, always on the offscreen platform, runs the benchmarks selected
// on the command line, then prints a "SUMMARY" line for every comparison whose two benchmarks both
// ran: the fastest repetition when there were several (the median when no minimum was computed),
// else the single run. Returns the process exit code.
int RunBenchmarks(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace zarvo::bench
