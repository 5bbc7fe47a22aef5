// How long the event loop goes without a turn while a start runs (a 5 ms probe timer), against
// the demo service answering every request after 500 ms, beside the same work done blocking on
// the user-interface thread; the same for starts whose first refresh records up to 50 000 new
// tasks, beside the task list read and recorded on the user-interface thread in one turn; and
// how soon Stop, or a confirmed exit, ends a start against a service that never answers.
#include "bench/bench_support.h"
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "desktop/account_passwords.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "monitor/fetch.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "session/history_feed.h"
#include "tests/support/private_bus.h"
#include "tests/support/settle.h"
#include "tests/support/window_parts.h"
#include "ui/message_box.h"
#include "window/account_monitor.h"
#include "window/zarvo_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zarvo::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTaskCount = 200;
constexpr int kDelayMs = 500;
constexpr double kLongestGapTargetMs = 16;  // one frame
constexpr double kStopTargetMs = 100;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pass";

// Starts measured per shape: of up to 10 000 tasks, and of 50 000.
constexpr int kShapeStarts = 3;
constexpr int kLargeShapeStarts = 1;

// The slowest gap of a start whose first refresh records many new tasks, by how it reads and
// records.
struct ManyNewTasksGaps {
    double feedMs = 0;
    double synchronousMs = 0;
    double historyOffMs = 0;
};

// What the benchmarks measured, for the summary: made by main and handed to each benchmark.
struct Figures {
    double longestGapMs = 0;
    double stopMs = 0;
    double exitMs = 0;
    double silentNotifierGapMs = 0;
    // By shape: accounts, tasks per account.
    std::map<std::pair<int, int>, ManyNewTasksGaps> manyNewTasksGaps;
};

