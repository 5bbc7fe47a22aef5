// The main window at home on a desktop: it grows from its layout's size and remembers where it
// was within the screen, the windows beside it open within the screen and Esc closes them, a dark
// palette keeps text readable, the report list is one tab stop, and old data and failure times
// show on the tasks.
#include "settings/window_place.h"
#include "tests/support/app_fixture.h"
#include "tests/support/box_recorder.h"
#include "tests/support/settle.h"
#include "tests/support/window_parts.h"
#include "ui/screen_fit.h"
#include "views/history_window.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zarvo::test {
namespace {

using ::testing::HasSubstr;

// Positions are relative to the parent widget. The name must exist in the dialog, as the result of
// the search is used unchecked.
QRect Geometry(const QWidget& dialog, const char* name) {
    return dialog.findChild<QWidget*>(QString::fromUtf8(name))->geometry();
}

TEST(GrowingWindow, TheTreeGrowsInHeightAndTheListInBoth) {
    CZarvoDlg dialog;
    const QSize minimum = dialog.minimumSize();
    EXPECT_EQ(dialog.size(), minimum);  // opens at the layout's size
    EXPECT_GT(dialog.maximumWidth(), minimum.width());
    const QRect tree = TaskTree(dialog)->geometry();
    const QRect list = ReportList(dialog)->geometry();
    const QRect hide = Geometry(dialog, "btnHide");
    const QRect start = StartButton(dialog)->geometry();

    dialog.resize(minimum + QSize(300, 200));
    // The dialog is never shown in this test, so the layout is applied by hand before the
    // positions of the children are read.
    dialog.layout()->activate();
    // adjusted moves edges: just the bottom of the tree goes down by 200, while the list also
    // gains 300 on its right. The hide button keeps its size and its distance from the bottom
    // right corner, so it moves by the whole growth.
    EXPECT_EQ(TaskTree(dialog)->geometry(), tree.adjusted(0, 0, 0, 200));
    EXPECT_EQ(ReportList(dialog)->geometry(), list.adjusted(0, 0, 300, 200));
    EXPECT_EQ(Geometry(dialog, "btnHide"), hide.translated(300, 200));
    EXPECT_EQ(StartButton(dialog)->geometry(), start);
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->objectName().toStdString();
    }
    // Never below the layout's size.
    dialog.resize(minimum - QSize(100, 100));
    EXPECT_EQ(dialog.size(), minimum);
}

class RememberedPlaceTest : public ::testing::Test {
protected:
    TempWorkDir work;
    // Must be declared after work, whose path it is built from. The tests do not create the folder
    // "state", so saving has to.
    std::filesystem::path file = work.path() / "state" / "window.ini";
};

TEST_F(RememberedPlaceTest, ComesBackAsItWasLeft) {
    const QRect area = AvailableAreaOf(nullptr);
    {
        CZarvoDlg dialog;
        dialog.rememberPlace(file);
        dialog.show();
        // Larger than the minimum by 20 and 30, so that a dialog that ignored the kept place and
        // opened at its default size would fail the last check.
        dialog.resize(dialog.minimumSize() + QSize(20, 30));
        dialog.move(area.topLeft() + QPoint(10, 12));
        ProcessEvents();
        dialog.hide();
    }
    const auto kept = LoadWindowPlace(file);
    ASSERT_TRUE(kept);
    CZarvoDlg again;
    // The place is taken over in this call, before the window is shown, so size and position can
    // be checked straight away.
    again.rememberPlace(file);
    EXPECT_EQ(again.size(), QSize(kept->width, kept->height));
    EXPECT_EQ(again.pos(), QPoint(kept->x, kept->y));
    EXPECT_EQ(again.size(), again.minimumSize() + QSize(20, 30));
}

// A place kept on a larger screen (or one no longer there) is brought within this one.
TEST_F(RememberedPlaceTest, IsRestoredWithinASmallerScreen) {
    ASSERT_TRUE(SaveWindowPlace(file, {.x = 3000, .y = 2500, .width = 2600, .height = 1900}));
    CZarvoDlg dialog;
    dialog.rememberPlace(file);
    const QRect area = AvailableAreaOf(&dialog);
    // The case makes sense only on a screen narrower than the kept 2600, so a larger one is
    // reported here and not passed by accident.
    ASSERT_LT(area.width(), 2600);
    EXPECT_TRUE(area.contains(QRect(dialog.pos(), dialog.size()))) << area.width();
    EXPECT_GE(dialog.width(), dialog.minimumWidth());
    EXPECT_GE(dialog.height(), dialog.minimumHeight());
}

