// The connections every account's transfers share: who gets a free one, what stays free while
// connections are held, and batches of transfers of several accounts against the demo service
// sharing them, one of them trickling in.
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
#include <stop_token>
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

// Connections are never taken back, so what one owner's reports may hold leaves room: one
// connection for another owner's reports, and the last for a task list. With fewer than three
// per host nothing is kept back.
TEST(ConnectionLimitTest, HeldReportsLeaveRoomForAnotherAccountAndForATaskList) {
    struct Case {
        int perHost;
        int firstReports;  // one owner's reports alone, asking for many
        int otherReports;  // then another owner's reports
        int taskList;      // then a third owner's task list
        int thirdReports;  // then a fourth owner's reports: nothing left for them
    };
    const Case cases[] = {
        {.perHost = 1, .firstReports = 1, .otherReports = 0, .taskList = 0, .thirdReports = 0},
        {.perHost = 2, .firstReports = 2, .otherReports = 0, .taskList = 0, .thirdReports = 0},
        {.perHost = 3, .firstReports = 1, .otherReports = 1, .taskList = 1, .thirdReports = 0},
        {.perHost = 4, .firstReports = 2, .otherReports = 1, .taskList = 1, .thirdReports = 0},
        {.perHost = 6, .firstReports = 4, .otherReports = 1, .taskList = 1, .thirdReports = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perHost);
        ConnectionLimit limit(c.perHost);
        Claim first(limit, kHost, {.owner = limit.newOwner()}, {});
        Claim other(limit, kHost, {.owner = limit.newOwner()}, {});
        Claim list(limit, kHost, {.owner = limit.newOwner(), .kind = TransferKind::TaskList}, {});
        Claim third(limit, kHost, {.owner = limit.newOwner()}, {});
        EXPECT_EQ(first.acquire(12), c.firstReports);
        EXPECT_EQ(other.acquire(12), c.otherReports);
        EXPECT_EQ(list.acquire(1), c.taskList);
        EXPECT_EQ(third.acquire(12), c.thirdReports);
        EXPECT_EQ(limit.inUse(kHost), c.perHost);
    }
}

// With six per host: the owner holding its most gets none of a freed connection while others
// wait, and a freed report connection goes to a waiting task list before anything else.
TEST(ConnectionLimitTest, AFreedConnectionNeverGoesToTheOwnerHoldingMostWhileAnotherWaits) {
    ConnectionLimit limit;
    const auto slow = limit.newOwner();
    const auto fast = limit.newOwner();
    limit.setOwnerHost(slow, kHost);
    limit.setOwnerHost(fast, kHost);
    Claim slowReports(limit, kHost, {.owner = slow}, {});
    ASSERT_EQ(slowReports.acquire(12), limit.reportsPerOwner());
    Claim fastReports(limit, kHost, {.owner = fast}, {});
    ASSERT_EQ(fastReports.acquire(12), 1);
    Claim list(limit, kHost, {.owner = limit.newOwner(), .kind = TransferKind::TaskList}, {});
    ASSERT_EQ(list.acquire(1), 1);
    Claim lateList(limit, kHost, {.owner = limit.newOwner(), .kind = TransferKind::TaskList}, {});
    EXPECT_EQ(lateList.acquire(1), 0);

    slowReports.release();  // to the waiting task list, not back to the slow owner
    EXPECT_EQ(slowReports.acquire(12), 0);
    EXPECT_EQ(lateList.acquire(1), 1);
    fastReports.release();  // back to the fast owner, who holds fewer than the slow one
    EXPECT_EQ(slowReports.acquire(12), 0);
    EXPECT_EQ(fastReports.acquire(12), 1);
    EXPECT_EQ(limit.inUse(kHost), kConnectionsPerHost);
}

