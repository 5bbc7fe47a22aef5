// The task tree across refreshes, its filter and its keys, on real widgets against the demo
// service.
#include "demo/demo_documents.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"
#include "window/task_filter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace zarvo::test {
namespace {

using demo::DemoTask;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Drives a whole dialog through changed task lists, filter input and key presses, then compares
// what the widgets show with the list the service was given. SetUp starts monitoring and drops the
// boxes of the start, so a test begins with the demo tasks in the tree. Most tests edit a copy of
// that list, pass it to refreshWith and look items up again by id, while pointers taken before the
// refresh show whether an item was kept or replaced. The derived fixtures add an active window for
// key presses and an account long enough to scroll.
constexpr const char* kTaskListPath = "/site/task/list.xml";

std::vector<DemoTask> DemoTasks() {
    return demo::DefaultDemoConfig().accounts.front().tasks;
}

// Takes the list by value, so the caller's list keeps the task. Every task with the id goes, and
// an unknown id gives the list back unchanged.
std::vector<DemoTask> Without(std::vector<DemoTask> tasks, const std::string& id) {
    std::erase_if(tasks, [&](const DemoTask& task) { return task.id == id; });
    return tasks;
}

std::vector<std::string> NamesOf(const std::vector<DemoTask>& tasks) {
    std::vector<std::string> names;
    for (const DemoTask& task : tasks) {
        names.push_back(task.name);
    }
    return names;
}

// A window as the program shows it, monitoring the demo account (or the larger one given).
class TaskTreeTest : public ::testing::Test {
protected:
    // The configuration has to arrive here because `h` is built from it; by the time SetUp runs it
    // is too late to choose another account size.
    explicit TaskTreeTest(demo::DemoConfig config = demo::DefaultDemoConfig())
        : h(std::move(config)) {}

    void SetUp() override {
        h.initDialog();
        h.dialog->show();
        h.startMonitoring();
        // Starting already raises an alert for each failing demo task. Without this the tests that
        // list the boxes exactly would count those as well as the ones of their own refresh.
        h.boxes.clear();
        AppFixture::processEvents();
    }

    // From now on the service lists `tasks`; a tick of the task-list timer reads them.
    void refreshWith(const std::vector<DemoTask>& tasks) { h.refreshTaskListWith(tasks); }

    QTreeWidget* tree() const { return TaskTree(*h.dialog); }
    QTreeWidgetItem* root() const { return tree()->topLevelItem(0); }

    // Searches the tree afresh on each call and gives the first item with the id, so with a
    // repeated id the later one is never returned. The cast relies on every child of the root
    // being a TaskItem, and the root must exist: after a stop the tree has none.
    TaskItem* itemOf(const std::string& id) const {
        for (int row = 0; row < root()->childCount(); ++row) {
            auto* item = static_cast<TaskItem*>(root()->child(row));
            if (item->id() == id) {
                return item;
            }
        }
        return nullptr;
    }

    // An id that is not in the tree leaves no current item, since itemOf then gives null.
    void select(const std::string& id) {
        tree()->setCurrentItem(itemOf(id));
        AppFixture::processEvents();
    }

    // The first column of each report row, enough to tell one report from another and an emptied
    // one from a filled one.
    std::vector<std::string> reportDates() const {
        std::vector<std::string> dates;
        for (const auto& row : ShownReport(*ReportList(*h.dialog)).rows()) {
            dates.push_back(row[0]);
        }
        return dates;
    }

    // Names of the task items the filter leaves on show.
    std::vector<std::string> shownTasks() const {
        std::vector<std::string> names;
        for (int row = 0; row < root()->childCount(); ++row) {
            // The filter hides rows and leaves the items in place, so all children are walked and
            // asked one by one. Rows are counted under a parent index, here the root item at (0,
            // 0).
            if (!tree()->isRowHidden(row, tree()->model()->index(0, 0))) {
                names.push_back(root()->child(row)->text(0).toStdString());
            }
        }
        return names;
    }

    QLineEdit* filterEdit() const {
        return h.dialog->findChild<QLineEdit*>(QStringLiteral("editFilter"));
    }
    QCheckBox* failingOnlyBox() const {
        return h.dialog->findChild<QCheckBox*>(QStringLiteral("chkFailingOnly"));
    }
    QLabel* countLabel() const {
        return h.dialog->findChild<QLabel*>(QStringLiteral("lblFilterCount"));
    }

