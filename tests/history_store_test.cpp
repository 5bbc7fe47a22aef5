// The history store and recorder on real SQLite files in a temporary folder.
#include "history/history_store.h"
#include "history/history_recorder.h"
#include "history/history_schema.h"
#include "tests/support/file_modes.h"
#include "tests/support/task_keys.h"
#include "tests/support/temp_workdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::history {
namespace {

using test::TaskKeys;
using test::TempWorkDir;

// Drives the history store and recorder against real SQLite files. Refreshes go in through a
// Recorder, which compares each with the last state it knows and writes rows for what changed;
// they come back out through the store's page, outages, tasks and count queries. Closing a store
// and opening the file again stands for a restart, after which a new Recorder has only the file to
// go by. Rows are compared as short texts with times relative to kNow. The later tests cover wrong
// clocks, older and newer schemas, locks, permissions, damaged files and a full disk.
constexpr Seconds kDay = 86400;
// 2026-12-01 00:00:00 UTC.
constexpr Seconds kNow = 1796083200;

// The service address is part of the account: the same user name on another service is another
// account.
const AccountKey kDemo{.service = "http://monitor.example/api", .userName = "demo"};

AccountKey Account(const char* userName) {
    return {.service = kDemo.service, .userName = userName};
}

// Task `id` of the demo account.
TaskRef DemoTask(const std::string& id) {
    // The key is made from the id alone, and still matches rows recorded with a name: a task that
    // has an id is not told apart by its name.
    return {.account = kDemo, .taskKey = TaskKeyOf({.id = id})};
}

// Opening also prunes rows past the retention, taking `now` for the clock. Any status but ok fails
// the test, so tests that expect a replaced or refused file call Store::Open themselves. EXPECT is
// used because ASSERT needs a function that returns void; a failed open therefore comes back as
// null.
std::unique_ptr<Store> OpenStore(const std::filesystem::path& file, Seconds now = kNow,
                                 int retentionDays = 365) {
    Store::Opened opened =
        Store::Open(file, {.taskKey = TaskKeys(), .retentionDays = retentionDays}, now);
    EXPECT_TRUE(opened.store) << opened.status.message;
    EXPECT_TRUE(opened.status.ok()) << opened.status.message;
    return std::move(opened.store);
}

// All rows, oldest first.
std::vector<Event> AllEvents(Store& store, EventFilter filter = {}) {
    std::vector<Event> rows;
    // Pages come newest first, in the order of recording rather than of time, so after a clock set
    // back a row with an earlier time can still be last here. The limit is far above the 3002 rows
    // of the largest test.
    EXPECT_TRUE(store.page(filter, std::nullopt, 1'000'000, rows).ok());
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// A row as "<seconds after kNow> <kind> <task id, name of a task without one, or @account>
// [since <seconds after kNow>]".
std::string Describe(const Event& event) {
    // taskId has three states: none for a row about the account, empty for a task without an id,
    // and otherwise the id.
    const std::string subject = !event.taskId           ? "@" + event.account.userName
                                : event.taskId->empty() ? event.taskName
                                                        : *event.taskId;
    // Times before kNow come out negative, as in "-3000 恢复 1 since 60".
    std::string text =
        std::to_string(event.time - kNow) + " " + std::string(KindName(event.kind)) + " " + subject;
    if (event.since) {
        text += " since " + std::to_string(*event.since - kNow);
    }
    return text;
}

std::vector<std::string> Described(const std::vector<Event>& rows) {
    std::vector<std::string> texts;
    for (const Event& row : rows) {
        texts.push_back(Describe(row));
    }
    return texts;
}

// One refresh or moment of monitoring, as the session tells it.
struct Step {
    // `tasks` counts for List only and `fault` for Fault only; the other kinds need neither.
    enum What { List, Fault, Recover, Start, Stop } what = List;
    std::vector<TaskSeen> tasks;
    ServiceFault fault = ServiceFault::Unreachable;
};

Step List(std::vector<TaskSeen> tasks) {
    return {.what = Step::List, .tasks = std::move(tasks)};
}
Step Fault(ServiceFault fault) {
    return {.what = Step::Fault, .fault = fault};
}

Status Apply(Recorder& recorder, const Step& step, Seconds time) {
    const AccountKey& account = kDemo;
    switch (step.what) {
        case Step::List:
            return recorder.recordTaskList(account, step.tasks, time);
        case Step::Fault:
            return recorder.recordServiceFailure(account, step.fault, time);
        case Step::Recover:
            return recorder.recordServiceRecovered(account, time);
        case Step::Start:
            return recorder.recordStarted(account, time);
        case Step::Stop:
            return recorder.recordStopped(account, time);
    }
    // Every enumerator has returned by now; this return is for the compiler, which may not assume
    // that `what` holds one of them.
    return {};
}

const TaskSeen kA{.id = "1", .name = "首页"};
// Differs from kA in `failing` alone, so going from one to the other is a change of state and not
// of task.
const TaskSeen kAFailing{.id = "1", .name = "首页", .failing = true};
const TaskSeen kB{.id = "2", .name = "登录接口"};
const TaskSeen kBFailing{.id = "2", .name = "登录接口", .failing = true};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;  // step i happens at kNow + 10 * i
    // As Describe writes them, oldest first.
    std::vector<std::string> rows;
};

class RecordedSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(RecordedSequence, RecordsOneRowPerChange) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    const SequenceCase& sequence = GetParam();
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        // A step that records nothing must still succeed.
        ASSERT_TRUE(Apply(recorder, sequence.steps[i], kNow + 10 * static_cast<Seconds>(i)).ok());
    }
    EXPECT_EQ(Described(AllEvents(*store)), sequence.rows);
}

