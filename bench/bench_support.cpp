#include "bench/bench_support.h"

#include "demo/demo_documents.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>

namespace zarvo::bench {

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

namespace {

// Passes everything on to the reporter the command line asks for and keeps the real time per
// iteration of every benchmark, by function name; a median over repetitions wins over the
// single runs.
class RecordingReporter : public benchmark::BenchmarkReporter {
public:
    explicit RecordingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            Recorded& recorded = seconds_[run.run_name.function_name];
            if (median || !recorded.fromMedian) {
                recorded = {seconds, median};
            }
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override { display_->Finalize(); }

    const double* secondsOf(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? nullptr : &found->second.seconds;
    }

private:
    struct Recorded {
        double seconds = 0;
        bool fromMedian = false;
    };
    benchmark::BenchmarkReporter* display_;
    std::map<std::string, Recorded> seconds_;
};

void PrintSummary(const RecordingReporter& reporter, const Comparison& comparison) {
    const double* figure = reporter.secondsOf(comparison.figure);
    const double* baseline = reporter.secondsOf(comparison.baseline);
    if (figure == nullptr || baseline == nullptr || *figure <= 0 || *baseline <= 0) {
        return;
    }
    const bool faster = comparison.goal == Goal::AtLeastTimesFaster;
    const double ratio = faster ? *baseline / *figure : *figure / *baseline;
    const bool met = faster ? ratio >= comparison.target : ratio <= comparison.target;
    std::printf("SUMMARY %s: %s %.2f ms | baseline %s %.2f ms | %.2fx %s (target %s %.1fx) %s\n",
                comparison.label.c_str(), comparison.figure.c_str(), *figure * 1e3,
                comparison.baseline.c_str(), *baseline * 1e3, ratio,
                faster ? "faster than baseline" : "of baseline", faster ? ">=" : "<=",
                comparison.target, met ? "MET" : "NOT MET");
}

}  // namespace

int RunBenchmarks(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    // Always the offscreen platform, so that figures do not depend on a display being around.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zarvo"));
    QApplication::setQuitOnLastWindowClosed(false);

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
