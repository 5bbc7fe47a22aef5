// zarvo-soak: drives the real main dialog through many refreshes against the demo service
// (zarvo-demo, run as a program of its own) in its flapping mode (ok / 500 / cut short / reset /
// 401 / slow / large list / empty list), and checks what a program running for weeks must keep:
// flat resident memory, a constant number of open descriptors, no refresh inside another, user.ini
// and the last good documents intact.
//
// Usage: zarvo-soak [REFRESHES]   (or ZARVO_SOAK_REFRESHES; default 200)
// Exits 0 when every check passed, 1 when one failed, 2 on a bad command line.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "monitor/task_list.h"
#include "settings/credential_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/clock_text.h"
#include "window/zarvo_dlg.h"

#include <QProcess>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

constexpr int kDefaultRefreshes = 200;
constexpr int kReportsEvery = 10;       // every 10th refresh also refreshes the reports
constexpr int kMemoryBaselineAt = 100;  // refreshes before memory and descriptors are taken
constexpr double kMaxGrowthMiB = 2.0;
constexpr int kDemoReportRows = 30;  // DemoConfig's default rows per report
constexpr int kEventRounds = 3;      // turns of the event loop after each refresh

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1;  // the iterator's own descriptor
}

std::optional<int> RefreshCount(int argc, char** argv) {
    const char* text = argc > 1 ? argv[1] : std::getenv("ZARVO_SOAK_REFRESHES");
    if (text == nullptr || *text == '\0') {
        return kDefaultRefreshes;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 1'000'000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The state text with clock times as HH:MM, so that states can be counted by kind.
std::string StateKind(const CZarvoDlg& dialog) {
    return test::MaskClockTimes(dialog.session().state().text());
}

// The demo service as a program of its own, so that its threads, sockets and memory are not
// counted as the dialog's.
class DemoProgram {
public:
    // Starts zarvo-demo in its flapping mode on a free port; false when it does not listen.
    bool start() {
        process_.setProgram(QStringLiteral(ZARVO_DEMO_PROGRAM));
        process_.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--fault"), QStringLiteral("flapping")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        const QByteArray prefix = "zarvo-demo listening on ";
        while (process_.waitForReadyRead(10'000) || process_.canReadLine()) {
            if (!process_.canReadLine()) {
                continue;
            }
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith(prefix)) {
                baseUrl_ = line.mid(prefix.size()).toStdString();
                return true;
            }
        }
        return false;
    }

    ~DemoProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10'000);
        }
    }

    const std::string& baseUrl() const { return baseUrl_; }

private:
    QProcess process_;
    std::string baseUrl_;
};

// Every check of the run; each failure is one line of the summary.
class Checks {
public:
    void expect(bool good, const std::string& what) {
        if (!good && failures_.size() < kMaxReported) {
            failures_.push_back(what);
        }
        failed_ = failed_ || !good;
    }
    bool passed() const { return !failed_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    static constexpr std::size_t kMaxReported = 20;
    std::vector<std::string> failures_;
    bool failed_ = false;
};

// The 2xx task lists the flapping service sends, by their number of tasks.
std::map<std::size_t, std::string> GoodTaskLists(const demo::DemoAccount& account) {
    return {
        {account.tasks.size(), demo::TaskListDocument(account.tasks, "UTF-8")},
        {demo::kFlappingLargeTaskCount,
         demo::TaskListDocument(demo::GeneratedTasks(demo::kFlappingLargeTaskCount), "UTF-8")},
        {0, demo::TaskListDocument({}, "UTF-8")},
    };
}

class Soak {
public:
    explicit Soak(int refreshes)
        : refreshes_(refreshes),
          config_(demo::DefaultDemoConfig()),
          goodLists_(GoodTaskLists(config_.accounts[0])) {}

