// Fetching the reports of 200 tasks from the demo service (20 ms per answer): the program's way,
// parallel transfers over reused connections, beside one fresh DownloadFile after the other.
#include "bench/bench_support.h"
#include "demo/demo_service.h"
#include "monitor/fetch.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "tests/support/settle.h"
#include "window/zarvo_dlg.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace zarvo::bench {
namespace {

constexpr int kTaskCount = 200;
constexpr int kDelayMs = 20;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pass";

// A demo service with one account of 200 healthy tasks, answering after kDelayMs, that the
// program's API base setting points at; the task list is what a read of its list would leave
// behind.
class ReportService {
public:
    ReportService() : m_service(Config()) {
        test::StartDemoService(m_service);
        for (const demo::DemoTask& demoTask : HealthyTasks(kTaskCount)) {
            m_tasks.push_back(task{.name = demoTask.name, .id = demoTask.id});
        }
    }
    ReportService(const ReportService&) = delete;
    ReportService& operator=(const ReportService&) = delete;

    std::size_t requestCount() const { return m_service.requestCount(); }
    // The tasks of the account, as a read of its list leaves them.
    const std::vector<task>& tasks() const { return m_tasks; }

private:
    static demo::DemoConfig Config() {
        demo::DemoConfig config;
        config.accounts.push_back(demo::DemoAccount{kUser, kPassword, HealthyTasks(kTaskCount)});
        config.delayMs = kDelayMs;
        return config;
    }

    demo::DemoService m_service;
    std::vector<task> m_tasks;
};

void RemoveReports(const std::vector<task>& tasks) {
    for (const task& record : tasks) {
        std::filesystem::remove(*ReportFileName(record.id));
    }
}

// Every report is stored whole: a document that ends with its closing tag.
bool AllReportsStored(const std::vector<task>& tasks) {
    for (const task& record : tasks) {
        const std::string content = test::ReadFile(*ReportFileName(record.id));
        if (!content.starts_with("<?xml") || content.find("</report>") == std::string::npos) {
            return false;
        }
    }
    return true;
}

// Runs the fetch that `makeFetchAll` makes, once the service runs, once per iteration on a
// clean directory and checks what it stored.
template <typename MakeFetchAll>
void FetchLoop(benchmark::State& state, MakeFetchAll makeFetchAll) {
    test::TempWorkDir scratch;
    ReportService service;
    auto fetchAll = makeFetchAll(service.tasks());
    for (auto _ : state) {
        state.PauseTiming();
        RemoveReports(service.tasks());
        const std::size_t requestsBefore = service.requestCount();
        state.ResumeTiming();
        fetchAll();
        state.PauseTiming();
        if (service.requestCount() - requestsBefore != static_cast<std::size_t>(kTaskCount) ||
            !AllReportsStored(service.tasks())) {
            state.SkipWithError("not every report was fetched and stored");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTaskCount);
}

// The program's way: a tick of the reports timer of a started session, that is DownloadFiles
// over the planned jobs.
void BM_DownloadReports(benchmark::State& state) {
    std::unique_ptr<CZarvoDlg> dialog;
    FetchLoop(state, [&](const std::vector<task>&) {
        // Made once the service runs, so that the settings read point at it.
        dialog = std::make_unique<CZarvoDlg>(LoadAppSettings());
        dialog->session().setAccount(kUser, kPassword);
        dialog->session().start();
        test::Settle(*dialog);
        return [&] {
            dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
            test::Settle(*dialog);
        };
    });
}

// The baseline: the same jobs, one DownloadFile after the other, each with its own connection.
void BM_DownloadFileOneByOne(benchmark::State& state) {
    FetchLoop(state, [](const std::vector<task>& tasks) {
        return [&tasks, apiBase = LoadAppSettings().apiBase] {
            for (const FetchJob& job : PlanReportDownloads(tasks, apiBase)) {
                DownloadFile(job.url, job.fileName, kUser, kPassword);
            }
        };
    });
}

BENCHMARK(BM_DownloadReports)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadFileOneByOne)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"reports of 200 tasks, 20 ms answer delay", "BM_DownloadReports",
          "BM_DownloadFileOneByOne", Goal::AtLeastTimesFaster, 5.0}});
}
