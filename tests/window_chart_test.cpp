// The response-time chart of a task: opened from the task tree, drawn from the report file the
// report list reads, following refreshes of the reports and of the task list, and saved as PNG.
#include "demo/demo_documents.h"
#include "monitor/report_series.h"
#include "monitor/task_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/report_rows_fixture.h"
#include "tests/support/window_parts.h"
#include "views/chart_window.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// ShowsNoData compares the window's label with this text exactly, so rewording the label in the
// window means changing it here too.
constexpr const char* kNoData = "暂无报告数据";

// The arguments of FullRow are date, uptime, average, minimum and maximum: the first row is
// expected back as uptime 99.5, average 120 and a range from 30 to 900.
const std::string kTwoDays = "<report>" + FullRow("2026-12-14", "99.5", "120", "30", "900") +
                             FullRow("2026-12-15", "100", "110", "20", "800") + "</report>";

// The task list of `names`, with ids "1", "2", ... in that order.
std::string TaskList(const std::vector<std::string>& names) {
    std::string document = "<tasks>";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Ids count from 1 while tree rows count from 0, so the report file of the task at row i
        // is (i + 1).zv. The name goes into the XML as it is, so a caller must not pass one
        // holding & or <.
        document += "<task><task_name>" + names[i] + "</task_name><task_id>" +
                    std::to_string(i + 1) + "</task_id></task>";
    }
    return document + "</tasks>";
}

// The events of a double-click as the window system delivers them: press, release, then the
// second press as a double-click, and its release.
void DoubleClick(QTreeWidget& tree, QPoint position) {
    // The events go to the viewport, not the tree: an item view takes its mouse input there, and
    // the rectangles of its items are in the viewport's coordinates.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, position);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, position);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, position);
}

// Returns null when the chart holds no series of that name. AveragePoints, Area and BarTops use
// the result unchecked, so they need a chart that has its series.
QAbstractSeries* SeriesNamed(const ChartWindow& window, const char* objectName) {
    for (QAbstractSeries* series : ChartOf(window)->series()) {
        if (series->objectName() == QLatin1String(objectName)) {
            return series;
        }
    }
    return nullptr;
}

// x is the day's index among the drawn days, not the row in the report: a row left out for its
// empty date takes no index. y is the average in milliseconds.
QList<QPointF> AveragePoints(const ChartWindow& window) {
    return static_cast<QLineSeries*>(SeriesNamed(window, "seriesAverage"))->points();
}

// The object name decides the type behind the cast, so pass only a name that belongs to an area
// series, here "seriesUptime" or "seriesRange".
QAreaSeries* Area(const ChartWindow& window, const char* objectName) {
    return static_cast<QAreaSeries*>(SeriesNamed(window, objectName));
}

// The bars' tops as (day, value), read back from their outline; every bar starts and ends on 0.
QList<QPointF> BarTops(const ChartWindow& window) {
    // All bars are one area series whose upper line takes four points per bar: left foot, left
    // top, right top, right foot. A bar of 70 on day 1 with half width w gives (1-w, 0), (1-w,
    // 70), (1+w, 70), (1+w, 0), and is returned as (1, 70).
    const QList<QPointF> outline = Area(window, "seriesUptime")->upperSeries()->points();
    QList<QPointF> tops;
    EXPECT_EQ(outline.size() % 4, 0);
    // The size check above does not stop the function, so the condition i + 3 keeps an outline
    // with an incomplete last bar from being read past its end.
    for (qsizetype i = 0; i + 3 < outline.size(); i += 4) {
        EXPECT_EQ(outline[i].y(), 0);
        EXPECT_EQ(outline[i + 3].y(), 0);
        EXPECT_EQ(outline[i + 1].y(), outline[i + 2].y());
        tops.append({(outline[i + 1].x() + outline[i + 2].x()) / 2, outline[i + 1].y()});
    }
    return tops;
}

// Both halves are needed: the label is shown and the chart is hidden. isVisible also depends on
// the window, so a window that is itself hidden gives false whatever its label says.
bool ShowsNoData(const ChartWindow& window) {
    const auto* label = window.findChild<QLabel*>(QStringLiteral("labelNoData"));
    return label && label->isVisible() && label->text() == kNoData &&
           !ChartViewOf(window)->isVisible();
}

// A main dialog as the program starts it, filled from local files.
class ChartTest : public ::testing::Test, protected LocalDialogFixture {
protected:
    void SetUp() override {
        dialog.OnInitDialog();
        Settle(dialog);
        dialog.show();
        // Drops the boxes recorded during start-up, so that a test counting boxes sees just its
        // own.
        boxes.clear();
    }

