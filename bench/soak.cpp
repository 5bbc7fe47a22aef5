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
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // Every thread Qt starts for a pool has an eventfd of its own for as long as it runs, and
        // the pools start threads as the work's overlap asks: those are threads, not leaks.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string() != "anon_inode:[eventfd]") {
            ++count;
        }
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
        m_process.setProgram(QStringLiteral(ZARVO_DEMO_PROGRAM));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--fault"), QStringLiteral("flapping")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const QByteArray prefix = "zarvo-demo listening on ";
        while (m_process.waitForReadyRead(10'000) || m_process.canReadLine()) {
            if (!m_process.canReadLine()) {
                continue;
            }
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith(prefix)) {
                m_baseUrl = line.mid(prefix.size()).toStdString();
                return true;
            }
        }
        return false;
    }

    ~DemoProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10'000);
        }
    }

    const std::string& baseUrl() const { return m_baseUrl; }

private:
    QProcess m_process;
    std::string m_baseUrl;
};

// Every check of the run; each failure is one line of the summary.
class Checks {
public:
    void expect(bool good, const std::string& what) {
        if (!good && m_failures.size() < kMaxReported) {
            m_failures.push_back(what);
        }
        m_failed = m_failed || !good;
    }
    bool passed() const { return !m_failed; }
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    static constexpr std::size_t kMaxReported = 20;
    std::vector<std::string> m_failures;
    bool m_failed = false;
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
        : m_refreshes(refreshes),
          m_config(demo::DefaultDemoConfig()),
          m_goodLists(GoodTaskLists(m_config.accounts[0])) {}

    int run() {
        if (!m_service.start()) {
            std::fprintf(stderr, "zarvo-soak: the demo service did not start\n");
            return 1;
        }
        prepareWorkDir();
        const auto begin = std::chrono::steady_clock::now();
        startDialog();
        for (int refresh = 1; refresh <= m_refreshes; ++refresh) {
            step(refresh);
            if (refresh == std::min(kMemoryBaselineAt, m_refreshes)) {
                m_baselineMiB = ResidentMiB();
                m_baselineFds = OpenDescriptors();
            } else if (refresh > kMemoryBaselineAt) {
                const int fds = OpenDescriptors();
                m_fewestFds = std::min(m_fewestFds, fds);
                m_mostFds = std::max(m_mostFds, fds);
            }
        }
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        m_endMiB = ResidentMiB();
        m_endFds = OpenDescriptors();
        checkEnd();
        m_dialog.reset();
        printSummary();
        return m_checks.passed() ? 0 : 1;
    }

private:
    void prepareWorkDir() {
        // Settings and the autostart entry stay inside the scratch folder too.
        const fs::path config = m_workDir.path() / "config";
        fs::create_directories(config);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        test::UseApiBase(m_service.baseUrl());
        test::RememberAccount(test::kDemoAccount);
        m_storedAccount = test::ReadFile(kCredentialFile);
    }

    // The remembered account starts the monitoring at once, with the first (good) task list.
    void startDialog() {
        m_boxes.whileOpen([this](const test::ShownBox&) { onBoxOpen(); });
        m_dialog = std::make_unique<CZarvoDlg>(AppSettings{.apiBase = m_service.baseUrl()});
        QObject::connect(&m_dialog->session(), &MonitoringSession::taskListChanged,
                         [this] { onTaskList(); });
        QObject::connect(&m_dialog->session(), &MonitoringSession::reportsRefreshed,
                         [this] { onReports(); });
        m_dialog->OnInitDialog();
        zarvo::test::Settle(*m_dialog);
        test::ProcessEvents(kEventRounds);
        m_checks.expect(m_dialog->session().isMonitoring(),
                        "the remembered account did not start monitoring");
    }

    // One refresh as the timers would bring it: the task list, every tenth time the reports too,
    // then whatever was held back meanwhile.
    void step(int refresh) {
        m_ticksInsideBoxFired = false;
        m_reportsStep = refresh % kReportsEvery == 0;
        m_dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
        zarvo::test::Settle(*m_dialog);
        if (m_reportsStep) {
            m_dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
            zarvo::test::Settle(*m_dialog);
        }
        test::ProcessEvents(kEventRounds);
        ++m_states[StateKind(*m_dialog)];
        // Counted, not kept: the recorder would otherwise grow with the run.
        m_boxCount += static_cast<int>(m_boxes.boxes().size());
        m_boxes.clear();
        checkFiles(refresh);
    }

    // An alert box is open: a refresh is running. Timer ticks that come now must be held back;
    // on the refreshes with the reports, the first box delivers both ticks to see that they are.
    void onBoxOpen() {
        ++m_openBoxes;
        if (m_reportsStep && !m_ticksInsideBoxFired) {
            m_ticksInsideBoxFired = true;
            m_dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
            m_dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
        }
        --m_openBoxes;
    }

    void onTaskList() {
        ++m_taskListChanges;
        if (m_openBoxes > 0 || m_insideSignal) {
            ++m_nestedRefreshes;
        }
        m_insideSignal = true;
        m_lastGoodCount = m_dialog->session().taskList().size();
        m_reportsSinceList = false;
        const auto expected = m_goodLists.find(m_dialog->session().taskList().size());
        m_checks.expect(
            expected != m_goodLists.end() && test::ReadFile(kTaskListFile) == expected->second,
            "a task list of " + std::to_string(m_dialog->session().taskList().size()) +
                " tasks was read from a list.zv the service never sent as a 2xx body");
        m_insideSignal = false;
    }