// Some cases hold rules that are easy to break. A failing task that is removed gets no 恢复 row, and
// comes back as new. Of an id listed twice the first entry counts, so the failing one after it is
// ignored. A fault that changes kind writes a row of its own but keeps the outage's start:
// Unreachable at 10 and Rejected at 30 both say since 10, and so does the recovery at 50. In a
// refresh that ends a service outage, the service's row comes before the tasks' rows.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RecordedSequence,
    testing::Values(SequenceCase{"FirstListAddsEveryTask",
                                 {List({kA, kBFailing})},
                                 {"0 新增 1", "0 新增 2", "0 异常 2"}},
                    SequenceCase{
                        "UnchangedRefreshesRecordNothing",
                        {List({kA, kBFailing}), List({kA, kBFailing}), List({kA, kBFailing})},
                        {"0 新增 1", "0 新增 2", "0 异常 2"}},
                    SequenceCase{"FailureThenRecoveryWithItsStart",
                                 {List({kA}), List({kAFailing}), List({kAFailing}), List({kA})},
                                 {"0 新增 1", "10 异常 1", "30 恢复 1 since 10"}},
                    SequenceCase{"TaskGoneAndBack",
                                 {List({kA, kB}), List({kA}), List({kA, kB})},
                                 {"0 新增 1", "0 新增 2", "10 移除 2", "20 新增 2"}},
                    SequenceCase{"FailingTaskGoneEndsItsOutage",
                                 {List({kAFailing}), List({}), List({kA})},
                                 {"0 新增 1", "0 异常 1", "10 移除 1", "20 新增 1"}},
                    SequenceCase{"RenamedTaskRecordsNothing",
                                 {List({kA}), List({{.id = "1", .name = "新首页"}})},
                                 {"0 新增 1"}},
                    SequenceCase{"IdListedTwiceCountsOnce",
                                 {List({kA, kAFailing}), List({kA, kAFailing})},
                                 {"0 新增 1"}},
                    SequenceCase{"ServiceOutageKeepsItsStart",
                                 {List({kA}), Fault(ServiceFault::Unreachable),
                                  Fault(ServiceFault::Unreachable), Fault(ServiceFault::Rejected),
                                  Fault(ServiceFault::Rejected), List({kA})},
                                 {"0 新增 1", "10 无法连接 @demo since 10",
                                  "30 账号被拒绝 @demo since 10", "50 服务恢复 @demo since 10"}},
                    SequenceCase{"ServiceRecoveryAndChangesInOneRefresh",
                                 {List({kA}), Fault(ServiceFault::TimedOut), List({kAFailing})},
                                 {"0 新增 1", "10 超时 @demo since 10",
                                  "20 服务恢复 @demo since 10", "20 异常 1"}},
                    SequenceCase{"RecoveredWithoutOutageRecordsNothing",
                                 {Step{.what = Step::Recover}, Fault(ServiceFault::ServiceError),
                                  Step{.what = Step::Recover}, Step{.what = Step::Recover}},
                                 {"10 服务器错误 @demo since 10", "20 服务恢复 @demo since 10"}},
                    SequenceCase{"StartAndStop",
                                 {Step{.what = Step::Start}, List({kA}), Step{.what = Step::Stop}},
                                 {"0 开始监控 @demo", "10 新增 1", "20 停止监控 @demo"}}),
    [](const testing::TestParamInfo<SequenceCase>& param_info) {
        // GoogleTest builds the test's name from this, so a case name may hold only letters,
        // digits and underscores and must be unique.
        return std::string(param_info.param.name);
    });

TEST(HistoryStore, RowsHoldAccountTaskAndUtcTime) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(Account("账号一"), {kBFailing}, kNow).ok());
    const auto rows = AllEvents(*store);
    // A task that fails when first seen gives two rows, 新增 and then 异常; the second is the one
    // checked.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].account, Account("账号一"));
    EXPECT_EQ(rows[1].taskId, "2");
    EXPECT_EQ(rows[1].taskName, "登录接口");
    EXPECT_EQ(rows[1].time, kNow);
    EXPECT_EQ(rows[1].kind, EventKind::Failing);
}

