// The connections every account's transfers share: who gets a free one, and two batches of
// transfers against the demo service sharing them.
#include "demo/demo_service.h"
#include "monitor/connection_limit.h"
#include "monitor/fetch.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

using Claim = ConnectionLimit::Claim;

constexpr char kHost[] = "http://127.0.0.1:8080";

TEST(ConnectionHostTest, NamesSchemeHostAndPort) {
    EXPECT_EQ(ConnectionHostOf("http://127.0.0.1:8080/site/task/list.xml"),
              "http://127.0.0.1:8080");
    EXPECT_EQ(ConnectionHostOf("https://monitor.example/api/site/x"),
              "https://monitor.example:443");
    EXPECT_NE(ConnectionHostOf("http://127.0.0.1:8080/a"),
              ConnectionHostOf("http://127.0.0.1:8081/a"));
}

// A free connection goes to the owner holding the fewest, then to a task list, then to whoever
// asked first; the one that gave it back waits its turn.
TEST(ConnectionLimitTest, AFreedConnectionGoesToTheOwnerHoldingFewest) {
    ConnectionLimit limit(2);
    const auto busy = limit.newOwner();
    const auto quiet = limit.newOwner();
    const auto third = limit.newOwner();
    int wokenTaskList = 0;
    Claim reports(limit, kHost, {.owner = busy, .kind = TransferKind::Report}, {});
    ASSERT_EQ(reports.acquire(2000), 2);
    Claim otherReports(limit, kHost, {.owner = third, .kind = TransferKind::Report}, {});
    Claim taskList(limit, kHost, {.owner = quiet, .kind = TransferKind::TaskList},
                   [&] { ++wokenTaskList; });
    EXPECT_EQ(otherReports.acquire(6), 0);
    EXPECT_EQ(taskList.acquire(1), 0);
    EXPECT_EQ(limit.inUse(kHost), 2);

    reports.release();  // to the task list: its owner holds none, as the third, and lists go first
    EXPECT_EQ(wokenTaskList, 1);
    EXPECT_EQ(reports.acquire(2000), 0);
    EXPECT_EQ(taskList.acquire(1), 1);

    reports.release();  // to the third owner, who holds none
    EXPECT_EQ(reports.acquire(2000), 0);
    EXPECT_EQ(otherReports.acquire(6), 1);
    EXPECT_EQ(limit.inUse(kHost), 2);
}

TEST(ConnectionLimitTest, HostsAreCountedApartAndAGoneClaimGivesBackWhatItHeld) {
    ConnectionLimit limit(1);
    auto first = std::make_unique<Claim>(limit, kHost, ConnectionClaimant{.owner = 1}, nullptr);
    Claim elsewhere(limit, "http://127.0.0.1:8081", {.owner = 1}, {});
    Claim waiting(limit, kHost, {.owner = 2}, {});
    ASSERT_EQ(first->acquire(3), 1);
    EXPECT_EQ(elsewhere.acquire(1), 1);
    EXPECT_EQ(waiting.acquire(1), 0);
    first.reset();
    EXPECT_EQ(waiting.acquire(1), 1);
    // Asking for fewer gives back what was granted beyond that.
    EXPECT_EQ(waiting.acquire(0), 0);
    EXPECT_EQ(limit.inUse(kHost), 1);
    waiting.release();
    EXPECT_EQ(limit.inUse(kHost), 0);
}

// One account fetches many reports from a slow service; another account's task list, asked for
// while they run, is done long before them, and never more than the limit run at once.
TEST(SharedConnectionsTest, AnotherAccountsTaskListIsNotHeldBackByManyReports) {
    test::TempWorkDir workDir;
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.delayMs = 30;
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    const auto limit = std::make_shared<ConnectionLimit>();
    const std::string base = service.baseUrl();
    std::vector<FetchJob> reports;
    for (int i = 0; i < 240; ++i) {
        reports.push_back({.url = base + "/site/task/10001/report.xml",
                           .fileName = "report-" + std::to_string(i) + ".zv"});
    }
    std::atomic<int> peak = 0;
    std::atomic<bool> reportsDone = false;
    std::thread watch([&] {
        while (!reportsDone) {
            peak = std::max(peak.load(), limit->inUse(ConnectionHostOf(base)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto many = std::async(std::launch::async, [&] {
        const auto results =
            DownloadFiles(reports, "demo", "demo123",
                          {.connections = limit, .claimant = {.owner = limit->newOwner()}});
        reportsDone = true;
        return results;
    });
    while (limit->inUse(ConnectionHostOf(base)) < kConnectionsPerHost) {
        std::this_thread::yield();
    }
    const FetchResult list =
        DownloadFile(base + "/site/task/list.xml", "list.zv", "demo", "demo123",
                     {.connections = limit,
                      .claimant = {.owner = limit->newOwner(), .kind = TransferKind::TaskList}});
    EXPECT_TRUE(list.ok());
    EXPECT_FALSE(reportsDone) << "the task list waited for the reports";
    const auto results = many.get();
    watch.join();
    for (const FetchResult& result : results) {
        EXPECT_TRUE(result.ok());
    }
    EXPECT_LE(peak.load(), kConnectionsPerHost);
    EXPECT_EQ(limit->inUse(ConnectionHostOf(base)), 0);
}

}  // namespace
}  // namespace zarvo