    int run() {
        if (!service_.start()) {
            std::fprintf(stderr, "zarvo-soak: the demo service did not start\n");
            return 1;
        }
        prepareWorkDir();
        const auto begin = std::chrono::steady_clock::now();
        startDialog();
        for (int refresh = 1; refresh <= refreshes_; ++refresh) {
            step(refresh);
            if (refresh == std::min(kMemoryBaselineAt, refreshes_)) {
                baselineMiB_ = ResidentMiB();
                baselineFds_ = OpenDescriptors();
            } else if (refresh > kMemoryBaselineAt) {
                const int fds = OpenDescriptors();
                fewestFds_ = std::min(fewestFds_, fds);
                mostFds_ = std::max(mostFds_, fds);
            }
        }
        seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        endMiB_ = ResidentMiB();
        endFds_ = OpenDescriptors();
        checkEnd();
        dialog_.reset();
        printSummary();
        return checks_.passed() ? 0 : 1;
    }

private:
    void prepareWorkDir() {
        // Settings and the autostart entry stay inside the scratch folder too.
        const fs::path config = workDir_.path() / "config";
        fs::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        test::UseApiBase(service_.baseUrl());
        test::RememberAccount(test::kDemoAccount);
        storedAccount_ = test::ReadFile(kCredentialFile);
    }

    // The remembered account starts the monitoring at once, with the first (good) task list.
    void startDialog() {
        boxes_.whileOpen([this](const test::ShownBox&) { onBoxOpen(); });
        dialog_ = std::make_unique<CZarvoDlg>(AppSettings{.apiBase = service_.baseUrl()});
        QObject::connect(&dialog_->session(), &MonitoringSession::taskListChanged,
                         [this] { onTaskList(); });
        QObject::connect(&dialog_->session(), &MonitoringSession::reportsRefreshed,
                         [this] { onReports(); });
        dialog_->OnInitDialog();
        zarvo::test::Settle(*dialog_);
        test::ProcessEvents(kEventRounds);
        checks_.expect(dialog_->session().isMonitoring(),
                       "the remembered account did not start monitoring");
    }

    // One refresh as the timers would bring it: the task list, every tenth time the reports too,
    // then whatever was held back meanwhile.
    void step(int refresh) {
        ticksInsideBoxFired_ = false;
        reportsStep_ = refresh % kReportsEvery == 0;
        dialog_->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
        zarvo::test::Settle(*dialog_);
        if (reportsStep_) {
            dialog_->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
            zarvo::test::Settle(*dialog_);
        }
        test::ProcessEvents(kEventRounds);
        ++states_[StateKind(*dialog_)];
        // Counted, not kept: the recorder would otherwise grow with the run.
        boxCount_ += static_cast<int>(boxes_.boxes().size());
        boxes_.clear();
        checkFiles(refresh);
    }

    // An alert box is open: a refresh is running. Timer ticks that come now must be held back;
    // on the refreshes with the reports, the first box delivers both ticks to see that they are.
    void onBoxOpen() {
        ++openBoxes_;
        if (reportsStep_ && !ticksInsideBoxFired_) {
            ticksInsideBoxFired_ = true;
            dialog_->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
            dialog_->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
        }
        --openBoxes_;
    }

    void onTaskList() {
        ++taskListChanges_;
        if (openBoxes_ > 0 || insideSignal_) {
            ++nestedRefreshes_;
        }
        insideSignal_ = true;
        lastGoodCount_ = dialog_->session().taskList().size();
        reportsSinceList_ = false;
        const auto expected = goodLists_.find(dialog_->session().taskList().size());
        checks_.expect(
            expected != goodLists_.end() && test::ReadFile(kTaskListFile) == expected->second,
            "a task list of " + std::to_string(dialog_->session().taskList().size()) +
                " tasks was read from a list.zv the service never sent as a 2xx body");
        insideSignal_ = false;
    }

    void onReports() {
        ++reportsRefreshes_;
        reportsSinceList_ = true;
        if (openBoxes_ > 0) {
            ++nestedRefreshes_;
        }
    }

    void checkFiles(int refresh) {
        const std::string at = " after refresh " + std::to_string(refresh);
        checks_.expect(test::ReadFile(kCredentialFile) == storedAccount_, "user.ini changed" + at);
        const auto expected = goodLists_.find(lastGoodCount_);
        checks_.expect(
            expected != goodLists_.end() && test::ReadFile(kTaskListFile) == expected->second,
            "list.zv is not the last good task list" + at);
    }

    // No staged file was left behind, and the reports are as the last good list left them.
    void checkEnd() {
        checks_.expect(nestedRefreshes_ == 0,
                       std::to_string(nestedRefreshes_) + " refreshes ran inside another");
        checks_.expect(endMiB_ - baselineMiB_ <= kMaxGrowthMiB, "resident memory grew too much");
        checks_.expect(
            endFds_ == baselineFds_ && fewestFds_ >= baselineFds_ && mostFds_ <= baselineFds_,
            "the number of open descriptors changed");
        checkReports();
        for (const std::string& name : test::FolderEntries(workDir_.path())) {
            const bool known = name == "config" || name == kCredentialFile ||
                               name == kTaskListFile || IsAccountReport(name);
            checks_.expect(known, "unexpected file in the working directory: " + name);
        }
    }

