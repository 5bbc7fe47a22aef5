// The network watch: which routing tables give a way out, that only a way out appearing where
// there was none is told, and that a burst of routing messages costs one read of the tables, off
// the user-interface thread.
#include "session/network_watch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <string>
#include <vector>

namespace zarvo {
namespace {

constexpr const char* kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
constexpr const char* kIpv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// The kernel's own entries, present on every machine: loopback and an "unreachable" default.
constexpr const char* kIpv6Always =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n"
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

std::string Ipv4Default(const char* interface, const char* flags) {
    return std::string(interface) + "\t00000000\t010200C0\t" + flags +
           "\t0\t0\t0\t00000000\t0\t0\t0\n";
}

std::string Ipv6Default(const char* interface, const char* flags) {
    return std::string(
               "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
               "fd000000000000000000000000000001 00000400 00000003 00000000 ") +
           flags + "     " + interface + "\n";
}

TEST(NetworkWatchTest, ADefaultRouteThatIsUpAndLeadsOutIsAWayOut) {
    struct Case {
        const char* what;
        std::string ipv4;
        std::string ipv6;
        bool wayOut;
    };
    const std::string header = kIpv4Header;
    const std::vector<Case> cases = {
        {"no tables", "", "", false},
        {"headers and kernel entries only", header, kIpv6Always, false},
        {"a subnet route only", header + kIpv4Subnet, kIpv6Always, false},
        {"IPv4 default via a gateway", header + Ipv4Default("eth0", "0003") + kIpv4Subnet,
         kIpv6Always, true},
        {"IPv4 default, not up", header + Ipv4Default("eth0", "0002"), kIpv6Always, false},
        {"IPv4 default on the loopback", header + Ipv4Default("lo", "0003"), "", false},
        {"IPv4 default refused", header + Ipv4Default("eth0", "0201"), "", false},
        {"IPv6 default only", header, kIpv6Always + Ipv6Default("wlan0", "00000003"), true},
        {"IPv6 default, not up", header, Ipv6Default("wlan0", "00000002"), false},
        {"a line cut short", header + "eth0\t00000000\t010200C0\t0003", "", false},
        {"garbled flags", header + Ipv4Default("eth0", "zz"), "", false},
        {"no newline at the end", header + Ipv4Default("eth0", "0003").substr(0, 48), "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasDefaultRoute(c.ipv4, c.ipv6), c.wayOut) << c.what;
    }
}

TEST(NetworkWatchTest, OnlyAWayOutAppearingWhereThereWasNoneIsTold) {
    bool wayOut = false;
    NetworkWatch watch(nullptr, [&wayOut] { return wayOut; });
    int told = 0;
    QObject::connect(&watch, &NetworkWatch::online, [&told] { ++told; });

    watch.recheck();  // still offline
    EXPECT_EQ(told, 0);
    wayOut = true;
    watch.recheck();
    watch.recheck();  // another message of the same burst
    EXPECT_EQ(told, 1);
    wayOut = false;
    watch.recheck();
    wayOut = true;
    watch.recheck();
    EXPECT_EQ(told, 2);
}

TEST(NetworkWatchTest, AWatchStartedOnlineWaitsForTheNextOutage) {
    bool wayOut = true;
    NetworkWatch watch(nullptr, [&wayOut] { return wayOut; });
    int told = 0;
    QObject::connect(&watch, &NetworkWatch::online, [&told] { ++told; });
    watch.recheck();
    EXPECT_EQ(told, 0);
}

// Serves this thread's events until `condition` holds or `limit` has passed; whether it held.
bool ServeUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

// Serves this thread's events for `span`.
void ServeFor(std::chrono::milliseconds span) {
    ServeUntil([] { return false; }, span);
}

// A probe that counts the reads of the routing tables and notes whether any ran on the
// user-interface thread.
struct CountingProbe {
    std::atomic<int> reads{0};
    std::atomic<bool> wayOut{false};
    std::atomic<bool> readOnThisThread{false};

    NetworkWatch::RouteProbe probe() {
        QThread* const userInterface = QThread::currentThread();
        return [this, userInterface] {
            readOnThisThread = readOnThisThread || QThread::currentThread() == userInterface;
            ++reads;
            return wayOut.load();
        };
    }
};

TEST(NetworkWatchTest, ABurstOfMessagesIsOneReadOffTheWindowsThread) {
    CountingProbe tables;
    NetworkWatch watch(nullptr, tables.probe());
    tables.reads = 0;  // the look at the start
    tables.readOnThisThread = false;
    int told = 0;
    QObject::connect(&watch, &NetworkWatch::online, [&told] { ++told; });
    tables.wayOut = true;

    for (int message = 0; message < 20000; ++message) {
        watch.routingChanged();
    }
    EXPECT_EQ(tables.reads, 0);  // nothing is read while the messages come
    ASSERT_TRUE(ServeUntil([&] { return told == 1; }, 10 * NetworkWatch::kLongestWait));
    ServeFor(3 * NetworkWatch::kQuietTime);
    EXPECT_EQ(tables.reads, 1);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(tables.readOnThisThread);
}

// Routing messages that never stop still get the tables read, at the longest wait.
TEST(NetworkWatchTest, AStreamOfMessagesThatNeverStopsIsStillRead) {
    CountingProbe tables;
    NetworkWatch watch(nullptr, tables.probe());
    int told = 0;
    QObject::connect(&watch, &NetworkWatch::online, [&told] { ++told; });
    tables.wayOut = true;

    const QDeadlineTimer streamEnds(3 * NetworkWatch::kLongestWait);
    while (told == 0 && !streamEnds.hasExpired()) {
        watch.routingChanged();
        ServeFor(NetworkWatch::kQuietTime / 4);
    }
    EXPECT_EQ(told, 1) << "not read while the messages kept coming";
}

// Messages that come while the tables are being read get another read after it: a way out
// that appeared meanwhile is not missed.
TEST(NetworkWatchTest, MessagesDuringAReadBringAnotherRead) {
    std::latch readStarted(1);
    std::latch carryOn(1);
    std::atomic<int> reads{0};
    std::atomic<bool> wayOut{false};
    NetworkWatch watch(nullptr, [&] {
        if (++reads == 2) {  // the first read after the start
            readStarted.count_down();
            carryOn.wait();
        }
        return wayOut.load();
    });
    int told = 0;
    QObject::connect(&watch, &NetworkWatch::online, [&told] { ++told; });

    watch.routingChanged();
    ASSERT_TRUE(
        ServeUntil([&] { return readStarted.try_wait(); }, 10 * NetworkWatch::kLongestWait));
    wayOut = true;
    watch.routingChanged();
    ServeFor(2 * NetworkWatch::kQuietTime);  // its read is due, but one is under way
    carryOn.count_down();
    ASSERT_TRUE(ServeUntil([&] { return told == 1; }, 10 * NetworkWatch::kLongestWait));
    ServeFor(3 * NetworkWatch::kQuietTime);
    EXPECT_EQ(reads, 3);
}

}  // namespace
}  // namespace zarvo