    // Reads `document` as the task list, the way a refresh does.
    void parse(const std::string& document) {
        // The file has to be in place before ParseTaskList reads it, and the tree is emptied and
        // set up again in between so that tasks of an earlier list do not stay beside the new
        // ones.
        WriteFile(kTaskListFile, document);
        dialog.session().setAccount("acct", dialog.session().password());
        dialog.EmptyTaskTree();
        dialog.InitTaskTree();
        dialog.session().ParseTaskList();
    }

    // These three look the items up on each call instead of keeping them, since parse empties and
    // refills the tree. The index of task counts from 0 below the account's item.
    QTreeWidget* tree() const { return TaskTree(dialog); }
    QTreeWidgetItem* root() const { return tree()->topLevelItem(0); }
    QTreeWidgetItem* task(int index) const { return root()->child(index); }

    QPoint centreOf(QTreeWidgetItem* item) const {
        // Without scrolling first, the rectangle of a row out of view would not meet the
        // viewport's, and the centre of their empty intersection would be no point on the row.
        tree()->scrollToItem(item);
        // The part of the row in view: with the availability column the row may be wider.
        return tree()->visualItemRect(item).intersected(tree()->viewport()->rect()).center();
    }

    void doubleClick(QTreeWidgetItem* item) {
        DoubleClick(*tree(), centreOf(item));
        AppFixture::processEvents();
    }

    // The tree's context menu at `item`, as a right click opens it.
    QMenu* contextMenuAt(QTreeWidgetItem* item) {
        // A null item means the blank part of the tree: 5 pixels in from the left and up from the
        // bottom, for example (5, 295) in a viewport 300 high. This holds while the rows do not
        // reach down that far.
        const QPoint position = item ? centreOf(item) : QPoint(5, tree()->viewport()->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                tree()->viewport()->mapToGlobal(position));
        // sendEvent returns after the handler has run, so the menu has to open without a nested
        // event loop, or the test would hang here until the menu closed.
        QCoreApplication::sendEvent(tree()->viewport(), &event);
        AppFixture::processEvents();
        // Null when no menu opened. The menu is still open on return, and the caller closes it.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Compares the whole text, including the & of a shortcut, and does not look into submenus.
    // Null means the entry is absent, which some tests expect.
    static QAction* ActionNamed(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Chart windows are found as children of the dialog, so a closed one still counts until it has
    // really been deleted.
    QList<ChartWindow*> windows() const { return dialog.findChildren<ChartWindow*>(); }

    // The title is the one thing that tells the windows apart here, so tasks within a test need
    // different names.
    ChartWindow* windowOf(const QString& taskName) const {
        for (ChartWindow* window : windows()) {
            if (window->windowTitle() == taskName + QStringLiteral(" — 响应时间")) {
                return window;
            }
        }
        return nullptr;
    }

    // Returns null if no window of that task exists after the double-click. It does not tell a new
    // window from one that was already open; tests compare pointers or counts for that.
    ChartWindow* open(int index) {
        doubleClick(task(index));
        return windowOf(task(index)->text(0));
    }
};

// One report and the points expected from it, as {day index, value}. A list left out is expected
// to be empty and is compared all the same, so "non-numbers" also demands that there is no range
// and no bar. With noData set the lists are not looked at.
struct ReportCase {
    const char* name = "";
    std::string document;
    QList<QPointF> average = {};
    QList<QPointF> rangeLow = {};
    QList<QPointF> rangeHigh = {};
    QList<QPointF> uptime = {};
    bool noData = false;
};

// In "irregular rows" the row with an empty date vanishes, so "c" becomes day 1 and not day 2. Day
// 0 has an average but no bar, and day 1 has a bar and a range from 3 to 8 but no average: a
// missing value leaves a gap in its own series and does not remove the day.
TEST_F(ChartTest, SeriesHoldWhatEachReportHolds) {
    // In "non-numbers" a unit or a percent sign makes a value unusable, while the spaces around 40
    // do not matter. Day 1 gets no range although its maximum, 60, is a plain number, because its
    // minimum, "1e3", gives no usable lower end.
    const std::vector<ReportCase> cases = {
        {.name = "regular",
         .document = kTwoDays,
         .average = {{0, 120}, {1, 110}},
         .rangeLow = {{0, 30}, {1, 20}},
         .rangeHigh = {{0, 900}, {1, 800}},
         .uptime = {{0, 99.5}, {1, 100}}},
        {.name = "irregular rows",
         .document = "<report>" + Row("<date>a</date><resp_time_avg>10</resp_time_avg>") +
                     Row("<date></date><uptime_percent>1</uptime_percent>") +
                     Row("<date>c</date><uptime_percent>70</uptime_percent>"
                         "<resp_time_min>3</resp_time_min><resp_time_max>8</resp_time_max>") +
                     "</report>",
         .average = {{0, 10}},
         .rangeLow = {{1, 3}},
         .rangeHigh = {{1, 8}},
         .uptime = {{1, 70}}},
        {.name = "non-numbers",
         .document = "<report>" + FullRow("a", "n/a", "12 ms", "-", "") +
                     FullRow("b", "99.5%", " 40 ", "1e3", "60") + "</report>",
         .average = {{1, 40}}},
        {.name = "one row",
         .document = "<report>" + FullRow("2026-12-15", "100", "110", "20", "800") + "</report>",
         .average = {{0, 110}},
         .rangeLow = {{0, 20}},
         .rangeHigh = {{0, 800}},
         .uptime = {{0, 100}}},
        {.name = "empty", .document = "<report/>", .noData = true},
        {.name = "not a report", .document = "<html>502", .noData = true},
    };
    std::vector<std::string> names;
    for (const ReportCase& c : cases) {
        names.push_back(c.name);
    }
    parse(TaskList(names));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ReportCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // Written before the window opens, because the chart is drawn from the file as soon as it
        // does.
        WriteFile(std::to_string(i + 1) + ".zv", c.document);
        ChartWindow* window = open(static_cast<int>(i));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ShowsNoData(*window), c.noData);
        if (c.noData) {
            continue;
        }
        EXPECT_EQ(AveragePoints(*window), c.average);
        EXPECT_EQ(Area(*window, "seriesRange")->lowerSeries()->points(), c.rangeLow);
        EXPECT_EQ(Area(*window, "seriesRange")->upperSeries()->points(), c.rangeHigh);
        EXPECT_EQ(BarTops(*window), c.uptime);
    }
    // A lone day still shows: its average is drawn as a point.
    EXPECT_TRUE(static_cast<QLineSeries*>(SeriesNamed(*windowOf("one row"), "seriesAverage"))
                    ->pointsVisible());
    // No window is closed in the loop, so there must be one for each case, including those without
    // data.
    EXPECT_THAT(windows(), SizeIs(cases.size()));
}

