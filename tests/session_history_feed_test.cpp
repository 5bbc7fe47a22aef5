// The history feed beside another program that holds the history's lock, as another Zarvo
// sharing the file does while it writes a refresh of its own.
#include "history/history_store.h"
#include "history/sqlite_handles.h"
#include "session/history_feed.h"
#include "tests/support/settle.h"
#include "tests/support/temp_workdir.h"

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

const history::AccountKey kAccount{.service = "http://monitor.example", .userName = "demo"};

std::vector<history::TaskSeen> Tasks(bool failing) {
    return {{.id = "1", .name = "首页", .failing = failing},
            {.id = "2", .name = "登录接口", .failing = failing}};
}

// Another program's connection to the history, holding its write lock until it lets go.
class OtherWriter {
public:
    explicit OtherWriter(const char* file) {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(file, &raw), SQLITE_OK);
        m_db.reset(raw);
        EXPECT_TRUE(history::Execute(m_db.get(), "BEGIN IMMEDIATE").ok());
    }
    void letGo() { EXPECT_TRUE(history::Execute(m_db.get(), "COMMIT").ok()); }

private:
    history::Connection m_db;
};

// The kinds of the rows in `file`, oldest first.
std::vector<std::string> KindsIn(const char* file) {
    history::Store::Opened opened =
        history::Store::OpenReadOnly(file, {.taskKey = HistoryTaskKeys()});
    std::vector<history::Event> rows;
    EXPECT_TRUE(opened.store && opened.store->page({}, std::nullopt, 1000, rows).ok());
    std::vector<std::string> kinds;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        kinds.emplace_back(history::KindName(row->kind));
    }
    return kinds;
}

// The rows wait for the lock however long it is held, the window going on meanwhile, and are
// written in their order once it lets go: none is dropped.
TEST(HistoryFeedTest, RowsWaitForAnotherProgramsLockAndAreAllWrittenInOrder) {
    TempWorkDir dir;
    HistoryFeed feed("history.sqlite", 365);
    ASSERT_TRUE(Settle(feed));
    OtherWriter other("history.sqlite");
    feed.recordStarted(kAccount);
    feed.recordTaskList(kAccount, Tasks(false));
    feed.recordTaskList(kAccount, Tasks(true));
    bool ticked = false;
    QTimer::singleShot(50ms, [&ticked] { ticked = true; });
    ASSERT_TRUE(WaitUntil([&feed] { return !feed.statusText().isEmpty(); }));
    EXPECT_TRUE(ticked);  // the event loop turned while the writer waited
    EXPECT_FALSE(feed.isSettled());
    EXPECT_THAT(feed.statusText().toStdString(), HasSubstr("数据库被另一个程序锁定"));
    EXPECT_THAT(feed.statusText().toStdString(), HasSubstr("记录将在其解锁后写入"));

    other.letGo();
    ASSERT_TRUE(Settle(feed));
    EXPECT_TRUE(feed.statusText().isEmpty()) << feed.statusText().toStdString();
    EXPECT_EQ(KindsIn("history.sqlite"),
              (std::vector<std::string>{"开始监控", "新增", "新增", "异常", "异常"}));
}

// At the program's end, rows the lock still holds back are given up after a short wait, and
// standard error says so: the end never waits for another program.
TEST(HistoryFeedTest, TheEndGivesUpWhatTheLockStillHoldsBackAndSaysSo) {
    TempWorkDir dir;
    std::optional<OtherWriter> other;
    testing::internal::CaptureStderr();
    {
        HistoryFeed feed("history.sqlite", 365);
        ASSERT_TRUE(Settle(feed));
        feed.recordStarted(kAccount);
        ASSERT_TRUE(Settle(feed));
        other.emplace("history.sqlite");
        feed.recordStopped(kAccount);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr("本次的记录已略过"));
    other->letGo();
    EXPECT_EQ(KindsIn("history.sqlite"), std::vector<std::string>{"开始监控"});
}

}  // namespace
}  // namespace zarvo::test