TEST(HistoryStore, RestartResumesOpenOutagesWithoutAddingTasksAgain) {
    TempWorkDir dir;
    {
        auto store = OpenStore("history.sqlite");
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kBFailing}, kNow).ok());
        ASSERT_TRUE(recorder.recordServiceFailure(kDemo, ServiceFault::Unreachable, kNow + 5).ok());
    }
    // The block above has closed the first store, so the new recorder takes its state from the
    // file.
    auto store = OpenStore("history.sqlite", kNow + 1000);
    Recorder recorder(*store);
    // The same failure again is still the same outage; the task list ends it.
    ASSERT_TRUE(recorder.recordServiceFailure(kDemo, ServiceFault::Unreachable, kNow + 600).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kBFailing}, kNow + 1200).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kB}, kNow + 3600).ok());
    const auto rows = AllEvents(*store);
    EXPECT_EQ(Described(rows), (std::vector<std::string>{
                                   "0 新增 1", "0 新增 2", "0 异常 2", "5 无法连接 @demo since 5",
                                   "1200 服务恢复 @demo since 5", "3600 恢复 2 since 0"}));
    EXPECT_EQ(rows.back().duration(), 3600);
    // Row 4 is the service's recovery: 1200 - 5 = 1195 s. The last row is task 2's, whose outage
    // ran from 0 to 3600 across the restart.
    EXPECT_EQ(rows[4].duration(), 1195);
}

TEST(HistoryStore, AccountsKeepTheirOwnSnapshots) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(Account("one"), {kA}, kNow).ok());
    ASSERT_TRUE(recorder.recordTaskList(Account("two"), {kAFailing}, kNow + 10).ok());
    // The refresh of "two" in between must not count as a change for "one", which has a task of
    // the same id; this one writes nothing.
    ASSERT_TRUE(recorder.recordTaskList(Account("one"), {kA}, kNow + 20).ok());
    EXPECT_EQ(AllEvents(*store).size(), 3u);  // 新增 (one), 新增 and 异常 (two)
}

TEST(HistoryStore, PagesAreNewestFirstWithoutGapsOrRepeats) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    // Three rows share each time, so pages must break ties by id.
    for (int i = 0; i < 9; ++i) {
        // The first refresh adds three rows and each of the next eight flips all three tasks: 3 +
        // 8 * 3 = 27.
        const bool failing = i % 2 == 1;
        ASSERT_TRUE(recorder
                        .recordTaskList(kDemo,
                                        {{.id = "1", .name = "a", .failing = failing},
                                         {.id = "2", .name = "b", .failing = failing},
                                         {.id = "3", .name = "c", .failing = failing}},
                                        kNow + i)
                        .ok());
    }
    std::vector<Event> paged;
    std::optional<PageCursor> cursor;
    for (;;) {
        std::vector<Event> page;
        // A limit of 4 against three rows a time puts page ends inside a group of equal times; a
        // cursor on time would skip or repeat rows there.
        ASSERT_TRUE(store->page({}, cursor, 4, page).ok());
        if (page.empty()) {
            break;
        }
        EXPECT_LE(page.size(), 4u);
        // The next page takes the rows with ids below this one.
        cursor = PageCursor{.id = page.back().id};
        paged.insert(paged.end(), page.begin(), page.end());
    }
    auto all = AllEvents(*store);
    std::reverse(all.begin(), all.end());
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(paged, all);
    for (std::size_t i = 1; i < paged.size(); ++i) {
        EXPECT_GT(paged[i - 1].id, paged[i].id);
    }
}

TEST(HistoryStore, FiltersByTaskAndByFailuresAndRecoveries) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kB}, kNow).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing, kB}, kNow + 10).ok());
    ASSERT_TRUE(recorder.recordServiceFailure(kDemo, ServiceFault::Unreachable, kNow + 20).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow + 30).ok());

    EXPECT_EQ(Described(AllEvents(*store, {.task = DemoTask("1")})),
              (std::vector<std::string>{"0 新增 1", "10 异常 1", "30 恢复 1 since 10"}));
    // Service faults and recoveries are left out, as are tasks added or removed.
    EXPECT_EQ(Described(AllEvents(*store, {.failuresOnly = true})),
              (std::vector<std::string>{"10 异常 1", "30 恢复 1 since 10"}));
    EXPECT_EQ(Described(AllEvents(*store, {.task = DemoTask("2"), .failuresOnly = true})),
              std::vector<std::string>{});
    std::int64_t count = 0;
    ASSERT_TRUE(store->count({.task = DemoTask("2")}, count).ok());
    // Its 新增 and its 移除.
    EXPECT_EQ(count, 2);

    const auto all = AllEvents(*store);
    std::vector<Event> newer;
    // The row given is not included: all[2] is the 异常 at 10, and the four rows recorded after it
    // come back, newest first.
    ASSERT_TRUE(store->newerThan({}, all[2].id, newer).ok());
    EXPECT_EQ(Described(newer), (std::vector<std::string>{"30 移除 2", "30 恢复 1 since 10",
                                                          "30 服务恢复 @demo since 20",
                                                          "20 无法连接 @demo since 20"}));
}

