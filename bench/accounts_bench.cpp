// The task lists of several accounts in one window, against a demo service answering every
// request after 500 ms: from 开始监控 until every account's task list is read into the tree,
// five accounts beside one. The accounts' transfers run side by side, so five should take
// hardly longer than one.
#include "bench/bench_support.h"
#include "demo/demo_service.h"
#include "settings/account_password_file.h"
#include "tests/support/app_fixture.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <benchmark/benchmark.h>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <string>

namespace zarvo::bench {
namespace {

constexpr int kTaskCount = 20;
constexpr int kDelayMs = 500;
constexpr int kMostAccounts = 5;
constexpr const char* kPassword = "bench-pass";

std::string UserName(int account) {
    return "bench" + std::to_string(account + 1);
}

// kMostAccounts accounts of kTaskCount healthy tasks each, all with the same task ids.
demo::DemoConfig Config() {
    demo::DemoConfig config;
    for (int account = 0; account < kMostAccounts; ++account) {
        config.accounts.push_back({UserName(account), kPassword, HealthyTasks(kTaskCount)});
    }
    config.delayMs = kDelayMs;
    return config;
}

// Each iteration: a new main window with `accounts` accounts (the main one and the others as
// further accounts, their passwords in accounts.ini), 开始监控, and the event loop turned until
// every account's session has read its task list. The reports that follow are not waited for.
void TaskListsLoop(benchmark::State& state, int accounts) {
    test::TempWorkDir scratch;
    demo::DemoService service(Config());
    test::StartDemoService(service);
    AppSettings settings = LoadAppSettings();
    for (int account = 1; account < accounts; ++account) {
        settings.accounts.push_back({.userName = UserName(account)});
        SaveAccountPassword(kAccountPasswordFile, UserName(account), settings.apiBase, kPassword);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<CZarvoDlg>(settings);
        int read = 0;
        QEventLoop loop;
        const auto count = [&] {
            if (++read == accounts) {
                loop.quit();
            }
        };
        QObject::connect(&dialog->session(), &MonitoringSession::taskListChanged, &loop, count);
        for (const auto& further : dialog->furtherAccounts()) {
            QObject::connect(&further->session(), &MonitoringSession::taskListChanged, &loop,
                             count);
        }
        dialog->session().setAccount(UserName(0), kPassword);
        dialog->UpdateData(false);
        QTimer::singleShot(30'000, &loop, [&] { loop.exit(1); });
        state.ResumeTiming();
        dialog->OnBnClickedStart();
        const int outcome = loop.exec();
        state.PauseTiming();
        if (outcome != 0 || read != accounts) {
            state.SkipWithError("not every account's task list was read within 30 s");
        }
        for (const auto& further : dialog->furtherAccounts()) {
            if (further->session().taskList().size() != static_cast<std::size_t>(kTaskCount)) {
                state.SkipWithError("a further account's task list is incomplete");
            }
        }
        dialog->OnBnClickedStop();
        dialog.reset();
        state.ResumeTiming();
    }
}

void BM_TaskListsOfFiveAccounts(benchmark::State& state) {
    TaskListsLoop(state, kMostAccounts);
}

void BM_TaskListOfOneAccount(benchmark::State& state) {
    TaskListsLoop(state, 1);
}

BENCHMARK(BM_TaskListsOfFiveAccounts)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaskListOfOneAccount)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    return zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"task lists of 5 accounts, 500 ms answer delay", "BM_TaskListsOfFiveAccounts",
          "BM_TaskListOfOneAccount", Goal::AtMostTimesBaseline, 1.5}});
}
