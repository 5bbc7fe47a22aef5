// A writer killed with SIGKILL in the middle of a burst of refreshes leaves a sound database
// that holds whole refreshes only: the recorder writing on its caller's thread, and the program's
// history feed with refreshes queued for its writer thread.
#include "history/history_store.h"
#include "tests/support/task_keys.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <random>
#include <thread>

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

INSTANTIATE_TEST_SUITE_P(Writers, HistoryCrash, testing::Values("recorder", "feed"),
                         [](const testing::TestParamInfo<const char*>& writer) {
                             return std::string(writer.param);
                         });

}  // namespace
}  // namespace zarvo::history