TEST(HistoryStore, OutagesOfATask) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    const std::vector<std::vector<TaskSeen>> lists{{kA}, {kAFailing}, {kA},       {kAFailing},
                                                   {},   {kAFailing}, {kAFailing}};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        ASSERT_TRUE(
            recorder.recordTaskList(kDemo, lists[i], kNow + 100 * static_cast<Seconds>(i)).ok());
    }
    std::vector<Outage> outages;
    ASSERT_TRUE(store->outages(DemoTask("1"), kNow, kNow + kDay, outages).ok());
    // An outage ends with the task's recovery, at 200, or with its removal, at 400. The failure
    // repeated at 600 starts nothing new, and the outage from 500 has no end yet.
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow + 100, .end = kNow + 200},
                                            {.start = kNow + 300, .end = kNow + 400},
                                            {.start = kNow + 500, .end = std::nullopt}}));
    outages.clear();
    ASSERT_TRUE(store->outages(DemoTask("1"), kNow + 250, kNow + 350, outages).ok());
    // An outage that only partly overlaps the asked range is returned with its own start and end,
    // not cut to 250..350.
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow + 300, .end = kNow + 400}}));
}

TEST(HistoryStore, PrunesRowsPastTheRetentionButKeepsTheState) {
    TempWorkDir dir;
    {
        // The clock here is ten days before kNow, so the first rows are fresh when written and
        // past the 7 days of retention when the file is opened again below.
        auto store = OpenStore("history.sqlite", kNow - 10 * kDay, 7);
        Recorder recorder(*store);
        ASSERT_TRUE(
            recorder
                .recordTaskList(kDemo, {kA, kBFailing, {.id = "3", .name = "c"}}, kNow - 10 * kDay)
                .ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kBFailing}, kNow - 9 * kDay).ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing, kBFailing}, kNow - kDay).ok());
    }
    auto store = OpenStore("history.sqlite", kNow, 7);
    EXPECT_EQ(Described(AllEvents(*store)),
              (std::vector<std::string>{std::to_string(-kDay) + " 异常 1"}));
    // Task 3 is gone, and so are its rows: the filter no longer lists it.
    std::vector<TaskName> tasks;
    ASSERT_TRUE(store->tasks(tasks).ok());
    ASSERT_EQ(tasks.size(), 2u);
    // Tasks 1 and 2 are still known, task 2 still failing since ten days ago.
    Recorder recorder(*store);
    // The row that told of task 2's failure is pruned, yet its recovery knows the start ten days
    // back: the state outlives the rows it came from.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing, kB}, kNow).ok());
    EXPECT_EQ(Described(AllEvents(*store)),
              (std::vector<std::string>{std::to_string(-kDay) + " 异常 1",
                                        "0 恢复 2 since " + std::to_string(-10 * kDay)}));

    // Pruning again a week later, as the program does once a day, after a refresh of that day:
    // the row of a day before kNow is now past the retention by the clock and by the rows.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kB}, kNow + 7 * kDay).ok());
    // The cut is at kNow: the 异常 of a day before goes, while the recovery at exactly kNow is 7
    // days old and stays. Task 1's recovery still carries the start from the row now deleted.
    ASSERT_TRUE(store->prune(kNow + 7 * kDay).ok());
    EXPECT_EQ(Described(AllEvents(*store)),
              (std::vector<std::string>{
                  "0 恢复 2 since " + std::to_string(-10 * kDay),
                  std::to_string(7 * kDay) + " 恢复 1 since " + std::to_string(-kDay)}));
}

// A hardware clock two years ahead at boot, before the network time corrects it: the start-up
// pruning must not take those years for real and empty the history.
TEST(HistoryStore, AClockFarAheadAtStartPrunesNothing) {
    TempWorkDir dir;
    std::vector<TaskSeen> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back({.id = std::to_string(i), .name = "任务" + std::to_string(i)});
    }
    {
        auto store = OpenStore("history.sqlite", kNow - kDay);
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordStarted(kDemo, kNow - kDay).ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, tasks, kNow - kDay).ok());
        ASSERT_EQ(AllEvents(*store).size(), 51u);
    }
    // By this clock all 51 rows are 731 days old, past the 365 of retention. They stay because no
    // newer row bears that time out: pruning needs the clock and the recorded rows to agree.
    auto store = OpenStore("history.sqlite", kNow + 2 * 365 * kDay);
    EXPECT_EQ(AllEvents(*store).size(), 51u);
    ASSERT_TRUE(store->prune(kNow + 2 * 365 * kDay).ok());  // the daily pruning too
    EXPECT_EQ(AllEvents(*store).size(), 51u);
    // The clock is right again: the tasks are still known, nothing is added again.
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, tasks, kNow).ok());
    // Zero rows shows that the snapshot of 50 tasks survived too; a lost one would have added them
    // all again.
    EXPECT_EQ(recorder.lastRowCount(), 0);
}