    // The reports are answered as usual throughout (those of the large list's tasks are 404), so
    // each stored report is the service's document, and every one is stored once the reports
    // were refreshed after the account's list. A good list without the account's tasks (the
    // large or the empty one) removes their reports.
    void checkReports() {
        const bool listed = lastGoodCount_ == config_.accounts[0].tasks.size();
        for (const demo::DemoTask& task : config_.accounts[0].tasks) {
            const std::string file = task.id + ".zv";
            if (!listed) {
                checks_.expect(!fs::exists(file),
                               "report " + file + " stayed after its task left the list");
            } else if (reportsSinceList_ || fs::exists(file)) {
                checks_.expect(
                    test::ReadFile(file) == demo::ReportDocument(task, kDemoReportRows, "UTF-8"),
                    "report " + file + " is not the service's report");
            }
        }
    }

    bool IsAccountReport(const std::string& name) const {
        for (const demo::DemoTask& task : config_.accounts[0].tasks) {
            if (name == task.id + ".zv") {
                return true;
            }
        }
        return false;
    }

    void printSummary() const {
        std::printf("zarvo-soak: %d refreshes (every %dth with the reports) in %.1f s\n",
                    refreshes_, kReportsEvery, seconds_);
        std::printf(
            "  resident memory: %.2f MiB after %d refreshes, %.2f MiB at the end "
            "(growth %.2f MiB, limit %.1f MiB)\n",
            baselineMiB_, std::min(kMemoryBaselineAt, refreshes_), endMiB_, endMiB_ - baselineMiB_,
            kMaxGrowthMiB);
        std::printf("  open descriptors: %d after %d refreshes, %d at the end", baselineFds_,
                    std::min(kMemoryBaselineAt, refreshes_), endFds_);
        if (refreshes_ > kMemoryBaselineAt) {
            std::printf(", %d to %d after each refresh in between", fewestFds_, mostFds_);
        }
        std::printf("\n");
        std::printf("  task-list reads %d, reports refreshes %d, alert boxes %d, nested %d\n",
                    taskListChanges_, reportsRefreshes_, boxCount_, nestedRefreshes_);
        std::printf("  state after each refresh:\n");
        for (const auto& [state, count] : states_) {
            std::printf("    %5d  %s\n", count, state.c_str());
        }
        for (const std::string& failure : checks_.failures()) {
            std::printf("  FAILED: %s\n", failure.c_str());
        }
        std::printf("%s\n", checks_.passed() ? "PASS" : "FAIL");
    }

    const int refreshes_;
    demo::DemoConfig config_;
    const std::map<std::size_t, std::string> goodLists_;
    test::TempWorkDir workDir_;
    DemoProgram service_;
    test::BoxRecorder boxes_;
    std::unique_ptr<CZarvoDlg> dialog_;
    Checks checks_;
    std::string storedAccount_;

    bool ticksInsideBoxFired_ = false;
    bool reportsStep_ = false;
    bool insideSignal_ = false;
    int openBoxes_ = 0;
    int boxCount_ = 0;
    int taskListChanges_ = 0;
    int reportsRefreshes_ = 0;
    int nestedRefreshes_ = 0;
    std::size_t lastGoodCount_ = 0;
    bool reportsSinceList_ = false;  // a reports refresh ended after the last good list
    std::map<std::string, int> states_;

    double baselineMiB_ = 0;
    double endMiB_ = 0;
    int baselineFds_ = 0;
    int endFds_ = 0;
    int fewestFds_ = std::numeric_limits<int>::max();
    int mostFds_ = 0;
    double seconds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const auto refreshes = RefreshCount(argc, argv);
    if (!refreshes) {
        std::fprintf(stderr, "usage: zarvo-soak [REFRESHES]  (1 to 1000000, default %d)\n",
                     kDefaultRefreshes);
        return 2;
    }
    const zarvo::test::FixtureApplication application(argc, argv);
    try {
        return Soak(*refreshes).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zarvo-soak: %s\n", error.what());
        return 1;
    }
}
