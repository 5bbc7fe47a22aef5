// How long the event loop goes without a turn while a start runs (a 5 ms probe timer), against
// the demo service answering every request after 500 ms, beside the same work done blocking on
// the user-interface thread; and how soon Stop, or a confirmed exit, ends a start against a
// service that never answers.
#include "bench/bench_support.h"
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "monitor/fetch.h"
#include "monitor/reports.h"
#include "monitor/task_list.h"
#include "session/history_feed.h"
#include "tests/support/private_bus.h"
#include "tests/support/settle.h"
#include "tests/support/window_parts.h"
#include "ui/message_box.h"
#include "window/zarvo_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace zarvo::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTaskCount = 200;
constexpr int kDelayMs = 500;
constexpr double kLongestGapTargetMs = 16;  // one frame
constexpr double kStopTargetMs = 100;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pass";

double g_longestGapMs = 0;
double g_stopMs = 0;
double g_exitMs = 0;
double g_silentNotifierGapMs = 0;

// Records the longest time between two turns of the event loop while it runs.
class GapProbe {
public:
    GapProbe() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap so far, counting the one still open.
    double longestMs() const {
        const auto longest = std::max(m_longest, Clock::now() - m_last);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

// `failingEvery`: every so many tasks fails (0: none), so that a start has alerts to send.
demo::DemoConfig Config(int failingEvery = 0) {
    demo::DemoConfig config;
    config.accounts.push_back(demo::DemoAccount{kUser, kPassword,
                                                failingEvery > 0
                                                    ? demo::GeneratedTasks(kTaskCount, failingEvery)
                                                    : HealthyTasks(kTaskCount)});
    config.delayMs = kDelayMs;
    return config;
}

// The window against the demo service, the account typed in, the event history on as in the
// program.
struct Session : test::AppFixture {
    explicit Session(int failingEvery = 0, AlertStyle style = AlertStyle::Box)
        : AppFixture(Config(failingEvery), AppSettings{.alertStyle = style}) {
        recordHistory();
        typeAccount(kUser, kPassword);
    }
};

// Starts `session` once per iteration and records the event loop's longest gap meanwhile in
// `longestGapMs`.
void MeasureStartGaps(benchmark::State& state, Session& session, double& longestGapMs) {
    for (auto _ : state) {
        GapProbe probe;
        session.dialog->OnBnClickedStart();
        test::Settle(*session.dialog);
        const double gap = probe.longestMs();
        state.SetIterationTime(gap / 1000);
        longestGapMs = gap;
        session.dialog->OnBnClickedStop();
    }
}

// The program's start: its transfers run while the event loop goes on.
void BM_StartLongestGap(benchmark::State& state) {
    Session session;
    MeasureStartGaps(state, session, g_longestGapMs);
}

// The same start with alerts sent as desktop notifications to a service that takes the call and
// never answers, on a bus of the benchmark's own.
void BM_StartLongestGapSilentNotifications(benchmark::State& state) {
    test::TempWorkDir busFolder;
    test::PrivateSessionBus bus(busFolder.path() / "bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const test::NotificationRecorder silent(bus.address(), busFolder.path() / "received.jsonl",
                                            test::NotificationServiceKind::Silent);
    Session session(10, AlertStyle::Notification);
    MeasureStartGaps(state, session, g_silentNotifierGapMs);
}
BENCHMARK(BM_StartLongestGapSilentNotifications)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The baseline: the same steps with every transfer blocking the user-interface thread.
void BM_BlockingStartLongestGap(benchmark::State& state) {
    Session session;
    CZarvoDlg& dialog = *session.dialog;
    dialog.session().setAccount(kUser, kPassword);
    for (auto _ : state) {
        GapProbe probe;
        DownloadFile(TaskListUrl(session.service.baseUrl()), kTaskListFile, kUser, kPassword);
        dialog.EmptyTaskTree();
        dialog.InitTaskTree();
        dialog.session().ParseTaskList();
        DownloadFiles(PlanReportDownloads(dialog.session().taskList(), session.service.baseUrl()),
                      kUser, kPassword);
        QCoreApplication::processEvents();
        state.SetIterationTime(probe.longestMs() / 1000);
    }
}

// From the click on Stop to the end of a start whose service never answers.
void BM_StopDuringStart(benchmark::State& state) {
    Session session;
    session.service.setFault(demo::Fault::Silent);
    for (auto _ : state) {
        Clock::time_point clicked;
        QTimer::singleShot(200, [&] {
            clicked = Clock::now();
            test::StopButton(*session.dialog)->click();
        });
        session.dialog->OnBnClickedStart();
        test::Settle(*session.dialog);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        state.SetIterationTime(ms / 1000);
        g_stopMs = std::max(g_stopMs, ms);
    }
}

// From the confirmed exit to the end of the application's event loop, during a start whose
// service never answers; the window is destroyed with its session, as at the program's end.
void BM_ExitDuringStart(benchmark::State& state) {
    for (auto _ : state) {
        auto session = std::make_unique<Session>();
        session->service.setFault(demo::Fault::Silent);
        Clock::time_point confirmed;
        QTimer::singleShot(200, [&] {
            session->boxes.setAnswer(QMessageBox::Yes);
            confirmed = Clock::now();
            session->dialog->ConfirmExit();
        });
        QTimer::singleShot(0, [&] { session->dialog->OnBnClickedStart(); });
        const int code = QCoreApplication::exec();
        session->dialog.reset();
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - confirmed).count();
        if (code != 0) {
            state.SkipWithError("the exit did not end the event loop with code 0");
        }
        state.SetIterationTime(ms / 1000);
        g_exitMs = std::max(g_exitMs, ms);
    }
}

BENCHMARK(BM_StartLongestGap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockingStartLongestGap)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopDuringStart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitDuringStart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo::bench

int main(int argc, char** argv) {
    using zarvo::bench::Goal;
    const int code = zarvo::bench::RunBenchmarks(
        argc, argv,
        {{"longest event-loop gap during a start (200 tasks, 500 ms answers)", "BM_StartLongestGap",
          "BM_BlockingStartLongestGap", Goal::AtLeastTimesFaster, 0}});
    const auto verdict = [](double value, double target) {
        return value <= target ? "met" : "NOT MET";
    };
    if (zarvo::bench::g_longestGapMs > 0) {
        std::printf(
            "SUMMARY longest event-loop gap during a start: %.1f ms (target <= %.0f ms): %s\n",
            zarvo::bench::g_longestGapMs, zarvo::bench::kLongestGapTargetMs,
            verdict(zarvo::bench::g_longestGapMs, zarvo::bench::kLongestGapTargetMs));
    }
    if (zarvo::bench::g_stopMs > 0) {
        std::printf("SUMMARY Stop during a start, slowest of 5: %.1f ms (target <= %.0f ms): %s\n",
                    zarvo::bench::g_stopMs, zarvo::bench::kStopTargetMs,
                    verdict(zarvo::bench::g_stopMs, zarvo::bench::kStopTargetMs));
    }
    if (zarvo::bench::g_silentNotifierGapMs > 0) {
        std::printf(
            "SUMMARY longest event-loop gap during a start, notification service never answers: "
            "%.1f ms (target <= %.0f ms): %s\n",
            zarvo::bench::g_silentNotifierGapMs, zarvo::bench::kLongestGapTargetMs,
            verdict(zarvo::bench::g_silentNotifierGapMs, zarvo::bench::kLongestGapTargetMs));
    }
    if (zarvo::bench::g_exitMs > 0) {
        std::printf(
            "SUMMARY confirmed exit during a start, slowest of 5: %.1f ms (target <= %.0f ms): "
            "%s\n",
            zarvo::bench::g_exitMs, zarvo::bench::kStopTargetMs,
            verdict(zarvo::bench::g_exitMs, zarvo::bench::kStopTargetMs));
    }
    return code;
}
