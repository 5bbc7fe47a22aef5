// The window goes on answering while transfers run: it repaints, Stop and Exit end a start at
// once, ticks that come meanwhile run once afterwards, and a wake-up or the network coming back
// refreshes at once.
#include "monitor/task_list.h"
#include "session/network_watch.h"
#include "tests/support/app_fixture.h"
#include "tests/support/window_parts.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

namespace zarvo::test {
namespace {

using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Differs from what the demo service sends, so a later byte-for-byte comparison shows whether a
// start overwrote the stored list.
constexpr const char* kPreviousDocument = "<tasks><task><task_name>旧</task_name></task></tasks>";

// Counts the paint events each widget receives while `counting` is set.
class PaintCounter : public QObject {
public:
    // A filter on the application object sees events before the widgets of its thread do, so the
    // dialog and the splash need no hook of their own. The destructor takes it off again because
    // the counter lives shorter than the application.
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (counting && event->type() == QEvent::Paint) {
            // Keyed by object name: repeated paints collapse into one entry, and widgets without a
            // name share the empty one. Tests can ask whether a named widget painted, not how
            // often.
            painted.insert(watched->objectName().toStdString());
        }
        // Returning true would swallow the paint event and the widget would stay undrawn.
        return false;
    }

    // Off until a test switches it on, so the paints that come from first showing a window don't
    // count as proof that it repaints later.
    bool counting = false;
    std::set<std::string> painted;
};

// Runs `action` on the event loop `delay` after the start of the next handler.
void Later(std::chrono::milliseconds delay, std::function<void()> action) {
    // The actions passed in capture locals of the test by reference, so they have to run before
    // the test's scope ends; the waits inside the start and in Settle turn the loop that runs
    // them.
    QTimer::singleShot(delay, qApp, std::move(action));
}

// Both timers fall inside the first answer's delay of 1500 ms: counting opens at 300 ms and closes
// at 600 ms. A paint recorded between them can only have been delivered while the list was still
// awaited.
TEST(ResponsiveTest, WindowAndSplashRepaintWhileTheTaskListIsFetched) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.dialog->show();
    h.service.setDelayMs(1500);
    h.typeAccount("demo", "demo123");
    PaintCounter paints;
    bool startReturned = false;
    std::size_t requestsWhilePainting = 0;
    Later(300ms, [&] {
        paints.counting = true;
        h.dialog->update();
        // update() merely queues a paint, which arrives once control is back in the event loop; a
        // blocked loop would leave the set empty.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->update();
        }
    });
    Later(600ms, [&] {
        paints.counting = false;
        requestsWhilePainting = h.service.requestCount();
        // The flag is set after Settle, so this fails if the start was already over when the
        // counting ended.
        EXPECT_FALSE(startReturned);
    });

    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    startReturned = true;

    EXPECT_EQ(requestsWhilePainting, 1u);  // only the task list had been asked for
    EXPECT_TRUE(paints.painted.contains("zarvoMainDialog"));
    EXPECT_TRUE(paints.painted.contains("loadingSplash"));
    EXPECT_EQ(h.taskItems().size(), 12u);
}

// Stop and Exit during a start whose service never answers: the start ends at once without a
// word, and what was stored before stays as it was.
TEST(ResponsiveTest, StopOrExitDuringAStartEndsItWithNothingHalfDone) {
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "exit" : "stop");
        AppFixture h;
        h.dialog->OnInitDialog();
        Settle(*h.dialog);
        // Written after the dialog is initialised and before the start, so the file is in place
        // when the start is cut short.
        WriteFile("list.zv", kPreviousDocument);
        h.service.setFault(demo::Fault::Silent);
        h.typeAccount("demo", "demo123");
        bool exitConfirmed = false;
        QObject::connect(h.dialog.get(), &CZarvoDlg::exitConfirmed, [&] { exitConfirmed = true; });
        // Set in both rounds, though just the exit round asks; the stop round checks further down
        // that no box came up.
        h.boxes.setAnswer(QMessageBox::Yes);
        Later(200ms, [&] {
            // A disabled start button shows that the start is really under way, so the click below
            // interrupts something.
            EXPECT_FALSE(StartButton(*h.dialog)->isEnabled());
            exit ? h.dialog->OnBnClickedCancel() : StopButton(*h.dialog)->click();
        });

        testing::internal::CaptureStderr();
        h.dialog->OnBnClickedStart();
        Settle(*h.dialog);
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(errors, "");  // ended by the stop, not by a time-out
        EXPECT_EQ(ReadFile("list.zv"), kPreviousDocument);
        EXPECT_THAT(h.dialog->session().taskList(), IsEmpty());
        EXPECT_EQ(exitConfirmed, exit);
        if (exit) {
            EXPECT_EQ(h.boxes.texts(), std::vector<std::string>{"确定退出吗?"});
        } else {
            EXPECT_THAT(h.boxes.texts(), IsEmpty());
            EXPECT_TRUE(IsStopped(*h.dialog));
            EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
            EXPECT_EQ(h.dialog->session().state().text(), "未开始监控");
        }
    }
}

