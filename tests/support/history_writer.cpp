// Writes refreshes into a history database as fast as it can, for the crash test to kill it.
// Usage: zarvo-history-writer <file> <tasks>. Every refresh flips every task, so it writes
// exactly <tasks> rows, all at one time of their own; after each commit it prints the refresh's
// number. A new run carries on from the newest time in the file.
#include "history/history_recorder.h"
#include "history/history_store.h"
#include "tests/support/task_keys.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zarvo::history;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file> <tasks>\n", argv[0]);
        return 2;
    }
    const int taskCount = std::atoi(argv[2]);
    constexpr Seconds kFirstTime = 1796083200;
    Store::Opened opened = Store::Open(
        argv[1], {.taskKey = zarvo::test::TaskKeys(), .busyTimeout = std::chrono::seconds(5)},
        kFirstTime);
    if (!opened.store) {
        std::fprintf(stderr, "%s\n", opened.status.message.c_str());
        return 1;
    }
    std::vector<Event> newest;
    opened.store->page({}, std::nullopt, 1, newest);
    Seconds time = newest.empty() ? kFirstTime : newest.front().time + 1;
    Recorder recorder(*opened.store);
    std::vector<TaskSeen> tasks(static_cast<std::size_t>(taskCount));
    for (int i = 0; i < taskCount; ++i) {
        tasks[static_cast<std::size_t>(i)] = {.id = std::to_string(i),
                                              .name = "任务 " + std::to_string(i)};
    }
    for (;; ++time) {
        // Refresh 0 adds every task passing; each later one flips them all.
        const bool failing = (time - kFirstTime) % 2 == 1;
        for (TaskSeen& task : tasks) {
            task.failing = failing;
        }
        const Status status = recorder.recordTaskList(
            {.service = "http://crash.example", .userName = "crash"}, tasks, time);
        if (!status.ok()) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(time - kFirstTime));
        std::fflush(stdout);
    }
}
