// Writes refreshes into a history database as fast as it can, for the crash test to kill it.
// Usage: zarvo-history-writer <file> <tasks> [recorder|feed [<refreshes> <account>]]. Every
// refresh flips every task, so it writes exactly <tasks> rows, all at one time of their own;
// after each commit it prints the refresh's number. A new run carries on from the newest time in
// the file. "recorder" (the default) records on the main thread; "feed" hands the refreshes to
// the program's history feed, a few ahead of its writer thread, as the session does, and, given
// a number of refreshes, hands over that many for the account of that user name and ends.
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "session/history_feed.h"
#include "tests/support/task_keys.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace zarvo::history;

constexpr Seconds kFirstTime = 1796083200;

AccountKey CrashAccount(const char* userName = "crash") {
    return {.service = "http://crash.example", .userName = userName};
}

// Refresh 0 adds every task passing; each later one flips them all.
void FlipFor(std::vector<TaskSeen>& tasks, Seconds time) {
    const bool failing = (time - kFirstTime) % 2 == 1;
    for (TaskSeen& task : tasks) {
        task.failing = failing;
    }
}

int WriteThroughFeed(int argc, char** argv, std::vector<TaskSeen> tasks, Seconds time) {
    QCoreApplication application(argc, argv);
    const int refreshes = argc > 4 ? std::atoi(argv[4]) : 0;  // 0: for ever
    const AccountKey account = CrashAccount(argc > 5 ? argv[5] : "crash");
    // Kept for a century: the refreshes' times are never pruned.
    zarvo::HistoryFeed feed(argv[1], 36500);
    int handed = 0;
    int written = 0;
    auto handOver = [&] {
        for (; handed - written < 4 && (refreshes == 0 || handed < refreshes); ++handed, ++time) {
            FlipFor(tasks, time);
            feed.recordTaskList(account, tasks,
                                zarvo::HistoryFeed::Clock::time_point(std::chrono::seconds(time)));
        }
    };
    QObject::connect(&feed, &zarvo::HistoryFeed::rowsAdded, [&] {
        std::printf("%d\n", written++);
        std::fflush(stdout);
        handOver();
        if (written == refreshes) {
            QCoreApplication::quit();
        }
    });
    handOver();
    const int exitCode = QCoreApplication::exec();
    if (!feed.statusText().isEmpty()) {
        std::fprintf(stderr, "%s\n", feed.statusText().toLocal8Bit().constData());
        return 1;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc == 5 || argc > 6) {
        std::fprintf(stderr, "usage: %s <file> <tasks> [recorder|feed [<refreshes> <account>]]\n",
                     argv[0]);
        return 2;
    }
    const int taskCount = std::atoi(argv[2]);
    const bool throughFeed = argc >= 4 && std::string_view(argv[3]) == "feed";
    // Two writers making one new file at once: setting it up takes a lock that SQLite does not
    // wait for, so the one that meets it tries again.
    std::optional<Store::Opened> opened;
    for (int attempt = 0; attempt < 100; ++attempt) {
        opened = Store::Open(
            argv[1], {.taskKey = zarvo::test::TaskKeys(), .busyTimeout = std::chrono::seconds(5)},
            kFirstTime);
        if (opened->store || opened->status.code != StatusCode::Busy) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!opened->store) {
        std::fprintf(stderr, "%s\n", opened->status.message.c_str());
        return 1;
    }
    std::vector<Event> newest;
    opened->store->page({}, std::nullopt, 1, newest);
    Seconds time = newest.empty() ? kFirstTime : newest.front().time + 1;
    std::vector<TaskSeen> tasks(static_cast<std::size_t>(taskCount));
    for (int i = 0; i < taskCount; ++i) {
        tasks[static_cast<std::size_t>(i)] = {.id = std::to_string(i),
                                              .name = "任务 " + std::to_string(i)};
    }
    if (throughFeed) {
        opened.reset();
        return WriteThroughFeed(argc, argv, std::move(tasks), time);
    }
    Recorder recorder(*opened->store);
    for (;; ++time) {
        FlipFor(tasks, time);
        const Status status = recorder.recordTaskList(CrashAccount(), tasks, time);
        if (!status.ok()) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(time - kFirstTime));
        std::fflush(stdout);
    }
}