// A board without a real-time clock records at 1970 until the network time corrects it. The
// daily pruning keeps what was recorded then, as it was recorded after rows that stay, and the
// recovery after the correction shows no length: its outage began before the history did.
TEST(HistoryStore, RowsRecordedUnderAClockAt1970AreKeptAndShowNoLength) {
    TempWorkDir dir;
    // Ten minutes after the epoch, a time such a board could show shortly after start.
    constexpr Seconds k1970 = 600;
    auto store = OpenStore("history.sqlite", kNow - 7 * kDay);
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordStarted(kDemo, kNow - 7 * kDay).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow - 7 * kDay).ok());
    ASSERT_TRUE(recorder.recordStarted(kDemo, k1970).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing}, k1970 + 60).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow).ok());  // the clock is right again
    const std::vector<std::string> recorded{
        std::to_string(-7 * kDay) + " 开始监控 @demo", std::to_string(-7 * kDay) + " 新增 1",
        std::to_string(k1970 - kNow) + " 开始监控 @demo",
        std::to_string(k1970 + 60 - kNow) + " 异常 1", "0 恢复 1"};
    // By their time the 1970 rows are decades past the retention, but the rows recorded before
    // them are only 7 days old and stay, so they stay too.
    ASSERT_TRUE(store->prune(kNow).ok());
    EXPECT_EQ(Described(AllEvents(*store)), recorded);
    EXPECT_EQ(AllEvents(*store).back().duration(), std::nullopt);
    std::vector<Outage> outages;
    ASSERT_TRUE(store->outages(DemoTask("1"), kNow - 30 * kDay, kNow + kDay, outages).ok());
    // The 异常 recorded at 660 has no start that the history can vouch for, so no outage is given
    // for the range.
    EXPECT_TRUE(outages.empty());
    // Closed first, since the assignment alone would open the file again before destroying the old
    // store.
    store.reset();
    store = OpenStore("history.sqlite", kNow);  // the pruning at start-up
    EXPECT_EQ(Described(AllEvents(*store)), recorded);

    // A year on, the rows of 1970 go with the week-old rows recorded before them.
    Recorder later(*store);
    // The cut moves to 362 - 365 = 3 days before kNow. The rows of 7 days before kNow now fall,
    // the 1970 rows recorded after them fall too, and the recovery at kNow stays.
    ASSERT_TRUE(later.recordTaskList(kDemo, {kAFailing}, kNow + 362 * kDay).ok());
    ASSERT_TRUE(store->prune(kNow + 362 * kDay).ok());
    EXPECT_EQ(Described(AllEvents(*store)),
              (std::vector<std::string>{"0 恢复 1", std::to_string(362 * kDay) + " 异常 1"}));
}

// A task failed at T+60 and recovered after the clock was set back, at T-3000. The state a
// restart reads is the one recorded last; no duration comes out below zero.
TEST(HistoryStore, AClockSetBackKeepsTheStateRecordedLast) {
    TempWorkDir dir;
    {
        auto store = OpenStore("history.sqlite");
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow).ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing}, kNow + 60).ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow - 3000).ok());
    }
    auto store = OpenStore("history.sqlite", kNow - 2800);
    Recorder recorder(*store);
    // The task passes, as it did when the last row was written: nothing to record.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow - 2800).ok());
    const auto rows = AllEvents(*store);
    EXPECT_EQ(Described(rows),
              (std::vector<std::string>{"0 新增 1", "60 异常 1", "-3000 恢复 1 since 60"}));
    // -3000 - 60 would be below zero, so the length is held at 0.
    EXPECT_EQ(rows.back().duration(), 0);
    // The outage lasted no time that the clock can tell, and ends where it began.
    std::vector<Outage> outages;
    ASSERT_TRUE(store->outages(DemoTask("1"), kNow - kDay, kNow + kDay, outages).ok());
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow + 60, .end = kNow + 60}}));

    // A later failure and recovery, both under the clock set back, tell their own length.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing}, kNow - 2000).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow - 1000).ok());
    EXPECT_EQ(AllEvents(*store).back().duration(), 1000);
    outages.clear();
    ASSERT_TRUE(store->outages(DemoTask("1"), kNow - kDay, kNow + kDay, outages).ok());
    // Ordered by start, not by recording: the outage recorded last comes first, as its start is
    // the earlier one.
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow - 2000, .end = kNow - 1000},
                                            {.start = kNow + 60, .end = kNow + 60}}));
}