TEST_F(ChartTest, OpeningAgainRaisesTheTasksOneWindow) {
    parse(TaskList({"甲", "乙"}));
    WriteFile("1.zv", kTwoDays);
    WriteFile("2.zv", kTwoDays);

    ChartWindow* first = open(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "甲 — 响应时间");
    // The second window must take the activation over from the first, and later the other way
    // round. Waiting at each stage makes the next check prove a real change.
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));

    QMenu* menu = contextMenuAt(task(1));
    ASSERT_NE(menu, nullptr);
    QAction* chart = ActionNamed(*menu, QStringLiteral("响应时间图表…"));
    ASSERT_NE(chart, nullptr);
    chart->trigger();
    menu->close();
    AppFixture::processEvents();
    ChartWindow* second = windowOf("乙");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));

    // Minimised, so that the double-click has to restore the window as well as bring it to the
    // front.
    first->showMinimized();
    doubleClick(task(0));
    EXPECT_THAT(windows(), SizeIs(2));
    EXPECT_EQ(windowOf("甲"), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(first));

    menu = contextMenuAt(task(1));
    ASSERT_NE(menu, nullptr);
    ActionNamed(*menu, QStringLiteral("响应时间图表…"))->trigger();
    menu->close();
    AppFixture::processEvents();
    EXPECT_THAT(windows(), SizeIs(2));
    EXPECT_TRUE(QTest::qWaitForWindowActive(second));

    // A closed window is gone for good; the next opening makes a new one.
    first->close();
    // Closing schedules the deletion for later, and until that event is delivered the window would
    // still be found among the dialog's children. After this call the pointer in first must not be
    // used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_THAT(windows(), SizeIs(1));
    ChartWindow* reopened = open(0);
    ASSERT_NE(reopened, nullptr);
    EXPECT_THAT(windows(), SizeIs(2));
}

