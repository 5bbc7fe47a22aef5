#include "bench/bench_support.h"

#include "demo/demo_documents.h"
#include "monitor/xml_document.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

namespace zarvo::bench {

void BarePugixmlLoadLoop(benchmark::State& state, const char* file, const std::string& content,
                         int items, unsigned flags) {
    test::TempWorkDir scratch;
    test::WriteFile(file, content);
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(file, flags, pugi::encoding_utf8)) {
            state.SkipWithError("pugixml did not load the document");
            break;
        }
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void XmlDocumentLoadLoop(benchmark::State& state, const char* file, const std::string& content,
                         int items) {
    test::TempWorkDir scratch;
    test::WriteFile(file, content);
    for (auto _ : state) {
        const auto document = XmlDocument::Load(file);
        if (!document) {
            state.SkipWithError("the document did not load");
            break;
        }
        benchmark::DoNotOptimize(document->root());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

std::vector<demo::DemoTask> HealthyTasks(int count) {
    std::vector<demo::DemoTask> tasks = demo::GeneratedTasks(count);
    for (demo::DemoTask& task : tasks) {
        task.failing = false;
    }
    return tasks;
}

std::string TaskListXml(int count) {
    return demo::TaskListDocument(HealthyTasks(count), "UTF-8");
}

std::string ReportXml(int rows) {
    return demo::ReportDocument(demo::DemoTask{"1", "任务 1"}, rows, "UTF-8");
}

unsigned XmlDocumentParseFlags() {
    // Kept equal to the flags in monitor/xml_document.cpp.
    return pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
           pugi::parse_doctype | pugi::parse_fragment;
}

void Timed(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", [](const std::vector<double>& values) {
            return values.empty() ? 0.0 : *std::ranges::min_element(values);
        });
}

namespace {

// Passes everything on to the reporter the command line asks for and keeps the real time per
// iteration of every benchmark, by function name: the "min" aggregate over repetitions when
// there is one, else the median, else the last single run.
class RecordingReporter : public benchmark::BenchmarkReporter {
public:
    explicit RecordingReporter(benchmark::BenchmarkReporter* display) : m_display(display) {}

    bool ReportContext(const Context& context) override {
        return m_display->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            int rank = 0;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "min") {
                    rank = 2;
                } else if (run.aggregate_name == "median") {
                    rank = 1;
                } else {
                    continue;
                }
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            Recorded& recorded = m_seconds[run.run_name.function_name];
            if (rank >= recorded.rank) {
                recorded = {seconds, rank};
            }
        }
        m_display->ReportRuns(runs);
    }

    void Finalize() override { m_display->Finalize(); }

    const double* secondsOf(const std::string& name) const {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? nullptr : &found->second.seconds;
    }

private:
    struct Recorded {
        double seconds = 0;
        int rank = 0;  // 0 single run, 1 median, 2 minimum
    };
    benchmark::BenchmarkReporter* m_display;
    std::map<std::string, Recorded> m_seconds;
};

void PrintAbsoluteSummary(const RecordingReporter& reporter, const Comparison& comparison) {
    const double* figure = reporter.secondsOf(comparison.figure);
    if (figure == nullptr || *figure <= 0) {
        return;
    }
    const double ms = *figure * 1e3;
    std::printf("SUMMARY %s: %s %.2f ms (target <= %.1f ms) %s\n", comparison.label.c_str(),
                comparison.figure.c_str(), ms, comparison.target,
                ms <= comparison.target ? "MET" : "NOT MET");
}

void PrintSummary(const RecordingReporter& reporter, const Comparison& comparison) {
    if (comparison.goal == Goal::AtMostMilliseconds) {
        PrintAbsoluteSummary(reporter, comparison);
        return;
    }
    const double* figure = reporter.secondsOf(comparison.figure);
    const double* baseline = reporter.secondsOf(comparison.baseline);
    if (figure == nullptr || baseline == nullptr || *figure <= 0 || *baseline <= 0) {
        return;
    }
    const bool faster = comparison.goal == Goal::AtLeastTimesFaster;
    const double ratio = faster ? *baseline / *figure : *figure / *baseline;
    std::string verdict = "(information, no target)";
    if (comparison.target > 0) {
        const bool met = faster ? ratio >= comparison.target : ratio <= comparison.target;
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "(target %s %.1fx) %s",
                      faster ? ">=" : "<=", comparison.target, met ? "MET" : "NOT MET");
        verdict = text.data();
    }
    std::printf("SUMMARY %s: %s %.2f ms | baseline %s %.2f ms | %.2fx %s %s\n",
                comparison.label.c_str(), comparison.figure.c_str(), *figure * 1e3,
                comparison.baseline.c_str(), *baseline * 1e3, ratio,
                faster ? "faster than baseline" : "of baseline", verdict.c_str());
}

// glibc returns the top of the heap to the system once more than the trim threshold is free,
// and serves blocks above the mmap threshold with fresh mappings; both thresholds move with the
// allocation history. Whether loading a multi-megabyte document then pays for a few thousand
// page faults depended on which benchmark had run before it. Fixed thresholds keep the heap's
// memory in the process for every benchmark alike, as it stays in a long-running program whose
// heap is fragmented by its widgets.
void KeepHeapMemory() {
    constexpr int kMmapThreshold = 32 << 20;  // the largest value glibc accepts
    constexpr int kTrimThreshold = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace

int RunBenchmarks(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    KeepHeapMemory();
    // Always the offscreen platform, so that figures do not depend on a display being around.
    const test::FixtureApplication application(argc, argv, test::Platform::Offscreen);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    RecordingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const Comparison& comparison : comparisons) {
        PrintSummary(reporter, comparison);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace zarvo::bench