// Tasks without an id are told apart by their names, as the tree tells them apart; a restart
// keeps them apart too.
TEST(HistoryStore, TasksWithoutAnIdAreEachTheirOwnSubject) {
    TempWorkDir dir;
    const TaskSeen first{.id = "", .name = "甲"};
    const TaskSeen second{.id = "", .name = "乙"};
    const TaskSeen secondFailing{.id = "", .name = "乙", .failing = true};
    {
        auto store = OpenStore("history.sqlite");
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {first, second}, kNow).ok());
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {first, secondFailing}, kNow + 10).ok());
    }
    auto store = OpenStore("history.sqlite", kNow + 20);
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {first, second}, kNow + 20).ok());
    EXPECT_EQ(
        Described(AllEvents(*store)),
        (std::vector<std::string>{"0 新增 甲", "0 新增 乙", "10 异常 乙", "20 恢复 乙 since 10"}));
    // With an empty id the key comes from the name, which makes 乙 a subject apart from 甲.
    const TaskRef secondTask{.account = kDemo, .taskKey = TaskKeyOf({.name = "乙", .id = ""})};
    EXPECT_EQ(Described(AllEvents(*store, {.task = secondTask})),
              (std::vector<std::string>{"0 新增 乙", "10 异常 乙", "20 恢复 乙 since 10"}));
    std::vector<Outage> outages;
    ASSERT_TRUE(store->outages(secondTask, kNow, kNow + kDay, outages).ok());
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow + 10, .end = kNow + 20}}));
    std::vector<TaskName> tasks;
    ASSERT_TRUE(store->tasks(tasks).ok());
    EXPECT_EQ(tasks.size(), 2u);
}

// One user name on two services is two accounts: task 1 of one is not task 1 of the other, in
// the rows, the outages, the filter and the state a restart reads.
TEST(HistoryStore, AccountsOfOneNameOnTwoServicesStayApart) {
    TempWorkDir dir;
    const AccountKey here{.service = "http://a.example/api", .userName = "demo"};
    const AccountKey there{.service = "http://b.example/api", .userName = "demo"};
    // For a task with an id the key is the id itself, so these two differ in the service alone.
    const TaskRef hereTask{.account = here, .taskKey = "1"};
    const TaskRef thereTask{.account = there, .taskKey = "1"};
    {
        auto store = OpenStore("history.sqlite");
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordTaskList(here, {kA}, kNow).ok());
        ASSERT_TRUE(recorder.recordTaskList(there, {kAFailing}, kNow + 10).ok());
    }
    auto store = OpenStore("history.sqlite", kNow + 20);
    std::vector<Outage> outages;
    ASSERT_TRUE(store->outages(hereTask, kNow, kNow + kDay, outages).ok());
    EXPECT_TRUE(outages.empty());
    ASSERT_TRUE(store->outages(thereTask, kNow, kNow + kDay, outages).ok());
    EXPECT_EQ(outages, (std::vector<Outage>{{.start = kNow + 10, .end = std::nullopt}}));
    EXPECT_EQ(Described(AllEvents(*store, {.task = hereTask})),
              (std::vector<std::string>{"0 新增 1"}));
    std::vector<TaskName> tasks;
    ASSERT_TRUE(store->tasks(tasks).ok());
    EXPECT_EQ(tasks.size(), 2u);

    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(here, {kA}, kNow + 20).ok());
    // A restart that mixed the two accounts would see this task as failing and write a 恢复 for it.
    EXPECT_EQ(recorder.lastRowCount(), 0);
    ASSERT_TRUE(recorder.recordTaskList(there, {kA}, kNow + 30).ok());
    EXPECT_EQ(Described(AllEvents(*store, {.task = thereTask})),
              (std::vector<std::string>{"10 新增 1", "10 异常 1", "30 恢复 1 since 10"}));
}

TEST(HistoryStore, UpgradesAVersionOneFileInPlace) {
    TempWorkDir dir;
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("history.sqlite", &raw), SQLITE_OK);
        Connection db(raw);
        // The last argument stops the upgrade at version 1, which gives a file as that version
        // left it; OpenStore below takes it on to kSchemaVersion.
        ASSERT_TRUE(UpgradeSchema(db.get(), TaskKeys(), 1).ok());
        // What version 1 wrote: task 1 added and failing, task 2 added and removed, and an open
        // service outage.
        ASSERT_TRUE(Execute(db.get(), R"sql(
            INSERT INTO subjects(key, account, task_id, name) VALUES
                (1, 'demo', '1', '首页'), (2, 'demo', '2', '登录接口'), (3, 'demo', NULL, '');
            INSERT INTO events(time, subject, kind, since) VALUES
                (1796083200, 1, 3, NULL), (1796083200, 2, 3, NULL), (1796083210, 1, 1, NULL),
                (1796083220, 2, 4, NULL), (1796083230, 3, 5, 1796083230);
        )sql")
                        .ok());
    }
    // The SQL above holds plain numbers: 1796083200 is kNow, so task 1 fails at 10 and the service
    // outage opens at 30, the two starts expected at the end.
    auto store = OpenStore("history.sqlite", kNow + 100);
    int version = 0;
    ASSERT_TRUE(ReadSchemaVersion(store->connection(), version).ok());
    EXPECT_EQ(version, kSchemaVersion);
    EXPECT_EQ(AllEvents(*store).size(), 5u);

    Recorder recorder(*store);
    // The old rows name only the user, and still serve as the state of kDemo: task 1 is known and
    // failing, task 2 known as gone, so this refresh writes just the end of the service outage.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing}, kNow + 100).ok());
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow + 200).ok());
    const auto rows = Described(AllEvents(*store));
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 5, rows.end()),
              (std::vector<std::string>{"100 服务恢复 @demo since 30", "200 恢复 1 since 10"}));
}