TEST(ResponsiveTest, StopWhileTheReportsAreFetchedKeepsEveryReportFile) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    // One report exists beforehand and 10002 has none, so the checks at the end cover both
    // overwriting an old file and creating a new one.
    WriteFile("10001.zv", "earlier report");
    h.typeAccount("demo", "demo123");
    bool reportsRefreshed = false;
    QObject::connect(&h.dialog->session(), &MonitoringSession::reportsRefreshed,
                     [&] { reportsRefreshed = true; });
    // Once the list is read, the reports are held by the service until the stop.
    QObject::connect(&h.dialog->session(), &MonitoringSession::taskListChanged, [&] {
        // Going silent only now lets the list request succeed first; set earlier, the start would
        // hang on the list and never reach the reports.
        h.service.setFault(demo::Fault::Silent);
        Later(200ms, [&] { StopButton(*h.dialog)->click(); });
    });

    testing::internal::CaptureStderr();
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_FALSE(reportsRefreshed);
    EXPECT_TRUE(IsStopped(*h.dialog));
    EXPECT_EQ(ReadFile("10001.zv"), "earlier report");
    EXPECT_FALSE(std::filesystem::exists("10002.zv"));
    EXPECT_EQ(TaskTree(*h.dialog)->topLevelItemCount(), 0);
}

TEST(ResponsiveTest, TicksDuringARunningRefreshRunOnceAfterIt) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    h.boxes.clear();
    // Keeps the refresh below waiting for its answer when the extra ticks arrive at 100 ms.
    h.service.setDelayMs(400);
    std::size_t listRequestsDuringRefresh = 0;
    Later(100ms, [&] {
        for (int i = 0; i < 3; ++i) {
            h.dialog->session().fireTimer(1);
            h.dialog->session().fireTimer(2);
        }
        // Read right after the six ticks, to show that none of them sent a list request of its own
        // while the refresh was running.
        listRequestsDuringRefresh = h.requestsFor("/site/task/list.xml");
    });

    h.dialog->session().fireTimer(1);
    Settle(*h.dialog);

    EXPECT_EQ(listRequestsDuringRefresh, 2u);  // the start's and the running refresh's
    EXPECT_EQ(h.boxes.boxes().size(), 4u);     // the running refresh's, then the held-back one's
    h.service.setDelayMs(0);
    // The held-back report run may still be going after Settle, so the loop turns until its 12
    // requests join the start's 12, giving up after 50 rounds.
    for (int i = 0; i < 50 && h.requestsFor("/report.xml") < 24u; ++i) {
        AppFixture::processEvents();
    }
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 3u);  // held-back ticks ran once each
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);
    EXPECT_EQ(h.boxes.boxes().size(), 4u);
}

TEST(ResponsiveTest, WakeUpFromSleepRefreshesAtOnce) {
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    // Both clocks are read once and later checks add made-up steps to them, so hours of sleep are
    // tested without waiting.
    const auto wall = ResumeDetector::WallClock::now();
    const auto monotonic = ResumeDetector::MonotonicClock::now();

    h.dialog->session().CheckForResume(wall, monotonic);
    h.dialog->session().CheckForResume(wall + 15s, monotonic + 15s);  // an ordinary check
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 1u);

    // Since the check before, the wall clock moved 7185 s and the monotonic one 15 s. Unlike a
    // list tick, the wake-up fetches the reports too: 12 from the start and 12 more make 24.
    h.dialog->session().CheckForResume(wall + 2h, monotonic + 30s);  // slept for two hours
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);

    h.dialog->OnBnClickedStop();
    h.dialog->session().CheckForResume(wall + 5h, monotonic + 45s);  // stopped: nothing to refresh
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
}

TEST(ResponsiveTest, NetworkComingBackRefreshesAtOnce) {
    AppFixture h;
    h.dialog->WatchNetwork();
    // Found by its object name so that the test can emit the signal itself, without any change in
    // the real network.
    auto* watch = h.dialog->findChild<NetworkWatch*>(QStringLiteral("networkWatch"));
    ASSERT_NE(watch, nullptr);
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    emit watch->online();  // not monitoring yet: nothing to refresh
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 0u);

    h.typeAccount("demo", "demo123");
    h.dialog->OnBnClickedStart();
    Settle(*h.dialog);
    emit watch->online();
    Settle(*h.dialog);
    EXPECT_EQ(h.requestsFor("/site/task/list.xml"), 2u);
    EXPECT_EQ(h.requestsFor("/report.xml"), 24u);
}

TEST(ResumeDetectorTest, OnlyAWallClockFarAheadOfTheMonotonicOneIsAWakeUp) {
    struct Case {
        const char* what;
        std::chrono::seconds wallStep;
        std::chrono::seconds monotonicStep;
        bool resumed;
    };
    // The steps are counted from the first observation. A lead of 40 - 15 = 25 s passes as drift
    // and one of 615 - 15 = 600 s is a wake-up, so the limit lies between them. Equal steps of 120
    // s give no lead, however late the check comes.
    const std::vector<Case> cases = {
        {"clocks together", 15s, 15s, false},
        {"a little drift", 40s, 15s, false},
        {"slept ten minutes", 615s, 15s, true},
        {"wall clock set back", -3600s, 15s, false},
        {"busy machine, late check", 120s, 120s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new detector for each case keeps the clock readings of one from affecting the next.
        ResumeDetector detector;
        const auto wall = ResumeDetector::WallClock::now();
        const auto monotonic = ResumeDetector::MonotonicClock::now();
        // The first observation has nothing to be compared with, so it reports no wake-up and
        // serves as the starting point for the second.
        EXPECT_FALSE(detector.observe(wall, monotonic));
        EXPECT_EQ(detector.observe(wall + c.wallStep, monotonic + c.monotonicStep), c.resumed);
    }
}

}  // namespace
}  // namespace zarvo::test
