// The history: recording a refresh in which 10 000 tasks changed state, beside the same rows
// inserted with bare SQLite in one transaction; opening the 事件记录 window on a history of
// 1 000 000 events to its first paint; the file's size per event; and how long the program's end
// waits for a refresh still being written.
#include "bench/bench_support.h"
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "session/history_feed.h"
#include "tests/support/settle.h"
#include "views/history_window.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace zarvo::bench {
namespace {

using history::Seconds;

constexpr int kChangedTasks = 10'000;
constexpr int kLargeHistoryEvents = 1'000'000;
constexpr int kMaxEventRounds = 1000;

const history::AccountKey kBench{.service = "http://bench.example", .userName = "bench"};

Seconds Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<history::TaskSeen> Tasks(int count, bool failing) {
    std::vector<history::TaskSeen> tasks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tasks[static_cast<std::size_t>(i)] = {.id = std::to_string(10000 + i),
                                              .name = "网站监控任务 " + std::to_string(i),
                                              .failing = failing};
    }
    return tasks;
}

// A refresh in which every one of 10 000 known tasks changed state: the recorder finds the
// changes and writes a row and the task's new state for each, in one transaction.
void BM_RecordRefresh(benchmark::State& state) {
    test::TempWorkDir scratch;
    auto opened = history::Store::Open("history.sqlite", {.taskKey = HistoryTaskKeys()}, Now());
    history::Recorder recorder(*opened.store);
    Seconds time = Now();
    recorder.recordTaskList(kBench, Tasks(kChangedTasks, false), time);
    const auto passing = Tasks(kChangedTasks, false);
    const auto failing = Tasks(kChangedTasks, true);
    bool fail = true;
    for (auto _ : state) {
        const history::Status status =
            recorder.recordTaskList(kBench, fail ? failing : passing, ++time);
        if (!status.ok() || recorder.lastRowCount() != kChangedTasks) {
            state.SkipWithError("the refresh did not write a row per task");
            break;
        }
        fail = !fail;
    }
    state.SetItemsProcessed(state.iterations() * kChangedTasks);
}

// The baseline: the same 10 000 rows inserted into the same table (same indexes, WAL,
// synchronous=NORMAL) with one prepared statement in one transaction.
void BM_BareSqliteInsert(benchmark::State& state) {
    test::TempWorkDir scratch;
    auto opened = history::Store::Open("history.sqlite", {.taskKey = HistoryTaskKeys()}, Now());
    sqlite3* db = opened.store->connection();
    history::Execute(db, "BEGIN");
    history::Statement subject;
    history::Statement::Prepare(
        db, "INSERT INTO subjects(account, task_id, name) VALUES ('bench', ?1, ?2)", subject);
    for (const history::TaskSeen& task : Tasks(kChangedTasks, false)) {
        subject.bind(1, std::string_view(task.id));
        subject.bind(2, std::string_view(task.name));
        subject.run();
    }
    history::Execute(db, "COMMIT");
    history::Statement insert;
    history::Statement::Prepare(
        db, "INSERT INTO events(time, subject, kind, since) VALUES (?1, ?2, ?3, ?4)", insert);
    Seconds time = Now();
    bool fail = true;
    for (auto _ : state) {
        ++time;
        history::Execute(db, "BEGIN");
        for (std::int64_t key = 1; key <= kChangedTasks; ++key) {
            insert.bind(1, time);
            insert.bind(2, key);
            insert.bind(3, std::int64_t{fail ? 1 : 2});
            if (!fail) {
                insert.bind(4, time - 1);
            }
            insert.run();
        }
        if (!history::Execute(db, "COMMIT").ok()) {
            state.SkipWithError("the bare insert failed");
            break;
        }
        fail = !fail;
    }
    state.SetItemsProcessed(state.iterations() * kChangedTasks);
}

// A history of at least 1 000 000 events, made once per run through the recorder: 10 000 tasks
// added, then 99 refreshes an hour apart in which they all changed state (every other one a
// recovery with its outage's start).
class LargeHistory {
public:
    LargeHistory() {
        auto opened = history::Store::Open(file(), {.taskKey = HistoryTaskKeys()}, Now());
        history::Recorder recorder(*opened.store);
        const auto passing = Tasks(kChangedTasks, false);
        const auto failing = Tasks(kChangedTasks, true);
        const int refreshes = kLargeHistoryEvents / kChangedTasks;
        const Seconds first = Now() - refreshes * 3600;
        for (int i = 0; i < refreshes; ++i) {
            recorder.recordTaskList(kBench, i % 2 == 1 ? failing : passing, first + i * 3600);
        }
        opened.store->count({}, m_events);
        history::Execute(opened.store->connection(), "PRAGMA wal_checkpoint(TRUNCATE)");
    }

    std::filesystem::path file() const { return m_scratch.path() / "history.sqlite"; }
    std::int64_t events() const { return m_events; }
    std::uintmax_t bytes() const {
        std::uintmax_t total = 0;
        for (const char* suffix : {"", "-wal"}) {
            std::error_code ignored;
            const auto size = std::filesystem::file_size(file().string() + suffix, ignored);
            total += ignored ? 0 : size;
        }
        return total;
    }

private:
    test::TempWorkDir m_scratch;
    std::int64_t m_events = 0;
};

std::unique_ptr<LargeHistory>& LargeHistoryMade() {
    static std::unique_ptr<LargeHistory> history;
    return history;
}

// Made on first use, shared by the benchmarks below.
LargeHistory& TheLargeHistory() {
    if (!LargeHistoryMade()) {
        LargeHistoryMade() = std::make_unique<LargeHistory>();
    }
    return *LargeHistoryMade();
}