TEST_F(ChartTest, AccountItemOpensNoChartAndItsMenuKeepsOnlyTheDialogsEntries) {
    parse(TaskList({"甲"}));
    doubleClick(root());
    EXPECT_THAT(windows(), IsEmpty());

    // The cast gives both elements of the list one type, which the loop needs. Null asks for the
    // menu on the blank part of the tree.
    for (QTreeWidgetItem* item : {root(), static_cast<QTreeWidgetItem*>(nullptr)}) {
        QMenu* menu = contextMenuAt(item);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ActionNamed(*menu, QStringLiteral("响应时间图表…")), nullptr);
        EXPECT_NE(ActionNamed(*menu, QStringLiteral("关于 Zarvo(&A)...")), nullptr);
        // Closed in each round, or the next lookup of the active popup could find this menu again.
        menu->close();
    }
    QMenu* menu = contextMenuAt(task(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(ActionNamed(*menu, QStringLiteral("响应时间图表…")), nullptr);
    EXPECT_NE(ActionNamed(*menu, QStringLiteral("关于 Zarvo(&A)...")), nullptr);
    menu->close();
}

TEST_F(ChartTest, RedrawsWhenTheReportsRefreshAndTheFileChanged) {
    parse(TaskList({"甲"}));
    WriteFile("1.zv", kTwoDays);
    ChartWindow* window = open(0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->drawCount(), 1);

    // Emitting the signal directly makes the window look at its file again without any request to
    // a service, so the test alone decides what the file holds.
    emit dialog.session().reportsRefreshed();  // the same file again
    EXPECT_EQ(window->drawCount(), 1);

    WriteFile("1.zv", "<report>" + FullRow("2026-12-16", "50", "300", "200", "400") + "</report>");
    emit dialog.session().reportsRefreshed();
    // The count goes from 1 to 2 although two signals were sent: the one with unchanged content
    // did not redraw.
    EXPECT_EQ(window->drawCount(), 2);
    EXPECT_EQ(AveragePoints(*window), (QList<QPointF>{{0, 300}}));
    EXPECT_EQ(window->series().dates, std::vector<std::string>{"2026-12-16"});

    WriteFile("1.zv", "<report/>");
    emit dialog.session().reportsRefreshed();
    EXPECT_TRUE(ShowsNoData(*window));

    // Having no data is not a final state: the window goes on following its file and shows the
    // chart again once the file holds rows.
    WriteFile("1.zv", kTwoDays);
    emit dialog.session().reportsRefreshed();
    EXPECT_FALSE(ShowsNoData(*window));
    EXPECT_THAT(AveragePoints(*window), SizeIs(2));
}

TEST_F(ChartTest, HoveringADayShowsItsDateAndValues) {
    parse(TaskList({"甲"}));
    WriteFile("1.zv", kTwoDays);
    ChartWindow* window = open(0);
    ASSERT_NE(window, nullptr);
    QChart* chart = ChartOf(*window);
    QChartView* view = ChartViewOf(*window);
    auto* average = static_cast<QLineSeries*>(SeriesNamed(*window, "seriesAverage"));
    // The point lies beside day 1 and at a height, 400, that is none of its values (110, 20 and
    // 800), so the day must be found by the horizontal position alone. The average series is
    // passed because the chart has two vertical axes and the conversion needs the one in
    // milliseconds.
    const QPoint onSecondDay =
        view->mapFromScene(chart->mapToScene(chart->mapToPosition({1.1, 400}, average)));

    QMouseEvent move(QEvent::MouseMove, onSecondDay, view->viewport()->mapToGlobal(onSecondDay),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(QToolTip::text(),
              "2026-12-15\n可用率：100 %\n平均：110 毫秒\n最小：20 毫秒\n最大：800 毫秒");
    // The corner of the view lies outside the plot area, where there is no day to describe.
    EXPECT_EQ(window->describeDayAt(QPoint(1, 1)), "");
}

// Pixels of the plot area whose colour is clearly not a shade of grey: only the series are
// drawn in colour there; background, grid and axes are grey.
int ColouredPixelsInPlot(ChartWindow& window) {
    ChartViewOf(window)->viewport()->repaint();
    const QImage image = ChartViewOf(window)->grab().toImage();
    const QRectF plotOnChart = ChartOf(window)->plotArea();
    // The plot area is in the chart's coordinates and goes through the scene to those of the view.
    // Taking 2 pixels off each side keeps lines drawn on the very edge out of the count. The
    // result indexes the image directly, which assumes one image pixel per widget pixel.
    const QRect plot = ChartViewOf(window)
                           ->mapFromScene(ChartOf(window)->mapToScene(plotOnChart))
                           .boundingRect()
                           .adjusted(2, 2, -2, -2);
    int coloured = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Equal channels mean grey: (200, 200, 200) has a spread of 0, while (100, 150, 230)
            // has 130 and counts. The threshold of 30 leaves room for greys with a slight tint.
            const int spread = std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                               std::min({pixel.red(), pixel.green(), pixel.blue()});
            coloured += spread > 30 ? 1 : 0;
        }
    }
    return coloured;
}

