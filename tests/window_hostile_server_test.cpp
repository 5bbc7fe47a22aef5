// A hostile or broken server against the real dialog: bodies without end, a 1 MiB header line,
// broken chunked encoding, a redirect to a local file, a connection closed unanswered, task lists
// with NUL, control characters, 4-byte UTF-8, right-to-left marks and 100 KiB names, and 10 000
// failing tasks. For each: no crash, nothing written outside the working directory, and the state
// text says what happened.
#include "monitor/task_list.h"
#include "tests/support/app_fixture.h"
#include "tests/support/clock_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_items.h"
#include "tests/support/window_parts.h"

#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "window/zarvo_dlg.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every file below `folder` with its content, paths relative to it; `skip` (a direct child) and
// what is inside it are left out.
std::map<std::string, std::string> TreeOf(const fs::path& folder, const std::string& skip) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (relative.begin()->string() == skip) {
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        tree[relative.string()] = it->is_regular_file() ? ReadFile(it->path()) : "<dir>";
    }
    return tree;
}

// A sandbox folder holding the working directory, the configuration folder and a neighbour
// file; the dialog runs in work/ against a demo service on 127.0.0.1.
class SandboxHarness {
public:
    // With `rememberedAccount`, user.ini holds the demo account, so the dialog starts monitoring
    // by itself.
    explicit SandboxHarness(demo::DemoConfig config = demo::DefaultDemoConfig(),
                            bool rememberedAccount = false,
                            std::optional<demo::CannedAnswer> canned = std::nullopt)
        : m_configHome("XDG_CONFIG_HOME", (m_sandbox.path() / "config").string()),
          service(std::move(config)) {
        fs::create_directories(m_sandbox.path() / "config");
        fs::create_directories(m_sandbox.path() / "work");
        WriteFile(m_sandbox.path() / "neighbour.txt", "left alone\n");
        fs::current_path(m_sandbox.path() / "work");
        StartDemoService(service);
        service.setCannedAnswer(std::move(canned));
        m_outside = TreeOf(m_sandbox.path(), "work");
        if (rememberedAccount) {
            RememberAccount();
        }
        dialog = std::make_unique<CZarvoDlg>(AppSettings{.apiBase = service.baseUrl()});
        dialog->OnInitDialog();
        Settle(*dialog);
    }

    ~SandboxHarness() { dialog.reset(); }

    void start() {
        UserNameEdit(*dialog)->setText("demo");
        PasswordEdit(*dialog)->setText("demo123");
        dialog->OnBnClickedStart();
        Settle(*dialog);
    }

    // Nothing outside work/ was written, created or removed.
    void expectNothingWrittenOutside() const {
        EXPECT_EQ(TreeOf(m_sandbox.path(), "work"), m_outside);
    }

    std::map<std::string, std::string> workTree() const {
        return TreeOf(m_sandbox.path() / "work", "");
    }

    std::vector<std::string> taskItems() const { return TaskItemBytes(*TaskTree(*dialog)); }

    std::size_t taskListRequests() const { return service.requestCountFor("/site/task/list.xml"); }

    std::string stateText() const { return test::MaskClockTimes(dialog->session().state().text()); }

private:
    TempWorkDir m_sandbox;
    ScopedEnv m_configHome;
    std::map<std::string, std::string> m_outside;

public:
    BoxRecorder boxes;
    demo::DemoService service;
    std::unique_ptr<CZarvoDlg> dialog;
};

// A transfer that goes wrong after monitoring started well.
struct BrokenTransfer {
    const char* name;
    std::function<void(demo::DemoService&)> apply;
    const char* stateWhat;   // the state text before "（自"
    bool reportsToo = true;  // a reports refresh meets the same answers
};

void PrintTo(const BrokenTransfer& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<BrokenTransfer>& BrokenTransfers() {
    static const std::vector<BrokenTransfer> cases = {
        // Stopped at the size cap: a service error that the state names as such.
        {.name = "body_without_end",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::Endless); },
         .stateWhat = "监控宝服务器返回的文档过大",
         .reportsToo = false},  // twelve reports of 64 MiB each add time, not insight
        {.name = "header_line_of_1_MiB",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::HugeHeader); },
         .stateWhat = "无法连接监控宝服务器"},
        {.name = "invalid_chunked_encoding",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::BadChunked); },
         .stateWhat = "无法连接监控宝服务器"},
        {.name = "redirect_to_a_local_file",
         .apply =
             [](demo::DemoService& s) {
                 s.setCannedAnswer(demo::CannedAnswer{
                     .status = 302, .headers = {{"Location", "file:///etc/passwd"}}});
             },
         .stateWhat = "监控宝服务器返回错误 HTTP 302"},
        {.name = "connection_closed_unanswered",
         .apply = [](demo::DemoService& s) { s.setFault(demo::Fault::Reset); },
         .stateWhat = "无法连接监控宝服务器"},
    };
    return cases;
}

class BrokenTransferTest : public ::testing::TestWithParam<BrokenTransfer> {};