    AppFixture h;
};

TEST_F(TaskTreeTest, GoodRefreshKeepsSelectionReportExpansionAndItems) {
    select("10005");
    const std::vector<std::string> report = reportDates();
    ASSERT_FALSE(report.empty());
    // Held as a pointer on purpose: comparing it after the refresh fails if the item was rebuilt,
    // even under the same name and id.
    QTreeWidgetItem* selected = tree()->currentItem();
    TaskItem* kept = itemOf("10012");

    std::vector<DemoTask> tasks = DemoTasks();
    // The edits by index come before the insertion at the front, which would shift each position
    // by one and make index 3 a different task.
    tasks[3].name = "商品搜索（新）";  // 10004 renamed
    tasks[0].failing = true;           // 10001 fails now
    tasks[1].failing = false;          // 10002 passes now
    tasks.insert(tasks.begin(), DemoTask{"20001", "新的首个任务"});
    tasks = Without(tasks, "10009");
    refreshWith(tasks);

    EXPECT_EQ(h.taskItems(), NamesOf(tasks));
    EXPECT_EQ(h.dialog->session().taskList().size(), tasks.size());
    EXPECT_EQ(tree()->currentItem(), selected);
    EXPECT_EQ(tree()->selectedItems(), QList<QTreeWidgetItem*>{selected});
    EXPECT_EQ(reportDates(), report);
    EXPECT_EQ(itemOf("10012"), kept);  // the same item, not a new one
    EXPECT_TRUE(root()->isExpanded());
    EXPECT_EQ(itemOf("10001")->image(), kImageFailed);
    EXPECT_EQ(itemOf("10002")->image(), kImageTask);
    EXPECT_EQ(itemOf("10004")->text(0), "商品搜索（新）");
    // 10001 alerts because it fails now, 10007 because it still fails, and 10002 is absent because
    // it passes in the new list.
    EXPECT_THAT(h.boxes.texts(), ElementsAre(FailureAlertText("公司首页"), kAlertFor10007));
}

TEST_F(TaskTreeTest, CollapsedRootStaysCollapsed) {
    root()->setExpanded(false);
    refreshWith(DemoTasks());
    EXPECT_FALSE(root()->isExpanded());
}

TEST_F(TaskTreeTest, RefreshThatRemovesTheSelectedTaskSelectsTheRootAndEmptiesTheReport) {
    select("10005");
    ASSERT_FALSE(reportDates().empty());
    refreshWith(Without(DemoTasks(), "10005"));
    EXPECT_EQ(tree()->currentItem(), root());
    EXPECT_THAT(reportDates(), IsEmpty());
    EXPECT_EQ(itemOf("10005"), nullptr);
}

// However the list changes, the tree holds its tasks in its order, each kept task in its item.
TEST_F(TaskTreeTest, TreeFollowsTheDocument) {
    // The cases run in order on one window, so each starts from the tree the one before it left.
    // "back again" therefore fills an empty tree, and "duplicate id" also brings back 10001, which
    // the case before it removed.
    const std::vector<DemoTask> demo = DemoTasks();
    std::vector<DemoTask> reversed(demo.rbegin(), demo.rend());
    std::vector<DemoTask> swapped = demo;
    std::swap(swapped[2], swapped[9]);
    std::vector<DemoTask> fresh;
    for (int n = 0; n < 40; ++n) {
        fresh.push_back({"3" + std::to_string(n), "新任务 " + std::to_string(n)});
    }
    std::vector<DemoTask> duplicates = demo;
    duplicates.push_back({"10003", "重复的编号"});
    const std::vector<std::pair<const char*, std::vector<DemoTask>>> cases = {
        {"reversed", reversed},       {"two swapped", swapped},
        {"all new", fresh},           {"none", {}},
        {"back again", demo},         {"one removed", Without(demo, "10001")},
        {"duplicate id", duplicates},
    };
    for (const auto& [name, tasks] : cases) {
        SCOPED_TRACE(name);
        // Taken before the refresh: the item each listed id has now, or null for a task that is
        // new. A repeated id is entered once, with the first item that carries it.
        std::map<std::string, TaskItem*> before;
        for (const DemoTask& task : tasks) {
            before.emplace(task.id, itemOf(task.id));
        }
        refreshWith(tasks);
        EXPECT_EQ(h.taskItems(), NamesOf(tasks));
        for (const auto& [id, item] : before) {
            // Null means the task had no item before, so there is none to keep; the check of the
            // names above still covers it.
            if (item) {
                EXPECT_EQ(itemOf(id), item) << id;
            }
        }
    }
}

TEST_F(TaskTreeTest, AlertBoxSeesTheTasksBeforeItsTaskInTheNewOrder) {
    std::vector<DemoTask> tasks = {{"20001", "新任务"},
                                   {"10001", "公司首页"},
                                   {"20002", "新的异常任务", true},
                                   {"10003", "支付网关"}};
    std::vector<std::string> treeWhileOpen;
    // Runs while the alert box is open, which catches the tree in the middle of the refresh
    // instead of after it.
    h.boxes.whileOpen([&](const ShownBox&) { treeWhileOpen = h.taskItems(); });
    refreshWith(tasks);
    ASSERT_THAT(h.boxes.texts(), ElementsAre(FailureAlertText("新的异常任务")));
    // Guards the range below, which would run past the end of a shorter list.
    ASSERT_GE(treeWhileOpen.size(), 2u);
    // Only the two items ahead of the failing task are compared. How much of the rest is in place
    // while the box is open is left open; the last check covers the finished tree.
    EXPECT_THAT(std::vector(treeWhileOpen.begin(), treeWhileOpen.begin() + 2),
                ElementsAre("新任务", "公司首页"));
    EXPECT_EQ(h.taskItems(), NamesOf(tasks));
}

TEST_F(TaskTreeTest, StopEmptiesTheTreeAndAStartFillsItAgain) {
    h.dialog->OnBnClickedStop();
    // The root goes too, so root() is null until the next start and the helpers that walk its
    // children cannot be used in between.
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(h.taskItems(), NamesOf(DemoTasks()));
    EXPECT_TRUE(root()->isExpanded());
}

struct FilterCase {
    const char* text;
    bool failingOnly;
    std::vector<std::string> shown;
};

TEST_F(TaskTreeTest, FilterNarrowsByNameOrIdIgnoringCase) {
    // Text and checkbox must both match: "支付" finds 支付网关 by name, but that task passes, so with
    // failing only nothing is left. Digits search the id: "1001" is part of 10012 but not of
    // 10001.
    const std::vector<FilterCase> cases = {
        {"", false, NamesOf(DemoTasks())},
        {"接口", false, {"用户登录接口", "订单查询接口"}},
        {"api", false, {"移动端 API"}},
        {"Api", false, {"移动端 API"}},
        {"1001", false, {"客服在线聊天", "售后 & 退款", "物流跟踪"}},
        {"&", false, {"售后 & 退款"}},
        {"不存在", false, {}},
        {"", true, {"用户登录接口", "图片存储服务"}},
        {"接口", true, {"用户登录接口"}},
        {"10007", true, {"图片存储服务"}},
        {"支付", true, {}},
    };
    for (const FilterCase& c : cases) {
        // Both controls are set in every case, so nothing carries over from the case before.
        SCOPED_TRACE(std::string(c.text) + (c.failingOnly ? " failing only" : ""));
        filterEdit()->setText(QString::fromUtf8(c.text));
        failingOnlyBox()->setChecked(c.failingOnly);
        EXPECT_EQ(shownTasks(), c.shown);
        // The invalid index stands for the level above the root item, whose row 0 is the root
        // itself.
        EXPECT_FALSE(tree()->isRowHidden(0, QModelIndex()));  // the root always shows
        // Either control alone makes the filter active; with neither, the count is hidden and its
        // text is not checked.
        const bool active = *c.text != '\0' || c.failingOnly;
        EXPECT_EQ(countLabel()->isVisible(), active);
        if (active) {
            EXPECT_EQ(countLabel()->text().toStdString(),
                      "显示 " + std::to_string(c.shown.size()) + " / 12 个监控项目");
        }
    }
}

TEST_F(TaskTreeTest, FilterSurvivesARefresh) {
    filterEdit()->setText(QStringLiteral("接口"));
    std::vector<DemoTask> tasks = Without(DemoTasks(), "10005");
    tasks[0].name = "公司首页接口";  // hidden until now
    tasks[1].name = "用户登录";      // shown until now
    tasks.push_back({"20001", "新接口"});
    tasks.push_back({"20002", "新页面"});
    refreshWith(tasks);
    EXPECT_THAT(shownTasks(), ElementsAre("公司首页接口", "新接口"));
    // 12 demo tasks less 10005 plus two new ones make 13, of which two have 接口 in their name after
    // the renames.
    EXPECT_EQ(countLabel()->text(), QStringLiteral("显示 2 / 13 个监控项目"));
    // The same when every item moves.
    std::reverse(tasks.begin(), tasks.end());
    refreshWith(tasks);
    EXPECT_THAT(shownTasks(), ElementsAre("新接口", "公司首页接口"));
    // Taken back, the filter shows every task again, those hidden before the refresh too.
    filterEdit()->clear();
    EXPECT_EQ(shownTasks(), NamesOf(tasks));
    EXPECT_FALSE(countLabel()->isVisible());
}

TEST_F(TaskTreeTest, FilterRowTakesTheTopOfTheTreesArea) {
    const QRect edit = filterEdit()->geometry();
    const QRect box = failingOnlyBox()->geometry();
    const QRect list = ReportList(*h.dialog)->geometry();
    EXPECT_EQ(filterEdit()->accessibleName(), QStringLiteral("筛选监控项目"));
    EXPECT_EQ(filterEdit()->placeholderText(), QStringLiteral("筛选（Ctrl+F）"));
    EXPECT_EQ(failingOnlyBox()->text(), QStringLiteral("只看异常"));
    EXPECT_EQ(edit.left(), tree()->geometry().left());
    EXPECT_LE(box.right(), tree()->geometry().right());
    EXPECT_LT(box.right(), list.left());
    EXPECT_LE(countLabel()->geometry().bottom(), tree()->geometry().top());
    EXPECT_EQ(tree()->geometry().bottom(), list.bottom());
    EXPECT_GE(edit.top(), list.top());  // where the tree began
}

// The keys work where the user presses them: the window must be active for its shortcuts.
class TaskTreeKeysTest : public TaskTreeTest {
protected:
    // A failed assertion here skips the test body, so the keys are not sent to a window that would
    // ignore its shortcuts.
    void SetUp() override {
        TaskTreeTest::SetUp();
        h.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h.dialog.get()));
    }
};