// An owner alone at its host takes every connection; once another is at the host, what the
// first holds stays, and what it asks for after that leaves room again.
TEST(ConnectionLimitTest, AnOwnerAloneAtItsHostMayTakeThemAll) {
    ConnectionLimit limit;
    const auto alone = limit.newOwner();
    const auto later = limit.newOwner();
    limit.setOwnerHost(alone, kHost);
    limit.setOwnerHost(later, "http://127.0.0.1:8081");
    EXPECT_EQ(limit.ownersAt(kHost), 1);
    Claim reports(limit, kHost, {.owner = alone}, {});
    EXPECT_EQ(reports.acquire(12), kConnectionsPerHost);
    limit.setOwnerHost(later, kHost);
    EXPECT_EQ(limit.ownersAt(kHost), 2);
    for (int i = 0; i < 3; ++i) {
        reports.release();
    }
    EXPECT_EQ(reports.acquire(12), 1);  // 4 of 6: the owner's most while the host is shared
    limit.setOwnerHost(later, {});
    EXPECT_EQ(reports.acquire(12), 2);  // alone again
    EXPECT_EQ(limit.inUse(kHost), kConnectionsPerHost);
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

// One account's reports trickle in a byte at a time and never end while the test runs; another
// account on the same host fetches its task list and all its reports meanwhile, and the host
// never sees more than six connections, idle ones included.
TEST(SharedConnectionsTest, ASlowAccountHoldingItsConnectionsLeavesAnotherAccountAWayThrough) {
    test::TempWorkDir workDir;
    demo::DemoConfig config = demo::DefaultDemoConfig();
    demo::DemoAccount slow = config.accounts.front();
    slow.user = "slow";
    slow.fault = demo::Fault::Trickle;
    config.accounts.push_back(slow);
    config.trickleIntervalMs = 100;  // a report takes minutes
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    const auto limit = std::make_shared<ConnectionLimit>();
    const std::string base = service.baseUrl();
    const std::string host = ConnectionHostOf(base);
    const auto reportJobs = [&](const std::string& prefix) {
        std::vector<FetchJob> jobs;
        for (const demo::DemoTask& task : slow.tasks) {
            jobs.push_back({.url = base + "/site/task/" + task.id + "/report.xml",
                            .fileName = prefix + task.id + ".zv"});
        }
        return jobs;
    };
    std::atomic<int> peak = 0;
    std::atomic<bool> finished = false;
    std::thread watch([&] {
        while (!finished) {
            peak = std::max(peak.load(), limit->inUse(host));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Both accounts are monitored at the host, as their sessions say from the start.
    const auto slowOwner = limit->newOwner();
    const auto fastOwner = limit->newOwner();
    limit->setOwnerHost(slowOwner, host);
    limit->setOwnerHost(fastOwner, host);
    std::stop_source stopSlow;
    std::atomic<bool> slowDone = false;
    const std::vector<FetchJob> slowJobs = reportJobs("slow-");
    auto slowReports = std::async(std::launch::async, [&] {
        auto results = DownloadFiles(
            slowJobs, "slow", "demo123",
            {.stop = stopSlow.get_token(), .connections = limit, .claimant = {.owner = slowOwner}});
        slowDone = true;
        return results;
    });
    while (limit->inUse(host) < limit->reportsPerOwner()) {
        std::this_thread::yield();
    }

    // The fast account's transfers are ended after a while should they wait for the slow ones.
    std::stop_source stopFast;
    std::promise<void> fastFinished;
    std::thread watchdog([&stopFast, done = fastFinished.get_future()] {
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
            stopFast.request_stop();
        }
    });
    const FetchResult list =
        DownloadFile(base + "/site/task/list.xml", "fast-list.zv", "demo", "demo123",
                     {.stop = stopFast.get_token(),
                      .connections = limit,
                      .claimant = {.owner = fastOwner, .kind = TransferKind::TaskList}});
    const std::vector<FetchJob> fastJobs = reportJobs("fast-");
    const std::vector<FetchResult> fastResults =
        DownloadFiles(fastJobs, "demo", "demo123",
                      {.stop = stopFast.get_token(),
                       .connections = limit,
                       .claimant = {.owner = fastOwner, .kind = TransferKind::Report}});
    fastFinished.set_value();
    watchdog.join();
    EXPECT_TRUE(list.ok()) << "the task list waited behind the slow account's reports";
    for (const FetchResult& result : fastResults) {
        EXPECT_TRUE(result.ok()) << "a report waited behind the slow account's reports";
    }
    EXPECT_FALSE(slowDone);

    stopSlow.request_stop();
    for (const FetchResult& result : slowReports.get()) {
        EXPECT_FALSE(result.ok());
    }
    finished = true;
    watch.join();
    EXPECT_LE(peak.load(), kConnectionsPerHost);
    EXPECT_LE(service.peakConnections(), static_cast<std::size_t>(kConnectionsPerHost));
    EXPECT_EQ(limit->inUse(host), 0);
}

}  // namespace
}  // namespace zarvo