TEST_P(BrokenTransferTest, KeepsTheLastGoodDocumentsAndSaysWhatHappened) {
    SandboxHarness h;
    h.start();
    ASSERT_EQ(h.taskItems().size(), 12u);
    const auto goodFiles = h.workTree();
    ASSERT_TRUE(goodFiles.contains("10001.zv"));
    h.boxes.clear();
    GetParam().apply(h.service);

    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    if (GetParam().reportsToo) {
        h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
        Settle(*h.dialog);
    }
    QCoreApplication::processEvents();

    EXPECT_THAT(h.boxes.texts(), IsEmpty());
    EXPECT_EQ(h.taskItems().size(), 12u);
    EXPECT_EQ(h.stateText(),
              std::string(GetParam().stateWhat) + "（自 HH:MM 起，显示 HH:MM 的数据）");
    // Every document, the task list and the reports, is byte for byte the last good one, and no
    // staged file is left behind.
    EXPECT_TRUE(h.workTree() == goodFiles);
    h.expectNothingWrittenOutside();
}

INSTANTIATE_TEST_SUITE_P(Answers, BrokenTransferTest, ::testing::ValuesIn(BrokenTransfers()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A task list whose names and ids carry what a server may send, good XML or not.
struct HostileList {
    const char* name;
    std::vector<demo::DemoTask> tasks;    // sent byte for byte, markup escaped
    std::string cannedBody;               // when not empty, sent instead as the task list
    const char* state;                    // the state text after the start
    std::vector<std::string> shownNames;  // the tree's items, as bytes
};

void PrintTo(const HostileList& c, std::ostream* out) {
    *out << c.name;
}

const demo::DemoTask kPlainTask{.id = "10001", .name = "公司首页"};
const std::string kLongName = [] {
    std::string name;
    while (name.size() < 100 * 1024) {
        name += "很长的名称";
    }
    return name;
}();
const std::string kLongId(100 * 1024, '7');

const std::vector<HostileList>& HostileLists() {
    using namespace std::string_literals;
    static const std::vector<HostileList> cases = {
        // A raw NUL byte makes the document not well-formed: no task list was read, which the
        // dialog, as for any 2xx answer without a document, takes for a refused account.
        {.name = "raw_nul_in_name_and_id",
         .tasks = {kPlainTask,
                   {.id = "4\0"
                          "2"s,
                    .name = "名\0称"s,
                    .failing = true}},
         .state = "监控宝的用户名和密码不正确（自 HH:MM 起）"},
        // XML 1.0 allows no character reference to NUL either; pugixml decodes it, and the text
        // ends there.
        {.name = "nul_character_reference",
         .cannedBody = "<tasks><task><task_id>42</task_id><task_name>名&#0;称</task_name>"
                       "<last_resp_result>0</last_resp_result></task></tasks>",
         .state = "1 个监控项目异常",
         .shownNames = {"名"}},
        {.name = "control_characters",
         .tasks = {kPlainTask,
                   {.id = "ctl\x07\x01", .name = "控制\x01\x02\x1b[31m字符\x7f", .failing = true}},
         .state = "1 个监控项目异常",
         .shownNames = {"公司首页", "控制\x01\x02\x1b[31m字符\x7f"}},
        {.name = "four_byte_utf8",
         .tasks = {kPlainTask, {.id = "😀1", .name = "𝄞 音乐 😀", .failing = true}},
         .state = "1 个监控项目异常",
         .shownNames = {"公司首页", "𝄞 音乐 😀"}},
        {.name = "right_to_left_marks",
         .tasks = {kPlainTask,
                   {.id = "\u202E42", .name = "\u202Egnp.exe 任务\u200F", .failing = true}},
         .state = "1 个监控项目异常",
         .shownNames = {"公司首页", "\u202Egnp.exe 任务\u200F"}},
        {.name = "names_and_ids_of_100_KiB",
         .tasks = {kPlainTask, {.id = kLongId, .name = kLongName, .failing = true}},
         .state = "1 个监控项目异常",
         .shownNames = {"公司首页", kLongName}},
    };
    return cases;
}

class HostileListTest : public ::testing::TestWithParam<HostileList> {
protected:
    static demo::DemoConfig ConfigOf(const HostileList& c) {
        demo::DemoConfig config = demo::DefaultDemoConfig();
        config.accounts[0].tasks = c.tasks;
        config.rawText = true;
        return config;
    }
};

TEST_P(HostileListTest, ReadsWhatIsThereAndWritesOnlyInTheWorkingDirectory) {
    const HostileList& c = GetParam();
    demo::DemoConfig config = ConfigOf(c);
    std::optional<demo::CannedAnswer> canned;
    if (!c.cannedBody.empty()) {
        canned = demo::CannedAnswer{
            .body = c.cannedBody, .contentType = "application/xml", .taskListOnly = true};
    }
    // The automatic start with the remembered account, then a refresh of both.
    SandboxHarness h(std::move(config), true, canned);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*h.dialog);
    h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(*h.dialog);
    QCoreApplication::processEvents();

    EXPECT_EQ(h.stateText(), c.state);
    EXPECT_EQ(h.taskItems(), c.shownNames);
    std::vector<std::string> alerts;
    for (const task& record : h.dialog->session().taskList()) {
        if (record.name != kPlainTask.name) {
            alerts.push_back(FailureAlertText(record.name));
        }
    }
    // The automatic start and the refresh each alert every failing task once.
    std::vector<std::string> expectedAlerts = alerts;
    expectedAlerts.insert(expectedAlerts.end(), alerts.begin(), alerts.end());
    EXPECT_EQ(h.boxes.texts(), expectedAlerts);
    // Only plain files, directly in the working directory.
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    }
    h.expectNothingWrittenOutside();
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileListTest, ::testing::ValuesIn(HostileLists()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Tasks without an id have no report: nothing is fetched for them (no "/site/task//report.xml"),
// the report that earlier versions shared among them in ".zv" goes, and each shows an empty list
// beside a task with an id whose report shows.
TEST(TasksWithoutAnIdTest, FetchNoReportAndShowAnEmptyList) {
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts[0].tasks = {
        {.id = "", .name = "甲"}, {.id = "7", .name = "乙"}, {.id = "", .name = "丙"}};
    SandboxHarness h(std::move(config));
    WriteFile(".zv", "<report><row><date>shared</date></row></report>");
    h.start();
    h.dialog->session().fireTimer(MonitoringSession::kRefreshReportsTimer);
    Settle(*h.dialog);

    EXPECT_EQ(h.service.requestCountFor("/site/task//report.xml"), 0u);
    EXPECT_EQ(h.service.requestCountFor("/site/task/7/report.xml"), 2u);
    EXPECT_FALSE(fs::exists(".zv"));
    QTreeWidgetItem* root = TaskTree(*h.dialog)->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    for (const int child : {0, 2}) {
        TaskTree(*h.dialog)->setCurrentItem(root->child(1));
        ASSERT_FALSE(ShownReport(*ReportList(*h.dialog)).rows().empty());
        TaskTree(*h.dialog)->setCurrentItem(root->child(child));
        EXPECT_THAT(ShownReport(*ReportList(*h.dialog)).rows(), IsEmpty()) << child;
    }
}

// 10 000 failing tasks: the alerts come one by one in document order, the tree shows the tasks
// before each one while its box is open, and events are processed meanwhile, without a refresh
// starting inside the alerts.
TEST(ManyFailingTasksTest, AlertsComeInOrderAndTheProgramStaysResponsive) {
    constexpr int kTasks = 10'000;
    demo::DemoConfig config = demo::DefaultDemoConfig();
    config.accounts[0].tasks = demo::GeneratedTasks(kTasks, 1);
    SandboxHarness h(config);

    int heartbeats = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++heartbeats; });
    heartbeat.start();

    std::vector<int> treeSizeAtBox;
    int boxesWithoutEvents = 0;
    std::size_t taskListRequestsDuringAlerts = 0;
    std::string stateAfterStart;
    QObject::connect(&h.dialog->session(), &MonitoringSession::startFinished,
                     [&] { stateAfterStart = h.stateText(); });
    h.boxes.whileOpen([&](const ShownBox&) {
        if (h.dialog->session().phase() != SessionPhase::Starting) {
            return;  // the alerts of the held-back refresh after the start
        }
        treeSizeAtBox.push_back(TaskTree(*h.dialog)->topLevelItem(0)->childCount());
        if (treeSizeAtBox.size() == 1) {
            h.dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);  // held back
        }
        // What the open box's own event loop would do.
        const int before = heartbeats;
        QCoreApplication::processEvents();
        boxesWithoutEvents += heartbeats == before ? 1 : 0;
        taskListRequestsDuringAlerts = std::max(taskListRequestsDuringAlerts, h.taskListRequests());
    });

    h.start();
    heartbeat.stop();

    std::vector<std::string> expected;
    std::vector<int> tasksBefore;
    for (int n = 1; n <= kTasks; ++n) {
        expected.push_back(FailureAlertText("任务 " + std::to_string(n)));
        tasksBefore.push_back(n - 1);
    }
    // The tick held back during the alerts ran once they were over: the same alerts again.
    EXPECT_EQ(h.taskListRequests(), 2u);
    std::vector<std::string> startAlerts = h.boxes.texts();
    ASSERT_EQ(startAlerts.size(), 2u * kTasks);
    startAlerts.resize(kTasks);
    EXPECT_THAT(startAlerts, ElementsAreArray(expected));
    EXPECT_THAT(treeSizeAtBox, ElementsAreArray(tasksBefore));
    EXPECT_EQ(boxesWithoutEvents, 0);
    EXPECT_EQ(taskListRequestsDuringAlerts, 1u);
    EXPECT_EQ(stateAfterStart, "10000 个监控项目异常");
    EXPECT_EQ(h.stateText(), "10000 个监控项目异常");
    h.expectNothingWrittenOutside();
}

}  // namespace
}  // namespace zarvo::test
