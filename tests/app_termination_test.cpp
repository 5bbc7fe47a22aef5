// SIGTERM (a logout) and SIGINT (Ctrl+C) end the real program as a confirmed exit does: the
// history holds the whole refresh and the 停止监控 row, no staging file is left, and the exit code
// is 0; also while an alert box is open and while a download is still coming in.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "history/history_store.h"
#include "session/history_feed.h"
#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "storage/staged_file.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/zarvo_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using history::EventKind;
using test::WaitUntil;
using test::ZarvoProcess;

constexpr auto kStartLimit = 30s;
constexpr auto kEndLimit = 10s;  // far beyond the second it takes: a loaded machine is no fault
constexpr int kTasks = 2000;

// The program's environment: its settings, history and state all under `work`.
QProcessEnvironment EnvironmentIn(const std::filesystem::path& work) {
    QProcessEnvironment environment = test::ZarvoEnvironment(work / "config");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(work / "data"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(work / "state"));
    return environment;
}

struct SignalCase {
    const char* name;
    int signal;
    bool failing;  // every task fails: the first alert box is open when the signal comes
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminationTest : public testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(SaveAppSettings(work.path() / "config" / "zarvo" / "zarvo.conf",
                                    AppSettings{.apiBase = service.baseUrl()}));
        ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));
    }

    static demo::DemoConfig Account(bool failing) {
        demo::DemoConfig config;
        config.accounts.push_back({.user = "demo",
                                   .password = "demo123",
                                   .tasks = demo::GeneratedTasks(kTasks, failing ? 1 : 0)});
        config.reportRows = 1;
        return config;
    }

    std::unique_ptr<ZarvoProcess> start() {
        return std::make_unique<ZarvoProcess>(work.path(), QStringList{},
                                              EnvironmentIn(work.path()));
    }

    // Sends `signal` and waits for the end; the program ended by itself with code 0.
    void endWith(ZarvoProcess& zarvo, int signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(zarvo.pid()), signal), 0);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(zarvo.waitForEnd(kEndLimit));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent);
        std::printf("ended %lld ms after the signal\n", static_cast<long long>(took.count()));
        EXPECT_TRUE(zarvo.exitedNormally()) << zarvo.standardError();
        EXPECT_EQ(zarvo.exitCode(), 0) << zarvo.standardError();
    }

    // The kinds of the history's rows, oldest first.
    std::vector<EventKind> historyKinds() const {
        const auto file = work.path() / "data" / "zarvo" / "history.sqlite";
        history::Store::Opened opened =
            history::Store::OpenReadOnly(file, {.taskKey = HistoryTaskKeys()});
        std::vector<EventKind> kinds;
        if (!opened.store) {
            return kinds;
        }
        std::vector<history::Event> events;
        EXPECT_TRUE(opened.store->page({}, std::nullopt, 10 * kTasks, events).ok());
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            kinds.push_back(it->kind);
        }
        return kinds;
    }

    std::vector<std::string> stagingFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path())) {
            if (IsStagingFileName(entry.path().filename().string())) {
                files.push_back(entry.path().string());
            }
        }
        return files;
    }

    test::TempWorkDir work;
    demo::DemoService service{Account(GetParam().failing)};
};

// The signal comes as soon as the reports are asked for: the refresh (a row for each of the
// 2 000 tasks) was just handed to the history, whose writer may not have written it yet. Where
// every task fails, the signal comes while the first alert box is open, once the start's
// 开始监控 is in the history: as after a confirmed exit from there, the 停止监控 row follows it.
TEST_P(TerminationTest, EndsAfterARefreshAsTheConfirmedExitDoes) {
    const SignalCase& c = GetParam();
    const auto zarvo = start();
    const auto refreshed = [&] {
        return c.failing ? !historyKinds().empty() : service.requestCountFor("/report.xml") > 0;
    };
    ASSERT_TRUE(WaitUntil(refreshed, kStartLimit)) << zarvo->standardError();
    endWith(*zarvo, c.signal);

    const std::vector<EventKind> kinds = historyKinds();
    // With the box open, the start had not read its whole list: none of it is recorded.
    ASSERT_EQ(kinds.size(), c.failing ? 2u : 2u + kTasks);
    EXPECT_EQ(kinds.front(), EventKind::Started);
    EXPECT_EQ(kinds.back(), EventKind::Stopped);
    EXPECT_EQ(stagingFiles(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest,
                         testing::Values(SignalCase{"Sigterm", SIGTERM, false},
                                         SignalCase{"Sigint", SIGINT, false},
                                         SignalCase{"SigtermWithAnAlertBoxOpen", SIGTERM, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A task list that trickles in: its staging file is there when the signal comes, and gone after.
TEST(TerminationWhileDownloadingTest, LeavesNoStagingFile) {
    test::TempWorkDir work;
    demo::DemoConfig config;
    config.accounts.push_back({.user = "demo", .password = "demo123", .tasks = {{"1", "首页"}}});
    config.fault = demo::Fault::Trickle;
    config.trickleIntervalMs = 200;
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(SaveAppSettings(work.path() / "config" / "zarvo" / "zarvo.conf",
                                AppSettings{.apiBase = service.baseUrl()}));
    ASSERT_TRUE(SaveAccount(work.path() / kCredentialFile, "demo", "demo123"));
    ZarvoProcess zarvo(work.path(), {}, EnvironmentIn(work.path()));
    const auto staged = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
            if (IsStagingFileName(entry.path().filename().string())) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(WaitUntil(staged, kStartLimit)) << zarvo.standardError();
    ASSERT_EQ(::kill(static_cast<pid_t>(zarvo.pid()), SIGTERM), 0);
    ASSERT_TRUE(zarvo.waitForEnd(kEndLimit));
    EXPECT_TRUE(zarvo.exitedNormally());
    EXPECT_EQ(zarvo.exitCode(), 0) << zarvo.standardError();
    EXPECT_FALSE(staged());
    EXPECT_FALSE(std::filesystem::exists(work.path() / "list.zv"));
}

}  // namespace
}  // namespace zarvo
