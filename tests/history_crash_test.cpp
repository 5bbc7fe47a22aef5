// A writer killed with SIGKILL in the middle of a burst of refreshes leaves a sound database
// that holds whole refreshes only: the recorder writing on its caller's thread, and the program's
// history feed with refreshes queued for its writer thread. Two programs writing into one history
// at once each write every refresh.
#include "history/history_store.h"
#include "tests/support/task_keys.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::history {
namespace {

constexpr int kTasks = 300;

// Runs the writer until it has committed a few refreshes, then kills it at a random moment.
void RunAndKillWriter(const std::string& file, const char* mode, std::mt19937& random) {
    QProcess writer;
    writer.setProgram(QStringLiteral(ZARVO_HISTORY_WRITER));
    writer.setArguments({QString::fromStdString(file), QString::number(kTasks), mode});
    writer.start();
    ASSERT_TRUE(writer.waitForStarted());
    int committed = 0;
    while (committed < 3 && writer.waitForReadyRead(10000)) {
        committed += static_cast<int>(writer.readAll().count('\n'));
    }
    ASSERT_GE(committed, 3) << writer.readAllStandardError().toStdString();
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    writer.kill();  // SIGKILL
    ASSERT_TRUE(writer.waitForFinished());
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
}

class HistoryCrash : public testing::TestWithParam<const char*> {};

TEST_P(HistoryCrash, KilledWriterLeavesWholeRefreshesOnly) {
    test::TempWorkDir dir;
    std::mt19937 random(std::random_device{}());
    for (int run = 0; run < 6; ++run) {
        RunAndKillWriter("history.sqlite", GetParam(), random);
    }

    Store::Opened opened = Store::Open("history.sqlite", {.taskKey = test::TaskKeys()}, 1796083200);
    ASSERT_TRUE(opened.store) << opened.status.message;
    std::string check;
    ASSERT_TRUE(opened.store->integrityCheck(check).ok());
    EXPECT_EQ(check, "ok");

    // Every refresh wrote kTasks rows at a time of its own: a time with fewer is a torn refresh.
    Statement query;
    ASSERT_TRUE(Statement::Prepare(opened.store->connection(),
                                   "SELECT time, count(*) FROM events GROUP BY time ORDER BY time",
                                   query)
                    .ok());
    int refreshes = 0;
    while (query.step() == SQLITE_ROW) {
        EXPECT_EQ(query.integer(1), kTasks) << "refresh at " << query.integer(0);
        EXPECT_EQ(query.integer(0), 1796083200 + refreshes);
        ++refreshes;
    }
    EXPECT_GE(refreshes, 6 * 3);
}

// Two Zarvo sharing one history, started together with 10 000 tasks each: each waits for the
// other's lock, and every refresh of both is written whole.
TEST(HistorySharedTest, TwoProgramsWritingAtOnceWriteEveryRefresh) {
    test::TempWorkDir dir;
    constexpr int kManyTasks = 10000;
    constexpr int kRefreshes = 4;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* account : {"first", "second"}) {
        auto& writer = writers.emplace_back(std::make_unique<QProcess>());
        writer->setProgram(QStringLiteral(ZARVO_HISTORY_WRITER));
        writer->setArguments({QStringLiteral("history.sqlite"), QString::number(kManyTasks),
                              QStringLiteral("feed"), QString::number(kRefreshes),
                              QString::fromUtf8(account)});
        writer->start();
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(90000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
        EXPECT_EQ(writer->readAllStandardOutput().count('\n'), kRefreshes);
    }

    Store::Opened opened = Store::Open("history.sqlite", {.taskKey = test::TaskKeys()}, 1796083200);
    ASSERT_TRUE(opened.store) << opened.status.message;
    Statement query;
    ASSERT_TRUE(Statement::Prepare(opened.store->connection(),
                                   "SELECT s.account, e.time, count(*) FROM events e "
                                   "JOIN subjects s ON s.key = e.subject "
                                   "GROUP BY s.account, e.time ORDER BY s.account, e.time",
                                   query)
                    .ok());
    // Every refresh flips every task; the first lists them (新增), failing too when it falls on
    // an odd time.
    std::map<std::string, std::vector<std::int64_t>> refreshes;
    while (query.step() == SQLITE_ROW) {
        const bool first = refreshes[query.text(0)].empty();
        const std::int64_t time = query.integer(1) - 1796083200;
        EXPECT_EQ(query.integer(2), first && time % 2 == 1 ? 2 * kManyTasks : kManyTasks)
            << query.text(0) << " at " << time;
        refreshes[query.text(0)].push_back(time);
    }
    // Each at times of its own, which follow each other: one may have begun after the other's
    // first refreshes, and carried on from the newest time then.
    for (const char* account : {"first", "second"}) {
        const std::vector<std::int64_t>& times = refreshes[account];
        ASSERT_EQ(times.size(), static_cast<std::size_t>(kRefreshes)) << account;
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_EQ(times[i], times[0] + static_cast<std::int64_t>(i)) << account;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, HistoryCrash, testing::Values("recorder", "feed"),
                         [](const testing::TestParamInfo<const char*>& writer) {
                             return std::string(writer.param);
                         });

}  // namespace
}  // namespace zarvo::history