    void onReports() {
        ++m_reportsRefreshes;
        m_reportsSinceList = true;
        if (m_openBoxes > 0) {
            ++m_nestedRefreshes;
        }
    }

    void checkFiles(int refresh) {
        const std::string at = " after refresh " + std::to_string(refresh);
        m_checks.expect(test::ReadFile(kCredentialFile) == m_storedAccount,
                        "user.ini changed" + at);
        const auto expected = m_goodLists.find(m_lastGoodCount);
        m_checks.expect(
            expected != m_goodLists.end() && test::ReadFile(kTaskListFile) == expected->second,
            "list.zv is not the last good task list" + at);
    }

    // No staged file was left behind, and the reports are as the last good list left them.
    void checkEnd() {
        m_checks.expect(m_nestedRefreshes == 0,
                        std::to_string(m_nestedRefreshes) + " refreshes ran inside another");
        m_checks.expect(m_endMiB - m_baselineMiB <= kMaxGrowthMiB, "resident memory grew too much");
        m_checks.expect(
            m_endFds == m_baselineFds && m_fewestFds >= m_baselineFds && m_mostFds <= m_baselineFds,
            "the number of open descriptors changed");
        checkReports();
        for (const std::string& name : test::FolderEntries(m_workDir.path())) {
            const bool known = name == "config" || name == kCredentialFile ||
                               name == kTaskListFile || IsAccountReport(name);
            m_checks.expect(known, "unexpected file in the working directory: " + name);
        }
    }

    // The reports are answered as usual throughout (those of the large list's tasks are 404), so
    // each stored report is the service's document, and every one is stored once the reports
    // were refreshed after the account's list. A good list without the account's tasks (the
    // large or the empty one) removes their reports.
    void checkReports() {
        const bool listed = m_lastGoodCount == m_config.accounts[0].tasks.size();
        for (const demo::DemoTask& task : m_config.accounts[0].tasks) {
            const std::string file = task.id + ".zv";
            if (!listed) {
                m_checks.expect(!fs::exists(file),
                                "report " + file + " stayed after its task left the list");
            } else if (m_reportsSinceList || fs::exists(file)) {
                m_checks.expect(
                    test::ReadFile(file) == demo::ReportDocument(task, kDemoReportRows, "UTF-8"),
                    "report " + file + " is not the service's report");
            }
        }
    }

    bool IsAccountReport(const std::string& name) const {
        for (const demo::DemoTask& task : m_config.accounts[0].tasks) {
            if (name == task.id + ".zv") {
                return true;
            }
        }
        return false;
    }

    void printSummary() const {
        std::printf("zarvo-soak: %d refreshes (every %dth with the reports) in %.1f s\n",
                    m_refreshes, kReportsEvery, m_seconds);
        std::printf(
            "  resident memory: %.2f MiB after %d refreshes, %.2f MiB at the end "
            "(growth %.2f MiB, limit %.1f MiB)\n",
            m_baselineMiB, std::min(kMemoryBaselineAt, m_refreshes), m_endMiB,
            m_endMiB - m_baselineMiB, kMaxGrowthMiB);
        std::printf("  open descriptors: %d after %d refreshes, %d at the end", m_baselineFds,
                    std::min(kMemoryBaselineAt, m_refreshes), m_endFds);
        if (m_refreshes > kMemoryBaselineAt) {
            std::printf(", %d to %d after each refresh in between", m_fewestFds, m_mostFds);
        }
        std::printf("\n");
        std::printf("  task-list reads %d, reports refreshes %d, alert boxes %d, nested %d\n",
                    m_taskListChanges, m_reportsRefreshes, m_boxCount, m_nestedRefreshes);
        std::printf("  state after each refresh:\n");
        for (const auto& [state, count] : m_states) {
            std::printf("    %5d  %s\n", count, state.c_str());
        }
        for (const std::string& failure : m_checks.failures()) {
            std::printf("  FAILED: %s\n", failure.c_str());
        }
        std::printf("%s\n", m_checks.passed() ? "PASS" : "FAIL");
    }

    const int m_refreshes;
    demo::DemoConfig m_config;
    const std::map<std::size_t, std::string> m_goodLists;
    test::TempWorkDir m_workDir;
    DemoProgram m_service;
    test::BoxRecorder m_boxes;
    std::unique_ptr<CZarvoDlg> m_dialog;
    Checks m_checks;
    std::string m_storedAccount;

    bool m_ticksInsideBoxFired = false;
    bool m_reportsStep = false;
    bool m_insideSignal = false;
    int m_openBoxes = 0;
    int m_boxCount = 0;
    int m_taskListChanges = 0;
    int m_reportsRefreshes = 0;
    int m_nestedRefreshes = 0;
    std::size_t m_lastGoodCount = 0;
    bool m_reportsSinceList = false;  // a reports refresh ended after the last good list
    std::map<std::string, int> m_states;

    double m_baselineMiB = 0;
    double m_endMiB = 0;
    int m_baselineFds = 0;
    int m_endFds = 0;
    int m_fewestFds = std::numeric_limits<int>::max();
    int m_mostFds = 0;
    double m_seconds = 0;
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