// From the call that opens the window to the first paint of its table, the history (and so its
// file) already open as it is while the program runs.
void BM_OpenWindowAndPaint(benchmark::State& state) {
    HistoryFeed feed(TheLargeHistory().file(), 365);
    test::Settle(feed);  // opened on the writer thread
    for (auto _ : state) {
        std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
        const auto* table = window->findChild<QTableView*>(QStringLiteral("tableEvents"));
        const auto* painted = new PaintCounter(*table->viewport());
        for (int round = 0; painted->paints() == 0 && round < kMaxEventRounds; ++round) {
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        if (painted->paints() == 0 || table->model()->rowCount() != HistoryModel::kPageSize) {
            state.SkipWithError("the window was not painted with its first page");
        }
        window.reset();
        SettleWindow();
        state.ResumeTiming();
    }
}

// For information: the first page read with bare SQLite, the part of the opening the database
// does.
void BM_BareFirstPage(benchmark::State& state) {
    auto opened =
        history::Store::Open(TheLargeHistory().file(), {.taskKey = HistoryTaskKeys()}, Now());
    for (auto _ : state) {
        std::vector<history::Event> rows;
        opened.store->page({}, std::nullopt, HistoryModel::kPageSize, rows);
        benchmark::DoNotOptimize(rows.size());
    }
}

// For information: opening the history at start-up (schema check, pruning) on that file.
void BM_OpenStore(benchmark::State& state) {
    for (auto _ : state) {
        auto opened =
            history::Store::Open(TheLargeHistory().file(), {.taskKey = HistoryTaskKeys()}, Now());
        benchmark::DoNotOptimize(opened.store.get());
    }
}

// For information: the first refresh of a run on that file, which reads the last known state of
// its 10 000 tasks before it finds nothing changed.
void BM_FirstRefreshOfARun(benchmark::State& state) {
    auto opened =
        history::Store::Open(TheLargeHistory().file(), {.taskKey = HistoryTaskKeys()}, Now());
    // As the last refresh of LargeHistory left them: the number of refreshes is even.
    const auto tasks = Tasks(kChangedTasks, true);
    for (auto _ : state) {
        history::Recorder recorder(*opened.store);
        const history::Status status = recorder.recordTaskList(kBench, tasks, Now());
        if (!status.ok() || recorder.lastRowCount() != 0) {
            state.SkipWithError("the first refresh of a run recorded changes");
            break;
        }
    }
}

// For information: the program's end right after it handed a first refresh of 10 000 new tasks
// to the history; the feed's end waits until the writer thread has written it.
void BM_EndWaitsForAFirstRefresh(benchmark::State& state) {
    const auto tasks = Tasks(kChangedTasks, false);
    for (auto _ : state) {
        state.PauseTiming();
        test::TempWorkDir scratch;
        auto feed = std::make_unique<HistoryFeed>(scratch.path() / "history.sqlite", 365);
        test::Settle(*feed);
        state.ResumeTiming();
        feed->recordTaskList(kBench, tasks);
        feed.reset();
        state.PauseTiming();
        std::int64_t rows = 0;
        const auto opened = history::Store::OpenReadOnly(scratch.path() / "history.sqlite",
                                                         {.taskKey = HistoryTaskKeys()});
        if (!opened.store || !opened.store->count({}, rows).ok() || rows != kChangedTasks) {
            state.SkipWithError("the first refresh was not written at the end");
            break;
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_RecordRefresh)->Apply(Timed);
BENCHMARK(BM_BareSqliteInsert)->Apply(Timed);
BENCHMARK(BM_OpenWindowAndPaint)->Apply(Timed);
BENCHMARK(BM_BareFirstPage)->Apply(Timed);
BENCHMARK(BM_OpenStore)->Apply(Timed);
BENCHMARK(BM_FirstRefreshOfARun)->Apply(Timed);
BENCHMARK(BM_EndWaitsForAFirstRefresh)->Apply(Timed);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    const int result = zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"history: a refresh with 10000 changed tasks recorded (absolute target <= 50 ms)",
          "BM_RecordRefresh", "BM_BareSqliteInsert", Goal::AtMostTimesBaseline, 1.5},
         {"history: 事件记录 window on 1000000 events, open to first paint (target <= 200 ms)",
          "BM_OpenWindowAndPaint", "BM_BareFirstPage", Goal::AtMostTimesBaseline},
         {"  breakdown: history opened at start-up on 1000000 events", "BM_OpenStore",
          "BM_BareFirstPage", Goal::AtMostTimesBaseline},
         {"history: first refresh of a run, 10000 tasks' state read back", "BM_FirstRefreshOfARun",
          "BM_RecordRefresh", Goal::AtMostTimesBaseline},
         {"history: the end waits for a first refresh of 10000 new tasks handed over just before",
          "BM_EndWaitsForAFirstRefresh", "BM_RecordRefresh", Goal::AtMostTimesBaseline}});
    if (!zarvo::bench::LargeHistoryMade()) {
        return result;  // no benchmark of the large history ran
    }
    const auto& large = zarvo::bench::TheLargeHistory();
    const double perEvent = static_cast<double>(large.bytes()) /
                            static_cast<double>(std::max<std::int64_t>(1, large.events()));
    std::printf(
        "SUMMARY history: file size %.1f MiB for %lld events, %.1f bytes per event "
        "(target <= 120) %s\n",
        static_cast<double>(large.bytes()) / (1024.0 * 1024.0),
        static_cast<long long>(large.events()), perEvent, perEvent <= 120 ? "MET" : "NOT MET");
    return result;
}