TEST_F(TaskTreeKeysTest, CtrlFFocusesTheFilterAndEscapeClearsIt) {
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filterEdit());
    QTest::keyClicks(filterEdit(), QStringLiteral("api"));
    EXPECT_THAT(shownTasks(), ElementsAre("移动端 API"));

    QTest::keyClick(filterEdit(), Qt::Key_Escape);
    AppFixture::processEvents();
    EXPECT_TRUE(filterEdit()->text().isEmpty());
    EXPECT_EQ(shownTasks().size(), 12u);
    // Escape went no further: no exit question, the window stays.
    QTest::keyClick(filterEdit(), Qt::Key_Escape);
    // The second Escape meets a field that is already empty. That is the case where the key could
    // pass on to the dialog, which as a QDialog takes Escape as a wish to close.
    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_TRUE(h.dialog->isVisible());
}

TEST_F(TaskTreeKeysTest, F5RefreshesNow) {
    // The start has already read the list, so the test counts the difference: F5 must cause
    // exactly one more request.
    const std::size_t before = h.requestsFor(kTaskListPath);
    QTest::keyClick(tree(), Qt::Key_F5);
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor(kTaskListPath), before + 1);
}

TEST_F(TaskTreeKeysTest, EnterOnATaskOpensItsChartAndNotTheDefaultButton) {
    StartButton(*h.dialog)->setEnabled(true);  // so that a click would show
    int starts = 0;
    QObject::connect(StartButton(*h.dialog), &QPushButton::clicked, [&] { ++starts; });
    select("10003");
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);
    AppFixture::processEvents();
    EXPECT_EQ(starts, 0);
    const auto windows = h.dialog->findChildren<ChartWindow*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.front()->windowTitle(), QStringLiteral("支付网关 — 响应时间"));
    // On the root, Enter is the dialog's again.
    tree()->setCurrentItem(root());
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);
    // The count goes from 0 to 1, which also shows that the button could have been clicked earlier
    // and that the 0 above meant something.
    EXPECT_EQ(starts, 1);
}