TEST_F(ChartTest, RenderedChartShowsTheSeries) {
    parse(TaskList({"甲", "乙"}));
    WriteFile("1.zv", demo::ReportDocument(demo::DemoTask{.id = "1", .name = "甲"}, 30, "UTF-8"));
    std::string datesOnly = "<report>";
    // Starting at 10 keeps the day at two digits. Running on to 39 does no harm, since the date is
    // treated as a label, just as "a" and "c" are in the cases above.
    for (int day = 10; day < 40; ++day) {
        datesOnly += Row("<date>2026-11-" + std::to_string(day) + "</date>");
    }
    WriteFile("2.zv", datesOnly + "</report>");
    ChartWindow* drawn = open(0);
    ChartWindow* bare = open(1);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(bare, nullptr);
    // Rows with a date but no value still count as data, so the empty chart is drawn and can be
    // compared with the full one.
    EXPECT_FALSE(ShowsNoData(*bare));

    const QRectF plot = ChartOf(*drawn)->plotArea();
    const int plotPixels = static_cast<int>(plot.width() * plot.height());
    // Guards the next check: with a plot area of almost no size, half of its pixels would be too
    // low a bar to prove anything.
    ASSERT_GT(plotPixels, 10'000);
    // Bars up to about 99 % fill most of the plot; the band and line add more colour.
    EXPECT_GT(ColouredPixelsInPlot(*drawn), plotPixels / 2);
    // The counterpart of the check above: it shows that grid, axes and background add nothing to
    // the count.
    EXPECT_EQ(ColouredPixelsInPlot(*bare), 0);

    QStringList titles;
    for (const QAbstractAxis* axis : ChartOf(*drawn)->axes()) {
        titles.append(axis->titleText());
    }
    // Sorted, so that the test does not depend on the order in which the axes were added. The
    // expected list is in the same order of characters.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"可用率（%）", "响应时间（毫秒）", "日期"}));
    EXPECT_TRUE(ChartOf(*drawn)->legend()->isVisible());
    EXPECT_EQ(ChartOf(*drawn)->legend()->markers().size(), 3);
}

TEST_F(ChartTest, SavesAPngOrSaysWhyNot) {
    parse(TaskList({"甲"}));
    WriteFile("1.zv", kTwoDays);
    ChartWindow* window = open(0);
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(window->saveImage("chart.png"));
    const QImage saved("chart.png", "PNG");
    EXPECT_FALSE(saved.isNull());
    // The picture is saved at the size the chart has on screen, not at a fixed one.
    EXPECT_EQ(saved.size(), ChartViewOf(*window)->size());
    EXPECT_THAT(boxes.texts(), IsEmpty());

    WriteFile("plain-file", "");
    // Two ways for the parent folder to be unusable: it does not exist, or it is a plain file.
    std::vector<std::string> unwritable = {"no-such-folder/chart.png", "plain-file/chart.png"};
    fs::create_directory("read-only");
    // The execute permission stays, so that fs::exists can still look names up inside the folder
    // while creating a file there is refused.
    fs::permissions("read-only", fs::perms::owner_read | fs::perms::owner_exec);
    if (!std::ofstream("read-only/probe")) {  // permissions bind (not so for root)
        unwritable.push_back("read-only/chart.png");
    }
    for (const std::string& path : unwritable) {
        SCOPED_TRACE(path);
        // Cleared for each path, so that exactly one box must come from each failed attempt.
        boxes.clear();
        EXPECT_FALSE(window->saveImage(QString::fromStdString(path)));
        ASSERT_THAT(boxes.boxes(), SizeIs(1));
        EXPECT_THAT(boxes.texts()[0], HasSubstr("图片没有保存到 " + path));
        EXPECT_EQ(boxes.boxes()[0].icon, MessageBox::Icon::Error);
        EXPECT_FALSE(fs::exists(path));
    }
    fs::permissions("read-only", fs::perms::owner_all);
}

TEST_F(ChartTest, SaveButtonAsksForTheFileThenSaves) {
    parse(TaskList({"甲"}));
    WriteFile("1.zv", kTwoDays);
    ChartWindow* window = open(0);
    ASSERT_NE(window, nullptr);
    const QString target = QString::fromStdString((workDir.path() / "picked").string());
    // The click below does not return while the modal file dialog is open, so the answer is queued
    // beforehand and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fileDialog, nullptr);
        fileDialog->selectFile(target);
        // accept is not public in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fileDialog, "accept", Qt::DirectConnection);
    });
    window->findChild<QPushButton*>(QStringLiteral("btnSaveImage"))->click();
    // The name was picked without an ending, so the .png must have been added on the way to the
    // file.
    EXPECT_FALSE(QImage(target + ".png", "PNG").isNull());
}