TEST(ScreenFit, KeepsARectWithinTheScreenItLiesOnMost) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The second rectangle spans x from 1800 to 2600, 120 pixels on the first screen and 680 on
    // the second. It moves to the second screen's left edge at 1920, and up to 1024 - 600 = 424.
    // The third lies on no screen and goes to the bottom right of the first: 1920 - 800 = 1120 and
    // 1080 - 600 = 480. The fourth covers both, and the first is the larger.
    const struct {
        QRect wanted;
        QRect fitted;
    } cases[] = {
        {QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {QRect(1800, 500, 800, 600), QRect(1920, 424, 800, 600)},   // mostly on the second
        {QRect(5000, 5000, 800, 600), QRect(1120, 480, 800, 600)},  // on none: the first
        {QRect(-50, -50, 4000, 3000), QRect(0, 0, 1920, 1080)},     // larger than any
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitWithinScreens(c.wanted, screens), c.fitted) << c.wanted.x();
    }
    // The third argument is the minimum size. The width of 900 would be cut to the 800 available,
    // but the minimum holds it at 850; the height is cut to 600, well above its minimum of 300.
    // The minimum therefore wins over the screen.
    EXPECT_EQ(FitWithin(QRect(0, 0, 900, 900), QRect(0, 0, 800, 600), QSize(850, 300)),
              QRect(0, 0, 850, 600));  // never below the minimum
}

// The relative luminance contrast of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    // Dividing the larger by the smaller makes the order of the arguments irrelevant.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

QPalette DarkPalette() {
    // The constructor derives the whole palette from one colour, and the roles that matter here
    // are then set over it. Text on Base comes to a contrast of about 13.6, well above the 7 the
    // test asks for.
    QPalette dark(QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8));
    return dark;
}

// The tree's background and text as drawn: the darkest and lightest pixels of its picture.
std::pair<QColor, QColor> DrawnExtremes(QWidget& view) {
    const QImage image = view.grab().toImage();
    // Each starts at the opposite end, so that real pixels replace it. A picture in one flat
    // colour gives that colour twice, hence a contrast of 1, and fails the test.
    QColor darkest(Qt::white);
    QColor lightest(Qt::black);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness()) {
                darkest = c;
            }
            if (c.lightness() > lightest.lightness()) {
                lightest = c;
            }
        }
    }
    return {darkest, lightest};
}

class PaletteTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Fusion draws from the application's palette on any platform, whereas a native style may
        // use colours of its own.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(GetParam() ? DarkPalette()
                                            : QApplication::style()->standardPalette());
    }
    // The palette belongs to the whole application, so without this the tests that follow in the
    // same process could run dark.
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }
};

TEST_P(PaletteTest, TreeAndListTextReadsOnTheirBackground) {
    const bool dark = GetParam();
    // Built after SetUp has set the palette, so the dialog is created under it, as it would be on
    // a dark desktop.
    AppFixture h;
    h.startMonitoring();
    QTreeWidget& tree = *TaskTree(*h.dialog);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));
    Settle(*h.dialog);
    h.dialog->show();
    ProcessEvents();
    // An empty list would have no text in its rows to read, so the pictures below are compared
    // only once rows are there.
    ASSERT_GT(ShownReport(*ReportList(*h.dialog)).rows().size(), 0U);
    for (QWidget* view :
         {static_cast<QWidget*>(&tree), static_cast<QWidget*>(ReportList(*h.dialog))}) {
        const QPalette& palette = view->palette();
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_GE(Contrast(palette.color(QPalette::Text), palette.color(QPalette::Base)), 7.0);
        EXPECT_EQ(palette.color(QPalette::Base).lightness() < 128, dark);
        // The palette alone does not prove what is painted, so the same limit is applied to the
        // pixels of the view.
        const auto [darkest, lightest] = DrawnExtremes(*view);
        EXPECT_GE(Contrast(darkest, lightest), 7.0);
    }
    // Under a light palette the tree's background stays white, as it always was.
    if (!dark) {
        EXPECT_EQ(tree.palette().color(QPalette::Base), QColor(Qt::white));
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, PaletteTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Dark" : "Light"; });

TEST(Keyboard, TabLeavesTheReportListInOnePressAndArrowsMoveInside) {
    AppFixture h;
    h.startMonitoring();
    QTreeWidget& tree = *TaskTree(*h.dialog);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));
    Settle(*h.dialog);
    h.dialog->show();
    // A widget receives the keyboard focus only in the active window, so this comes before
    // setFocus.
    QApplication::setActiveWindow(h.dialog.get());
    ProcessEvents();
    ReportListView& list = *ReportList(*h.dialog);
    list.setFocus();
    // Starting on the first row makes the result of the Down key certain: row 1.
    list.setCurrentIndex(list.model()->index(0, 0));
    ProcessEvents();
    ASSERT_TRUE(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentIndex().row(), 1);
    EXPECT_TRUE(list.hasFocus());
    // Tab must leave the list at once and not step through its cells. The filter field comes next,
    // and Backtab has to lead back the same way.
    QTest::keyClick(&list, Qt::Key_Tab);
    EXPECT_FALSE(list.hasFocus());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("editFilter"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(list.hasFocus());
}

class BesideWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording begins before monitoring starts, so that the failures found by the first check
        // are already in the history.
        h.recordHistory();
        h.initDialog();
        h.startMonitoring();
        h.dialog->show();
        ProcessEvents();
    }
    AppFixture h;
};

TEST_F(BesideWindowsTest, ChartAndHistoryOpenWithinTheScreenAndEscClosesThem) {
    const QRect area = AvailableAreaOf(h.dialog.get());
    QTreeWidget& tree = *TaskTree(*h.dialog);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));
    QTest::keyClick(&tree, Qt::Key_Return);
    ProcessEvents();
    h.dialog->OnShowHistory();
    ProcessEvents();
    for (const char* name : {"chartWindow", "historyWindow"}) {
        QWidget* window = nullptr;
        // These windows are looked for among the top-level widgets by object name, and hidden ones
        // are passed over, so a window that was created but not shown counts as missing.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QString::fromUtf8(name) && top->isVisible()) {
                window = top;
            }
        }
        ASSERT_NE(window, nullptr) << name;
        // frameGeometry includes the title bar and borders, so these must be on the screen too.
        EXPECT_TRUE(area.contains(window->frameGeometry())) << name;
        QApplication::setActiveWindow(window);
        // Esc may close the window and delete it: watch it through a guarded pointer.
        const QPointer<QWidget> watched(window);
        QTest::keyClick(window, Qt::Key_Escape);
        ProcessEvents();
        EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << name;
    }
}

TEST_F(BesideWindowsTest, SettingsDialogOpensWithinTheScreen) {
    const QRect area = AvailableAreaOf(h.dialog.get());
    QRect shown;
    // OnSettings does not return while the modal dialog is open, so the function that measures and
    // closes it is queued first. The geometry is copied out before reject, as the dialog may be
    // gone once OnSettings returns.
    QTimer::singleShot(0, [&shown] {
        QWidget* settings = QApplication::activeModalWidget();
        ASSERT_NE(settings, nullptr);
        shown = settings->frameGeometry();
        qobject_cast<QDialog*>(settings)->reject();
    });
    h.dialog->OnSettings();
    // Still empty if the queued function never reached the dialog.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(area.contains(shown)) << shown.width() << "x" << shown.height();
}

// While the service is lost the tasks are drawn in the disabled text colour and say the time of
// the last good data; a failing task says since when it fails, from the history.
TEST_F(BesideWindowsTest, OldDataAndFailureTimesShowOnTheTasks) {
    QTreeWidget& tree = *TaskTree(*h.dialog);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_TRUE(Settle(*h.history));
    QTreeWidgetItem* failing = nullptr;
    QTreeWidgetItem* passing = nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
        // The state is read from the item's data, not from its text. If several tasks share a
        // state, the last one is kept; the assertion below needs one of each.
        const bool fails = root->child(i)->data(0, Qt::UserRole).toInt() == kImageFailed;
        (fails ? failing : passing) = root->child(i);
    }
    ASSERT_TRUE(failing && passing);
    EXPECT_THAT(failing->toolTip(0).toStdString(),
                ::testing::MatchesRegex("异常自 [0-9]{2}:[0-9]{2}"));
    EXPECT_TRUE(passing->toolTip(0).isEmpty());
    EXPECT_FALSE(passing->data(0, Qt::ForegroundRole).isValid());

    // The answer breaks off, so the refresh fails and the earlier list stays on show. The same
    // item pointers are used after this and after the recovery, so a refresh has to update the
    // items in place and not rebuild the tree.
    h.service.setFault(demo::Fault::CutShort);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    const QColor disabled = tree.palette().color(QPalette::Disabled, QPalette::Text);
    for (QTreeWidgetItem* item : {failing, passing}) {
        EXPECT_EQ(item->data(0, Qt::ForegroundRole).value<QBrush>().color(), disabled);
        // Searches within the tooltip, unlike the full match above, because the failing task may
        // carry its failure time as well.
        EXPECT_THAT(item->toolTip(0).toStdString(),
                    ::testing::ContainsRegex("无法刷新，显示 [0-9]{2}:[0-9]{2} 的数据"));
    }
    EXPECT_EQ(TrayIcon(*h.dialog)->property("trayLook").toInt(), static_cast<int>(TrayLook::Lost));

    h.service.setFault(demo::Fault::None);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    // Recovery must remove the colour altogether and not set a normal one, so that the item
    // follows the palette again.
    EXPECT_FALSE(passing->data(0, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(passing->toolTip(0).isEmpty());
}

}  // namespace
}  // namespace zarvo::test