// Records the longest time between two turns of the event loop while it runs.
class GapProbe {
public:
    GapProbe() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap so far, counting the one still open.
    double longestMs() const {
        const auto longest = std::max(m_longest, Clock::now() - m_last);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

// `failingEvery`: every so many tasks fails (0: none), so that a start has alerts to send.
demo::DemoConfig Config(int failingEvery = 0) {
    demo::DemoConfig config;
    config.accounts.push_back(demo::DemoAccount{kUser, kPassword,
                                                failingEvery > 0
                                                    ? demo::GeneratedTasks(kTaskCount, failingEvery)
                                                    : HealthyTasks(kTaskCount)});
    config.delayMs = kDelayMs;
    return config;
}

// The window against the demo service, the account typed in, the event history on as in the
// program.
struct Session : test::AppFixture {
    explicit Session(int failingEvery = 0, AlertStyle style = AlertStyle::Box)
        : AppFixture(Config(failingEvery), AppSettings{.alertStyle = style}) {
        recordHistory();
        typeAccount(kUser, kPassword);
    }
};

// Starts `session` once per iteration and records the event loop's longest gap meanwhile in
// `longestGapMs`.
void MeasureStartGaps(benchmark::State& state, Session& session, double& longestGapMs) {
    for (auto _ : state) {
        GapProbe probe;
        session.dialog->OnBnClickedStart();
        test::Settle(*session.dialog);
        const double gap = probe.longestMs();
        state.SetIterationTime(gap / 1000);
        longestGapMs = gap;
        session.dialog->OnBnClickedStop();
    }
}

// The program's start: its transfers run while the event loop goes on.
void BM_StartLongestGap(benchmark::State& state, Figures& figures) {
    Session session;
    MeasureStartGaps(state, session, figures.longestGapMs);
}

// The same start with alerts sent as desktop notifications to a service that takes the call and
// never answers, on a bus of the benchmark's own.
void BM_StartLongestGapSilentNotifications(benchmark::State& state, Figures& figures) {
    test::TempWorkDir busFolder;
    test::PrivateSessionBus bus(busFolder.path() / "bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const test::NotificationRecorder silent(bus.address(), busFolder.path() / "received.jsonl",
                                            test::NotificationServiceKind::Silent);
    Session session(10, AlertStyle::Notification);
    MeasureStartGaps(state, session, figures.silentNotifierGapMs);
}

// The baseline: the same steps with every transfer blocking the user-interface thread.
void BM_BlockingStartLongestGap(benchmark::State& state, Figures& /*figures*/) {
    Session session;
    CZarvoDlg& dialog = *session.dialog;
    dialog.session().setAccount(kUser, kPassword);
    for (auto _ : state) {
        GapProbe probe;
        DownloadFile(TaskListUrl(session.service.baseUrl()), kTaskListFile, kUser, kPassword);
        dialog.EmptyTaskTree();
        dialog.InitTaskTree();
        dialog.session().ParseTaskList();
        DownloadFiles(PlanReportDownloads(dialog.session().taskList(), session.service.baseUrl()),
                      kUser, kPassword);
        QCoreApplication::processEvents();
        state.SetIterationTime(probe.longestMs() / 1000);
    }
}

// --- A start whose first refresh records many new tasks ------------------------------------

// So many accounts of so many tasks each, all new to the history.
struct StartShape {
    int accounts = 1;
    int tasksPerAccount = 0;
    int tasks() const { return accounts * tasksPerAccount; }
};

StartShape ShapeOf(const benchmark::State& state) {
    return {.accounts = static_cast<int>(state.range(0)),
            .tasksPerAccount = static_cast<int>(state.range(1))};
}

std::string AccountName(int account) {
    return account == 0 ? std::string(kUser) : std::string(kUser) + std::to_string(account + 1);
}

// Every account of `shape` with its healthy tasks, answering at once: the start is the tree,
// the history and the reports, with no waiting on the service in between.
demo::DemoConfig ShapeConfig(const StartShape& shape) {
    demo::DemoConfig config;
    for (int account = 0; account < shape.accounts; ++account) {
        config.accounts.push_back(demo::DemoAccount{AccountName(account), kPassword,
                                                    HealthyTasks(shape.tasksPerAccount)});
    }
    config.reportRows = 2;
    return config;
}

// The window against that service with the main account typed in; a history of its own in the
// working directory when `feed` says so.
struct ShapedStart : test::AppFixture {
    ShapedStart(const StartShape& shape, bool feed) : AppFixture(ShapeConfig(shape)) {
        if (feed) {
            recordHistory();
        }
        typeAccount(kUser, kPassword);
    }
};

// The further accounts of `shape` join the window as the settings dialog adds them: the main
// account's address, their passwords typed; a Start starts them with the main one. False when the
// window did not take them all.
bool AddFurtherAccounts(ShapedStart& start, const StartShape& shape) {
    AppSettings settings = start.dialog->settings();
    AccountChanges changes;
    for (int account = 1; account < shape.accounts; ++account) {
        settings.accounts.push_back({.userName = AccountName(account)});
        changes.passwords.push_back({.account = settings.accounts.back(), .password = kPassword});
    }
    start.dialog->applySettings(settings, changes);
    test::ProcessEvents();
    return start.dialog->furtherAccounts().size() == static_cast<std::size_t>(shape.accounts - 1);
}

// How many rows a history file holds.
std::int64_t RowsIn(const std::filesystem::path& file) {
    const history::Store::Opened opened =
        history::Store::OpenReadOnly(file, {.taskKey = HistoryTaskKeys()});
    std::int64_t rows = -1;
    if (opened.store && !opened.store->count({}, rows).ok()) {
        rows = -1;
    }
    return rows;
}

// How a start reads its task list and records its history.
enum class Recording {
    Feed,         // the program's: the list read by the worker that fetched it and handed to the
                  // tree in slices, the history written by the feed's writer thread
    Synchronous,  // as the window once did: each account's list read on this thread and into the
                  // tree in one turn of the event loop, the recorder on this thread in that turn
    Off,          // the program's reading, no history
};

// The figure of `recording` for `shape`.
double& GapOf(Figures& figures, const StartShape& shape, Recording recording) {
    ManyNewTasksGaps& gaps = figures.manyNewTasksGaps[{shape.accounts, shape.tasksPerAccount}];
    switch (recording) {
        case Recording::Feed:
            return gaps.feedMs;
        case Recording::Synchronous:
            return gaps.synchronousMs;
        case Recording::Off:
            break;
    }
    return gaps.historyOffMs;
}

// Longest gap of each start, the slowest of the iterations kept for the summary. Each iteration
// starts anew in a fresh working directory and history, so every first refresh records all of
// the shape's tasks as new.
void MeasureShapedStarts(benchmark::State& state, Figures& figures, Recording recording) {
    const StartShape shape = ShapeOf(state);
    double& slowestMs = GapOf(figures, shape, recording);
    const bool recordSynchronously = recording == Recording::Synchronous;
    for (auto _ : state) {
        state.PauseTiming();
        ShapedStart start(shape, recording == Recording::Feed);
        if (!AddFurtherAccounts(start, shape)) {
            state.SkipWithError("the window monitors one account");
            break;
        }
        const std::filesystem::path file = start.workDir.path() / "history.sqlite";
        std::unique_ptr<history::Store> store;
        std::unique_ptr<history::Recorder> recorder;
        if (recordSynchronously) {
            store = history::Store::Open(file, {.taskKey = HistoryTaskKeys()}, std::time(nullptr))
                        .store;
            recorder = std::make_unique<history::Recorder>(*store);
            std::vector<MonitoringSession*> sessions{&start.dialog->session()};
            for (const auto& further : start.dialog->furtherAccounts()) {
                sessions.push_back(&further->session());
            }
            for (MonitoringSession* session : sessions) {
                session->setReadOnThisThread(true);
                QObject::connect(
                    session, &MonitoringSession::startFinished, [&, session](StartOutcome outcome) {
                        if (outcome != StartOutcome::Started) {
                            return;
                        }
                        std::vector<history::TaskSeen> seen;
                        for (const task& record : session->taskList()) {
                            seen.push_back({.id = record.id, .name = record.name});
                        }
                        recorder->recordStarted(session->historyAccount(), std::time(nullptr));
                        recorder->recordTaskList(session->historyAccount(), seen,
                                                 std::time(nullptr));
                    });
            }
        }
        state.ResumeTiming();
        GapProbe probe;
        start.dialog->OnBnClickedStart();
        test::Settle(*start.dialog);
        const double gap = probe.longestMs();
        state.SetIterationTime(gap / 1000);
        slowestMs = std::max(slowestMs, gap);
        start.dialog->OnBnClickedStop();
        test::Settle(*start.dialog);
        recorder.reset();
        store.reset();
        // Per account 开始监控, a 新增 per task and, where the feed records the stop, 停止监控.
        if (recording != Recording::Off &&
            RowsIn(file) != shape.tasks() + shape.accounts * (recordSynchronously ? 1 : 2)) {
            state.SkipWithError("the start did not record every task as new, once");
            break;
        }
    }
}

// The program's start, its history written by the writer thread.
void BM_ManyNewTasksStartLongestGap(benchmark::State& state, Figures& figures) {
    MeasureShapedStarts(state, figures, Recording::Feed);
}

// The baseline: the same start as the window once made it, each account's list read and recorded
// on the user-interface thread in one turn.
void BM_ManyNewTasksStartLongestGapSynchronous(benchmark::State& state, Figures& figures) {
    MeasureShapedStarts(state, figures, Recording::Synchronous);
}

// For information: the same start without a history.
void BM_ManyNewTasksStartLongestGapHistoryOff(benchmark::State& state, Figures& figures) {
    MeasureShapedStarts(state, figures, Recording::Off);
}

// From the click on Stop to the end of a start whose service never answers.
void BM_StopDuringStart(benchmark::State& state, Figures& figures) {
    Session session;
    session.service.setFault(demo::Fault::Silent);
    for (auto _ : state) {
        Clock::time_point clicked;
        QTimer::singleShot(200, [&] {
            clicked = Clock::now();
            test::StopButton(*session.dialog)->click();
        });
        session.dialog->OnBnClickedStart();
        test::Settle(*session.dialog);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        state.SetIterationTime(ms / 1000);
        figures.stopMs = std::max(figures.stopMs, ms);
    }
}

// From the confirmed exit to the end of the application's event loop, during a start whose
// service never answers; the window is destroyed with its session, then the history, as at the
// program's end.
void BM_ExitDuringStart(benchmark::State& state, Figures& figures) {
    for (auto _ : state) {
        auto session = std::make_unique<Session>();
        session->service.setFault(demo::Fault::Silent);
        Clock::time_point confirmed;
        QTimer::singleShot(200, [&] {
            session->boxes.setAnswer(QMessageBox::Yes);
            confirmed = Clock::now();
            session->dialog->ConfirmExit();
        });
        QTimer::singleShot(0, [&] { session->dialog->OnBnClickedStart(); });
        const int code = QCoreApplication::exec();
        session->dialog.reset();
        session->history.reset();  // the end of the program waits for the history's writes
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - confirmed).count();
        if (code != 0) {
            state.SkipWithError("the exit did not end the event loop with code 0");
        }
        state.SetIterationTime(ms / 1000);
        figures.exitMs = std::max(figures.exitMs, ms);
    }
}

// Registers every benchmark, each handed `figures`, in the order they run.
void RegisterBenchmarks(Figures& figures) {
    const auto add = [&figures](const char* name, void (*run)(benchmark::State&, Figures&)) {
        return benchmark::RegisterBenchmark(
                   name, [&figures, run](benchmark::State& state) { run(state, figures); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    add("BM_StartLongestGapSilentNotifications", BM_StartLongestGapSilentNotifications)
        ->Iterations(1);
    // 1 account of 10 000 tasks and of 50 000, 5 accounts of 2 000 each and of 10 000 each.
    using Run = void (*)(benchmark::State&, Figures&);
    const std::pair<const char*, Run> shaped[] = {
        {"BM_ManyNewTasksStartLongestGap", BM_ManyNewTasksStartLongestGap},
        {"BM_ManyNewTasksStartLongestGapSynchronous", BM_ManyNewTasksStartLongestGapSynchronous},
        {"BM_ManyNewTasksStartLongestGapHistoryOff", BM_ManyNewTasksStartLongestGapHistoryOff}};
    // A start of 50 000 tasks takes most of a minute with its reports: one of each.
    for (const auto& [name, run] : shaped) {
        add(name, run)->Args({1, 10'000})->Args({5, 2'000})->Iterations(kShapeStarts);
        add(name, run)->Args({1, 50'000})->Args({5, 10'000})->Iterations(kLargeShapeStarts);
    }
    add("BM_StartLongestGap", BM_StartLongestGap)->Iterations(1);
    add("BM_BlockingStartLongestGap", BM_BlockingStartLongestGap)->Iterations(1);
    add("BM_StopDuringStart", BM_StopDuringStart)->Iterations(5);
    add("BM_ExitDuringStart", BM_ExitDuringStart)->Iterations(5);
}

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    zarvo::bench::Figures figures;
    zarvo::bench::RegisterBenchmarks(figures);
    const int code = zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"longest event-loop gap during a start (200 tasks, 500 ms answers)", "BM_StartLongestGap",
          "BM_BlockingStartLongestGap", Goal::AtLeastTimesFaster, 0}});
    const auto verdict = [](double value, double target) {
        return value <= target ? "met" : "NOT MET";
    };
    if (figures.longestGapMs > 0) {
        std::printf(
            "SUMMARY longest event-loop gap during a start: %.1f ms (target <= %.0f ms): %s\n",
            figures.longestGapMs, zarvo::bench::kLongestGapTargetMs,
            verdict(figures.longestGapMs, zarvo::bench::kLongestGapTargetMs));
    }
    for (const auto& [shape, gaps] : figures.manyNewTasksGaps) {
        if (gaps.feedMs <= 0) {
            continue;
        }
        const auto [accounts, tasksPerAccount] = shape;
        std::printf(
            "SUMMARY longest event-loop gap during a start whose first refresh records %d new "
            "tasks (%d account(s) x %d), history on, slowest of %d: %.1f ms | baseline, each list "
            "read and recorded on the user-interface thread in one turn: %.1f ms; without a "
            "history: %.1f ms (target <= 16 ms): %s\n",
            accounts * tasksPerAccount, accounts, tasksPerAccount,
            accounts * tasksPerAccount > 10'000 ? zarvo::bench::kLargeShapeStarts
                                                : zarvo::bench::kShapeStarts,
            gaps.feedMs, gaps.synchronousMs, gaps.historyOffMs,
            verdict(gaps.feedMs, zarvo::bench::kLongestGapTargetMs));
    }
    if (figures.stopMs > 0) {
        std::printf("SUMMARY Stop during a start, slowest of 5: %.1f ms (target <= %.0f ms): %s\n",
                    figures.stopMs, zarvo::bench::kStopTargetMs,
                    verdict(figures.stopMs, zarvo::bench::kStopTargetMs));
    }
    if (figures.silentNotifierGapMs > 0) {
        std::printf(
            "SUMMARY longest event-loop gap during a start, notification service never answers: "
            "%.1f ms (target <= %.0f ms): %s\n",
            figures.silentNotifierGapMs, zarvo::bench::kLongestGapTargetMs,
            verdict(figures.silentNotifierGapMs, zarvo::bench::kLongestGapTargetMs));
    }
    if (figures.exitMs > 0) {
        std::printf(
            "SUMMARY confirmed exit during a start, slowest of 5: %.1f ms (target <= %.0f ms): "
            "%s\n",
            figures.exitMs, zarvo::bench::kStopTargetMs,
            verdict(figures.exitMs, zarvo::bench::kStopTargetMs));
    }
    return code;
}