// Against the demo service: the chart follows the real refreshes of the reports and the task
// list.
demo::DemoConfig TwoTaskConfig() {
    demo::DemoConfig config;
    config.accounts = {{.user = "demo",
                        .password = "demo123",
                        .tasks = {{.id = "101", .name = "首页"}, {.id = "102", .name = "接口"}}}};
    config.reportRows = 5;
    return config;
}

class ChartFollowsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.initDialog();
        h.dialog->show();
        h.startMonitoring();
        QTreeWidget* tree = TaskTree(*h.dialog);
        QTreeWidgetItem* item = tree->topLevelItem(0)->child(0);
        DoubleClick(*tree, tree->visualItemRect(item).center());
        AppFixture::processEvents();
        const auto windows = h.dialog->findChildren<ChartWindow*>();
        // Null if the double-click opened nothing. Each test asserts on this first, so that such a
        // failure is reported and not followed through a null pointer.
        window = windows.isEmpty() ? nullptr : windows.front();
    }

    bool showsGoneNotice() const {
        return window->findChild<QLabel*>(QStringLiteral("labelTaskGone"))->isVisible();
    }

    // h owns the dialog, and the dialog has the chart window as its child, so the pointer below is
    // valid only while h lives.
    AppFixture h{TwoTaskConfig()};
    ChartWindow* window = nullptr;
};

TEST_F(ChartFollowsServiceTest, RedrawsOnlyWhenARefreshChangedTheFile) {
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "首页 — 响应时间");
    EXPECT_THAT(window->series().dates, SizeIs(5));
    EXPECT_THAT(window->series().average, SizeIs(5));
    ASSERT_EQ(window->drawCount(), 1);

    h.dialog->session().fireTimer(
        MonitoringSession::kRefreshReportsTimer);  // the same report again
    EXPECT_EQ(window->drawCount(), 1);

    // The answer is no longer a report, so the stored file changes and holds no rows. That is a
    // change like any other: a second draw, now without data.
    h.service.setFault(demo::Fault::NonXml);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(*h.dialog);
    EXPECT_EQ(window->drawCount(), 2);
    EXPECT_TRUE(ShowsNoData(*window));
}

TEST_F(ChartFollowsServiceTest, TaskGoneFromTheAccountKeepsTheLastDataAndSaysSo) {
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(showsGoneNotice());
    // A copy, to be compared after the window's own series may have been replaced.
    const std::vector<std::string> dates = window->series().dates;

    // The account's list now holds no task at all.
    h.service.setCannedAnswer(demo::CannedAnswer{.status = 200,
                                                 .body = "<tasks></tasks>",
                                                 .contentType = "application/xml",
                                                 .taskListOnly = true});
    // With taskListOnly set the canned answer replaces just the task list, so report requests are
    // still answered as before.
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    ASSERT_TRUE(h.dialog->session().taskList().empty());
    EXPECT_TRUE(showsGoneNotice());
    EXPECT_EQ(window->series().dates, dates);
    // Had the window gone on reading its file, this empty report would have wiped the chart. The
    // unchanged dates show that it stops following the file while its task is gone.
    WriteFile("101.zv", "<report/>");
    h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(*h.dialog);
    EXPECT_EQ(window->series().dates, dates);
    EXPECT_FALSE(ShowsNoData(*window));

    // Back in the account, the chart follows its report file again.
    h.service.setCannedAnswer(std::nullopt);
    // The return of the task makes the window read 101.zv again at once. The file still holds the
    // empty report written above, so there is no data until the next refresh of the reports
    // fetches the real one.
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    EXPECT_FALSE(showsGoneNotice());
    EXPECT_TRUE(ShowsNoData(*window));
    h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(*h.dialog);
    EXPECT_EQ(window->series().dates, dates);
    EXPECT_FALSE(ShowsNoData(*window));
}

}  // namespace
}  // namespace zarvo::test
