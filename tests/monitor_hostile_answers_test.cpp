// DownloadFile against the demo service's hostile answers and its flapping cycle: what each
// answer comes to, and that only a complete 2xx body ever replaces the file.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "monitor/fetch.h"
#include "tests/support/temp_workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using demo::Fault;
using test::ReadFile;
using test::WriteFile;

// A relative name, so the download lands in the current directory, which is also the one
// FolderEntries(".") lists.
constexpr char kFile[] = "list.zv";
// Put in the file before the request. Finding exactly this text afterwards shows that the failed
// download neither emptied nor replaced the file.
constexpr char kStale[] = "stale document";

std::string DefaultList() {
    return demo::TaskListDocument(demo::DefaultDemoConfig().accounts[0].tasks, "UTF-8");
}

struct HostileAnswer {
    const char* name;
    Fault fault;
    FetchOutcome outcome;
    long status;  // the status libcurl saw
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostileAnswer. Without it a failing case would print the raw bytes of the struct.
void PrintTo(const HostileAnswer& c, std::ostream* out) {
    *out << c.name;
}

class HostileAnswerTest : public ::testing::TestWithParam<HostileAnswer> {
protected:
    // Declared before the service, so it is built first and destroyed last: the directory object
    // outlives the service.
    test::TempWorkDir workDir;
    demo::DemoService service{demo::DefaultDemoConfig()};
};

TEST_P(HostileAnswerTest, EndsAsExpectedAndLeavesThePreviousFile) {
    ASSERT_TRUE(service.start());
    WriteFile(kFile, kStale);
    service.setFault(GetParam().fault);

    const FetchResult result =
        DownloadFile(TaskListUrl(service.baseUrl()), kFile, "demo", "demo123");

    EXPECT_EQ(result.outcome, GetParam().outcome) << "curl code " << result.curlCode;
    EXPECT_EQ(result.httpStatus, GetParam().status);
    EXPECT_EQ(ReadFile(kFile), kStale);
    // Exactly one entry is allowed, so a partial download left beside the list fails here even
    // when the list itself is intact.
    EXPECT_THAT(test::FolderEntries("."), ::testing::ElementsAre(kFile));
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores. Three faults end with status 200 although the download fails, so the outcome cannot
// be read from the status alone; the connection closed without an answer leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Faults, HostileAnswerTest,
    ::testing::Values(
        HostileAnswer{"body_without_end", Fault::Endless, FetchOutcome::ServiceError, 200},
        HostileAnswer{"header_line_of_1_MiB", Fault::HugeHeader, FetchOutcome::Unreachable, 200},
        HostileAnswer{"invalid_chunked_encoding", Fault::BadChunked, FetchOutcome::Unreachable,
                      200},
        HostileAnswer{"connection_closed_unanswered", Fault::Reset, FetchOutcome::Unreachable, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A trickled document is the whole document, however slowly it comes.
TEST(TrickleTest, DeliversTheWholeDocumentByteByByte) {
    test::TempWorkDir workDir;
    demo::DemoConfig config = demo::DefaultDemoConfig();
    // One task keeps the document short, as the service pauses while sending it. The cut is made
    // before the service gets the configuration, and the expected document below is built from the
    // same tasks.
    config.accounts[0].tasks.resize(1);
    demo::DemoService service(config);
    ASSERT_TRUE(service.start());
    service.setTrickleIntervalMs(1);
    service.setFault(Fault::Trickle);

    const FetchResult result =
        DownloadFile(TaskListUrl(service.baseUrl()), kFile, "demo", "demo123");

    EXPECT_TRUE(result.ok()) << "curl code " << result.curlCode;
    EXPECT_EQ(ReadFile(kFile), demo::TaskListDocument(config.accounts[0].tasks, "UTF-8"));
}

// Two rounds of the cycle: each phase gives its outcome, and the file always holds the body of
// the last good one.
TEST(FlappingTest, TaskListRequestsCycleThroughEveryPhase) {
    test::TempWorkDir workDir;
    demo::DemoService service(demo::DefaultDemoConfig());
    ASSERT_TRUE(service.start());
    service.setFault(Fault::Flapping);
    const std::string list = DefaultList();
    const std::string large =
        demo::TaskListDocument(demo::GeneratedTasks(demo::kFlappingLargeTaskCount), "UTF-8");
    // A list without tasks is still a complete 2xx body, so it has to replace the large one.
    const std::string empty = demo::TaskListDocument({}, "UTF-8");
    struct Phase {
        FetchOutcome outcome;
        long status;
        // A reference to one of the strings above, which must therefore be declared before the
        // phases and outlive them.
        const std::string& fileAfter;
    };
    // The order must match the service's own cycle. The four failing phases keep the list stored
    // by the first one; only the last two change the file's content, to the large and then the
    // empty list.
    const std::vector<Phase> phases = {
        {FetchOutcome::Ok, 200, list},          {FetchOutcome::ServiceError, 500, list},
        {FetchOutcome::Unreachable, 200, list},                                 // cut short
        {FetchOutcome::Unreachable, 0, list},                                   // closed unanswered
        {FetchOutcome::Rejected, 401, list},    {FetchOutcome::Ok, 200, list},  // slow
        {FetchOutcome::Ok, 200, large},         {FetchOutcome::Ok, 200, empty},
    };

    // The second round shows that the cycle wraps: its first phase has to turn the empty list back
    // into the default one. Index and service advance together, one request per phase, so an extra
    // task list request in here would shift the phases after it.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < phases.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " phase " + std::to_string(i));
            const FetchResult result =
                DownloadFile(TaskListUrl(service.baseUrl()), kFile, "demo", "demo123");
            EXPECT_EQ(result.outcome, phases[i].outcome);
            EXPECT_EQ(result.httpStatus, phases[i].status);
            // Compared inside EXPECT_TRUE, so a mismatch does not print both documents, one of
            // which is large.
            EXPECT_TRUE(ReadFile(kFile) == phases[i].fileAfter);
        }
    }
    // Reports are answered as usual meanwhile.
    const FetchResult report = DownloadFile(service.baseUrl() + "/site/task/10001/report.xml",
                                            "10001.zv", "demo", "demo123");
    EXPECT_TRUE(report.ok());
}

}  // namespace
}  // namespace zarvo