TEST(HistoryStore, LeavesAFileOfANewerVersionAlone) {
    TempWorkDir dir;
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("history.sqlite", &raw), SQLITE_OK);
        Connection db(raw);
        ASSERT_TRUE(Execute(db.get(), "PRAGMA user_version = 99").ok());
    }
    const Store::Opened opened = Store::Open("history.sqlite", {.taskKey = TaskKeys()}, kNow);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.code, StatusCode::NewerSchema);
    // Refusing the file leaves nothing beside it: no journal and no copy moved aside.
    EXPECT_EQ(test::FolderEntries("."), (std::vector<std::string>{"history.sqlite"}));
}

TEST(HistoryStore, ALockedDatabaseLeavesTheChangesToTheNextRefresh) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kB}, kNow).ok());

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open("history.sqlite", &raw), SQLITE_OK);
    Connection other(raw);
    // BEGIN IMMEDIATE takes the write lock at once, without a write.
    ASSERT_TRUE(Execute(other.get(), "BEGIN IMMEDIATE").ok());
    const Status locked = recorder.recordTaskList(kDemo, {kAFailing}, kNow + 10);
    EXPECT_EQ(locked.code, StatusCode::Busy) << locked.message;
    ASSERT_TRUE(Execute(other.get(), "COMMIT").ok());

    // The locked refresh's rows are not written; the next refresh finds the same changes.
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kAFailing}, kNow + 20).ok());
    // The recorder's state may move on only when the rows are written. Had the failed refresh
    // moved it, the next would have found nothing changed. The rows carry the time of the refresh
    // that wrote them, 20, not 10.
    EXPECT_EQ(Described(AllEvents(*store)),
              (std::vector<std::string>{"0 新增 1", "0 新增 2", "20 异常 1", "20 移除 2"}));
    store.reset();
    // The next run knows what the file tells: task 2 gone, task 1 failing since then.
    store = OpenStore("history.sqlite", kNow + 30);
    Recorder next(*store);
    ASSERT_TRUE(next.recordTaskList(kDemo, {kA}, kNow + 30).ok());
    EXPECT_EQ(Described(AllEvents(*store)).back(), "30 恢复 1 since 20");
    EXPECT_EQ(AllEvents(*store).size(), 5u);
}

// The history names the user's services, accounts and tasks: its file, -wal and -shm are
// 0600 and its folders 0700 whatever the umask, and a file an earlier version made readable is
// made the user's alone.
class HistoryFileModes : public testing::TestWithParam<mode_t> {};

TEST_P(HistoryFileModes, AreTheUsersAlone) {
    TempWorkDir dir;
    {
        // SQLite creates its files with mode 0644 less the umask, so 022 gives the readable file
        // and journal this part wants. It ends with the block, before the umask under test is set.
        const test::ScopedUmask usual(022);
        std::filesystem::create_directory("old");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open("old/history.sqlite", &raw), SQLITE_OK);
        Connection db(raw);
        ASSERT_TRUE(Execute(db.get(), "PRAGMA journal_mode = WAL").ok());
        ASSERT_TRUE(UpgradeSchema(db.get(), TaskKeys()).ok());
        ASSERT_EQ(test::PermissionsOf("old/history.sqlite"), 0644u);
        // Checked while the connection is open: closing the last one normally removes the -wal
        // file.
        ASSERT_EQ(test::PermissionsOf("old/history.sqlite-wal"), 0644u);
    }
    const test::ScopedUmask umask(GetParam());
    // One path lies in folders that do not exist yet, the other is the file made readable above.
    // Only the new folders are checked for 0700 afterwards.
    for (const char* file : {"data/zarvo/history.sqlite", "old/history.sqlite"}) {
        SCOPED_TRACE(file);
        auto store = OpenStore(file);
        Recorder recorder(*store);
        ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA, kB}, kNow).ok());
        // `store` is still open here, which keeps the -wal and -shm files in place.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(test::PermissionsOf(std::string(file) + suffix), 0600u) << suffix;
        }
    }
    for (const char* folder : {"data", "data/zarvo"}) {
        EXPECT_EQ(test::PermissionsOf(folder), 0700u) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, HistoryFileModes, testing::Values(mode_t{077}, mode_t{022}),
                         [](const testing::TestParamInfo<mode_t>& mask) {
                             return test::UmaskName(mask.param);
                         });