// A larger account, whose tree scrolls.
class LargeTaskTreeTest : public TaskTreeTest {
protected:
    LargeTaskTreeTest() : TaskTreeTest(LargeConfig()) {}

    // Static because it is called for the base class's argument, before this object is built.
    static demo::DemoConfig LargeConfig() {
        demo::DemoConfig config = demo::DefaultDemoConfig();
        config.largeTaskCount = 400;
        return config;
    }
};

TEST_F(LargeTaskTreeTest, ScrollPositionStaysAcrossRefreshes) {
    std::vector<DemoTask> tasks = demo::GeneratedTasks(400);
    ASSERT_EQ(h.taskItems().size(), tasks.size());
    QScrollBar* bar = tree()->verticalScrollBar();
    // Without a range to scroll, every position would be 0 and the comparisons below would pass
    // whatever a refresh did.
    ASSERT_GT(bar->maximum(), 0);
    // Selected before the bar is set, because making an item current scrolls it into view and
    // would move the bar again.
    select("200");
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    QTreeWidgetItem* selected = tree()->currentItem();

    tasks[10].name = "改名的任务";  // a change in place
    refreshWith(tasks);
    EXPECT_EQ(bar->value(), position);
    // The count stays at 400, so the bar keeps its range. Items from index 5 up to the removed one
    // move down a row, and those after it stay where they were.
    tasks.erase(tasks.begin() + 300);  // one removed, one added: items move
    tasks.insert(tasks.begin() + 5, DemoTask{"9001", "新任务"});
    refreshWith(tasks);
    EXPECT_EQ(bar->value(), position);
    std::reverse(tasks.begin(), tasks.end());  // everything moves
    refreshWith(tasks);
    // The bar keeps its value even though the selected item now sits elsewhere: the view stays put
    // and does not follow the selection.
    EXPECT_EQ(bar->value(), position);
    EXPECT_EQ(tree()->currentItem(), selected);
    EXPECT_EQ(h.taskItems(), NamesOf(tasks));
}

}  // namespace
}  // namespace zarvo::test