TEST(HistoryStore, AFileThatIsNoDatabaseIsMovedAsideAndANewOneStarted) {
    TempWorkDir dir;
    test::WriteFile("history.sqlite", std::string(8192, 'x'));
    test::WriteFile("history.sqlite-wal", "stale journal");
    Store::Opened opened = Store::Open("history.sqlite", {.taskKey = TaskKeys()}, kNow);
    ASSERT_TRUE(opened.store);
    // A usable store comes with status Corrupt, so the caller learns that the old history was
    // replaced; both must be looked at.
    EXPECT_EQ(opened.status.code, StatusCode::Corrupt);
    ASSERT_TRUE(opened.movedAside);
    // The suffix is the time passed to Open, in UTC.
    EXPECT_EQ(opened.movedAside->filename(), "history.sqlite.broken-20261201T000000Z");
    EXPECT_EQ(test::ReadFile(*opened.movedAside), std::string(8192, 'x'));

    // The new file starts empty: nothing of the old journal is replayed into it.
    Recorder recorder(*opened.store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow).ok());
    EXPECT_EQ(AllEvents(*opened.store).size(), 1u);
}

TEST(HistoryStore, ADamagedDatabaseIsMovedAsideAndANewOneStarted) {
    TempWorkDir dir;
    {
        auto store = OpenStore("history.sqlite");
        Recorder recorder(*store);
        std::vector<TaskSeen> tasks;
        for (int i = 0; i < 2000; ++i) {
            tasks.push_back({.id = std::to_string(i), .name = "task " + std::to_string(i)});
        }
        ASSERT_TRUE(recorder.recordTaskList(kDemo, tasks, kNow - 400 * kDay).ok());
    }
    // Everything after the first page (the schema) is overwritten.
    std::string bytes = test::ReadFile("history.sqlite");
    ASSERT_GT(bytes.size(), 16384u);
    // 4096 bytes is SQLite's usual page size. The header and schema stay whole, so the file still
    // looks like a database, unlike the one in the test before, and the damage shows only when
    // other pages are read.
    std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
    test::WriteFile("history.sqlite", bytes);

    Store::Opened opened = Store::Open("history.sqlite", {.taskKey = TaskKeys()}, kNow);
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.status.code, StatusCode::Corrupt) << opened.status.message;
    ASSERT_TRUE(opened.movedAside);
    std::string check;
    ASSERT_TRUE(opened.store->integrityCheck(check).ok());
    EXPECT_EQ(check, "ok");
    EXPECT_TRUE(AllEvents(*opened.store).empty());
}

TEST(HistoryStore, AFolderThatCannotBeMadeIsReported) {
    TempWorkDir dir;
    // A plain file takes the name of the folder, so making the folder fails for any user, root
    // included.
    test::WriteFile("zarvo", "a file where the folder should be");
    const Store::Opened opened = Store::Open("zarvo/history.sqlite", {.taskKey = TaskKeys()}, kNow);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.code, StatusCode::Unwritable);
    EXPECT_FALSE(opened.status.message.empty());
}

// The process may write no file past a size limit, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error that SQLite can report. The signal stays ignored after
        // the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit is lowered. The hard one stays, as without privileges a process
        // could not raise it again for the destructor.
        const rlimit limit{.rlim_cur = bytes, .rlim_max = m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    // A copy would put the old limit back a second time, perhaps while another object's is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
};

TEST(HistoryStore, AFullDiskFailsTheRefreshAndTheNextOneWritesAgain) {
    TempWorkDir dir;
    auto store = OpenStore("history.sqlite");
    Recorder recorder(*store);
    ASSERT_TRUE(recorder.recordTaskList(kDemo, {kA}, kNow).ok());
    std::vector<TaskSeen> many{kA};
    for (int i = 0; i < 3000; ++i) {
        // The names alone come to 3000 * 40 = 120000 bytes, well over the limit of 65536 set
        // below, so the refresh cannot fit.
        many.push_back({.id = "n" + std::to_string(i), .name = std::string(40, 'n')});
    }
    {
        // Lifted at the end of this block, so the next refresh can write.
        FileSizeLimit full(64 * 1024);
        const Status status = recorder.recordTaskList(kDemo, many, kNow + 10);
        EXPECT_EQ(status.code, StatusCode::Unwritable) << status.message;
    }
    // The next refresh records what the lost one would have, and its own change.
    many.front() = kAFailing;
    ASSERT_TRUE(recorder.recordTaskList(kDemo, many, kNow + 20).ok());
    std::string check;
    ASSERT_TRUE(store->integrityCheck(check).ok());
    EXPECT_EQ(check, "ok");
    const auto rows = Described(AllEvents(*store));
    // One row from the first refresh, one for the failure and 3000 tasks added: no row of the
    // failed refresh is left, and none is missing.
    ASSERT_EQ(rows.size(), 1u + 1u + 3000u);
    EXPECT_EQ(rows[0], "0 新增 1");
    EXPECT_EQ(rows[1], "20 异常 1");
    EXPECT_EQ(rows[2], "20 新增 n0");
}

}  // namespace
}  // namespace zarvo::history
