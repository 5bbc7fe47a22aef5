// Downloads of service documents into local files, against the demo service on 127.0.0.1.
#include "demo/demo_documents.h"
#include "demo/demo_service.h"
#include "demo/text_encoding.h"
#include "monitor/fetch.h"
#include "monitor/monitoring_state.h"
#include "settings/app_settings.h"
#include "storage/staged_file.h"
#include "tests/support/file_modes.h"
#include "tests/support/permission_checks.h"
#include "tests/support/temp_workdir.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using demo::DemoConfig;
using demo::DemoService;
using demo::Fault;
using test::ReadFile;
using test::TempWorkDir;
using test::WriteFile;

constexpr char kUser[] = "demo";
constexpr char kPassword[] = "demo123";
// The encoding passed to the demo's document builders for expected bodies; it has to match what
// the service sends when no encoding fault is set, as bodies are compared byte for byte.
constexpr char kUtf8[] = "UTF-8";

// A port on 127.0.0.1 that nothing listens on: bound to let the system pick it, then released.
int ClosedPort() {
    // The socket is bound but never put into listening, and closed before the port number is
    // handed out, so a connection to that port is refused at once instead of running into a
    // time-out.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a socket";
        // ASSERT macros need a function returning void, so the failure is recorded and some port
        // is returned to let the caller run on; the test has failed already.
        return 9;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port; getsockname then writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // getsockname runs only after a successful bind. The result is kept in a flag so that the
    // descriptor is closed on both paths before the check below.
    const bool found = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!found) {
        ADD_FAILURE() << "cannot pick a free port";
        return 9;
    }
    return ntohs(address.sin_port);
}

// Each call picks a port anew, so two calls may give different URLs; a test that compares two
// fetches of the same dead address has to keep the string.
std::string UnreachableUrl() {
    return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/site/task/list.xml";
}

// A failed start is recorded with EXPECT, as this function returns a value, and the service is
// handed back all the same. Data such as task lists goes in through the config; faults, delays and
// canned answers can be changed later on the running service.
std::unique_ptr<DemoService> StartService(DemoConfig config = demo::DefaultDemoConfig()) {
    auto service = std::make_unique<DemoService>(std::move(config));
    EXPECT_TRUE(service->start());
    return service;
}

std::string ListUrl(const DemoService& service) {
    return service.baseUrl() + "/site/task/list.xml";
}

std::string ReportUrlOf(const DemoService& service, const std::string& id) {
    return service.baseUrl() + "/site/task/" + id + "/report.xml";
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order matters to callers: index 0 is task 10001 and index 1 is task 10002.
const std::vector<demo::DemoTask>& DefaultTasks() {
    static const std::vector<demo::DemoTask> tasks = demo::DefaultDemoConfig().accounts[0].tasks;
    return tasks;
}

// Made in memory without asking a service, so comparing a stored file with it covers the whole way
// from the demo's answer to the disk.
std::string DefaultListDocument() {
    return demo::TaskListDocument(DefaultTasks(), kUtf8);
}

// Takes a position in DefaultTasks(), not a task id. It uses the default number of rows, so it
// matches only a service whose config leaves reportRows alone.
std::string DefaultReportDocument(std::size_t taskIndex) {
    return demo::ReportDocument(DefaultTasks()[taskIndex], DemoConfig{}.reportRows, kUtf8);
}

// Written into an output file before a fetch, so a body that does not replace it shows.
std::string StaleContent() {
    // Long and of one letter, so that remains of it are easy to see: after an empty body is
    // stored, for example, the file has to shrink from 200,000 bytes to 0.
    return std::string(200'000, 'S');
}

// Names of files in the working directory other than `keep`: a staged body left behind shows.
std::vector<std::string> OtherFiles(const std::vector<std::string>& keep) {
    // Looks in the current directory, so it is of use only while a TempWorkDir is alive. The order
    // of the names is whatever the directory iteration gives.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) {
            others.push_back(name);
        }
    }
    return others;
}

// A complete 2xx answer replaces the file with exactly the body the service sent.
TEST(DownloadFileTest, StoresEveryGoodBodyByteForByte) {
    // Comes first so that it is destroyed last, after the service. The relative file names used
    // from here on all land in this folder.
    TempWorkDir workDir;
    const auto service = StartService();
    const auto& tasks = DefaultTasks();
    // The document is built with GB18030 as its encoding name and then converted, so both the
    // declaration and the bytes agree with what the service sends under that fault.
    const auto gbList = demo::ConvertUtf8ToGb18030(demo::TaskListDocument(tasks, "GB18030"));
    // The optional is dereferenced in the table below, so the test has to stop here when the
    // conversion fails.
    ASSERT_TRUE(gbList.has_value());

    struct Case {
        const char* what;
        Fault fault;
        std::string url;
        std::string body;
    };
    // The URLs hold the port of the running service, so this table can only be built after the
    // start.
    const std::vector<Case> cases = {
        {"task list", Fault::None, ListUrl(*service), demo::TaskListDocument(tasks, kUtf8)},
        {"report", Fault::None, ReportUrlOf(*service, "10002"), DefaultReportDocument(1)},
        {"GB18030 bytes", Fault::Gb18030, ListUrl(*service), *gbList},
        {"empty body", Fault::EmptyBody, ListUrl(*service), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fault stays set on the service until the next call, so every case sets its own, also
        // when it is None.
        service->setFault(c.fault);
        WriteFile("out.zv", StaleContent());
        const FetchResult result = DownloadFile(c.url, "out.zv", kUser, kPassword);
        EXPECT_EQ(result.curlCode, 0);
        EXPECT_EQ(result.httpStatus, 200);
        EXPECT_EQ(result.outcome, FetchOutcome::Ok);
        // file_size throws for a missing file, hence the ASSERT before it.
        ASSERT_TRUE(fs::exists("out.zv"));
        EXPECT_EQ(fs::file_size("out.zv"), c.body.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole documents; the size
        // check above gives the first hint.
        EXPECT_TRUE(ReadFile("out.zv") == c.body);
        EXPECT_THAT(OtherFiles({"out.zv"}), testing::IsEmpty());
    }
}

// Every other answer leaves the previous file byte for byte, says what it was, and is reported
// on standard error without the password.
TEST(DownloadFileTest, EveryOtherAnswerKeepsThePreviousFile) {
    TempWorkDir workDir;
    DemoConfig config = demo::DefaultDemoConfig();
    // Adds a task whose report the demo answers with 500, for the case "report server error"
    // below.
    config.accounts[0].tasks.push_back({"20001", "坏报表", false, true});
    const auto service = StartService(config);
    const std::string htmlPage =
        "<!DOCTYPE html><html><head><title>401</title></head><body>denied</body></html>";
    const std::string xmlError = "<error><code>500</code></error>";

    // One answer and all that must follow from it. A fault changes how the demo behaves, a canned
    // answer replaces its reply, and errorLine is the complete text expected on standard error,
    // not a part of it.
    struct Case {
        const char* what;
        Fault fault;
        std::optional<demo::CannedAnswer> canned;
        std::string url;
        std::string password;
        FetchOutcome outcome;
        long status;
        int curlCode;
        std::string errorLine;
    };
    const std::string listPath = "/site/task/list.xml";
    // Where HTTP itself worked, curlCode is 0 and the status decides: 401 and 403 are Rejected
    // whatever the body holds, and the other refusals are ServiceError, including the 302, which
    // is not followed. The last three fail in the transfer: the oversized body is refused while
    // being written, which curl reports as a write error, and the short one is Unreachable
    // although its status was 200. The cap of 67108864 bytes is 64 * 1024 * 1024.
    const std::vector<Case> cases = {
        {"wrong password", Fault::None, std::nullopt, ListUrl(*service), "wrong",
         FetchOutcome::Rejected, 401, 0, "HTTP 401 from " + listPath + "\n"},
        {"HTML page with 401", Fault::None, demo::CannedAnswer{.status = 401, .body = htmlPage},
         ListUrl(*service), kPassword, FetchOutcome::Rejected, 401, 0,
         "HTTP 401 from " + listPath + "\n"},
        {"403", Fault::None, demo::CannedAnswer{.status = 403, .body = "no"}, ListUrl(*service),
         kPassword, FetchOutcome::Rejected, 403, 0, "HTTP 403 from " + listPath + "\n"},
        {"XML error document", Fault::None,
         demo::CannedAnswer{.status = 500, .body = xmlError, .contentType = "application/xml"},
         ListUrl(*service), kPassword, FetchOutcome::ServiceError, 500, 0,
         "HTTP 500 from " + listPath + "\n"},
        {"503", Fault::None, demo::CannedAnswer{.status = 503, .body = "busy"}, ListUrl(*service),
         kPassword, FetchOutcome::ServiceError, 503, 0, "HTTP 503 from " + listPath + "\n"},
        {"redirect to a local file", Fault::None,
         demo::CannedAnswer{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}},
         ListUrl(*service), kPassword, FetchOutcome::ServiceError, 302, 0,
         "HTTP 302 from " + listPath + "\n"},
        {"unknown report", Fault::None, std::nullopt, ReportUrlOf(*service, "99999"), kPassword,
         FetchOutcome::ServiceError, 404, 0, "HTTP 404 from /site/task/99999/report.xml\n"},
        {"report server error", Fault::None, std::nullopt, ReportUrlOf(*service, "20001"),
         kPassword, FetchOutcome::ServiceError, 500, 0,
         "HTTP 500 from /site/task/20001/report.xml\n"},
        {"body past the size cap", Fault::Oversized, std::nullopt, ListUrl(*service), kPassword,
         FetchOutcome::ServiceError, 200, CURLE_WRITE_ERROR,
         "document from " + listPath + " is larger than 67108864 bytes, not stored\n"},
        {"cut short", Fault::CutShort, std::nullopt, ListUrl(*service), kPassword,
         FetchOutcome::Unreachable, 200, CURLE_PARTIAL_FILE, "curl told us 18\n"},
        {"nothing listens", Fault::None, std::nullopt, UnreachableUrl(), kPassword,
         FetchOutcome::Unreachable, 0, CURLE_COULDNT_CONNECT, "curl told us 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service->setFault(c.fault);
        // An empty optional takes away the canned answer of the case before, so the service
        // replies by itself again.
        service->setCannedAnswer(c.canned);
        WriteFile("list.zv", StaleContent());

        // GoogleTest allows one capture of standard error at a time, so each CaptureStderr needs
        // its GetCapturedStderr before the next one starts, even where the text is not wanted.
        testing::internal::CaptureStderr();
        const FetchResult result = DownloadFile(c.url, "list.zv", kUser, c.password);
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.httpStatus, c.status);
        EXPECT_EQ(result.curlCode, c.curlCode);
        EXPECT_EQ(errors, c.errorLine);
        EXPECT_EQ(errors.find(c.password), std::string::npos);
        EXPECT_TRUE(ReadFile("list.zv") == StaleContent());
        EXPECT_THAT(OtherFiles({"list.zv"}), testing::IsEmpty());
    }
}

TEST(ClassifyAnswerTest, StatusAndTransferResultGiveTheOutcome) {
    struct Case {
        int curlCode;
        long status;
        bool oversized;
        FetchOutcome outcome;
    };
    // The checks have an order. An oversized body is ServiceError whatever curl says (23 or 63);
    // then any other curl failure is Unreachable, even with a status, as 18 with 401 shows; only a
    // finished transfer is judged by its status, where 200 to 299 is Ok and 199 and 301 are not.
    const std::vector<Case> cases = {
        {0, 200, false, FetchOutcome::Ok},           {0, 204, false, FetchOutcome::Ok},
        {0, 299, false, FetchOutcome::Ok},           {0, 401, false, FetchOutcome::Rejected},
        {0, 403, false, FetchOutcome::Rejected},     {0, 301, false, FetchOutcome::ServiceError},
        {0, 404, false, FetchOutcome::ServiceError}, {0, 199, false, FetchOutcome::ServiceError},
        {0, 503, false, FetchOutcome::ServiceError}, {23, 200, true, FetchOutcome::ServiceError},
        {63, 200, true, FetchOutcome::ServiceError}, {7, 0, false, FetchOutcome::Unreachable},
        {28, 200, false, FetchOutcome::Unreachable}, {18, 401, false, FetchOutcome::Unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.curlCode) + "/" + std::to_string(c.status));
        EXPECT_EQ(ClassifyAnswer(c.curlCode, c.status, c.oversized), c.outcome);
    }
}

// The demo service's second account sees its own tasks and reports only, under its own password.
TEST(DownloadFileTest, SecondDemoAccountHasTasksOfItsOwn) {
    TempWorkDir workDir;
    const auto service = StartService();
    const demo::DemoAccount second = demo::DefaultDemoConfig().accounts.at(1);
    EXPECT_EQ(second.user, "demo2");
    ASSERT_TRUE(DownloadFile(ListUrl(*service), "list.zv", "demo2", "demo456").ok());
    EXPECT_EQ(ReadFile("list.zv"), demo::TaskListDocument(second.tasks, kUtf8));
    EXPECT_NE(ReadFile("list.zv"), DefaultListDocument());
    EXPECT_TRUE(DownloadFile(ReportUrlOf(*service, "30002"), "30002.zv", "demo2", "demo456").ok());
    // A report of another account's task gives 404, the same as an id that does not exist, and not
    // 401; the 401 is kept for a wrong password, as the next check shows.
    EXPECT_EQ(
        DownloadFile(ReportUrlOf(*service, "10001"), "10001.zv", "demo2", "demo456").httpStatus,
        404);
    EXPECT_EQ(DownloadFile(ListUrl(*service), "list.zv", "demo2", "demo123").httpStatus, 401);
    EXPECT_EQ(DownloadFile(ReportUrlOf(*service, "30002"), "x.zv", kUser, kPassword).httpStatus,
              404);
}

TEST(DownloadFileTest, SecondGoodFetchReplacesTheFirstBodyCompletely) {
    TempWorkDir workDir;
    DemoConfig config = demo::DefaultDemoConfig();
    // The first list has 2,000 tasks and the second is the short default one sent as a canned
    // answer. The order matters: only a shorter body after a longer one shows a tail that was not
    // cut off.
    config.largeTaskCount = 2'000;
    const auto service = StartService(config);
    ASSERT_TRUE(DownloadFile(ListUrl(*service), "list.zv", kUser, kPassword).ok());
    // Makes sure the first body really was the longer one; otherwise the comparison at the end
    // would prove nothing about leftovers.
    ASSERT_GT(ReadFile("list.zv").size(), DefaultListDocument().size());
    service->setCannedAnswer(demo::CannedAnswer{
        .status = 200, .body = DefaultListDocument(), .contentType = "application/xml"});

    EXPECT_TRUE(DownloadFile(ListUrl(*service), "list.zv", kUser, kPassword).ok());
    EXPECT_EQ(ReadFile("list.zv"), DefaultListDocument());
}

TEST(DownloadFileTest, StoresALargeBodyIntact) {
    TempWorkDir workDir;
    DemoConfig config = demo::DefaultDemoConfig();
    // The same count goes into the service and into the expected document, so both are made from
    // the same generated tasks.
    config.largeTaskCount = 20'000;
    const auto service = StartService(config);
    const std::string expected =
        demo::TaskListDocument(demo::GeneratedTasks(config.largeTaskCount), kUtf8);

    ASSERT_TRUE(DownloadFile(ListUrl(*service), "list.zv", kUser, kPassword).ok());
    const std::string stored = ReadFile("list.zv");
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected);
}

TEST(DownloadFileTest, SilentServerEndsByTheStallTimeout) {
    TempWorkDir workDir;
    const auto service = StartService();
    service->setFault(Fault::Silent);

    testing::internal::CaptureStderr();
    // The service takes the request and then says nothing, so it is the stall limit that ends this
    // transfer, not the connect limit, which was already met.
    const FetchResult result =
        DownloadFile(ListUrl(*service), "list.zv", kUser, kPassword,
                     FetchOptions{.connectTimeoutMs = 1000, .stallTimeoutMs = 1000});
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(result.outcome, FetchOutcome::Unreachable);
    EXPECT_EQ(errors, "curl told us 28\n");
    // Exactly one request: a fetch that timed out is not repeated. No list.zv existed before, and
    // the failure does not create an empty one.
    EXPECT_EQ(service->requestCount(), 1u);
    EXPECT_FALSE(fs::exists("list.zv"));
}

// An output file that cannot be opened fails the fetch without writing anything anywhere.
TEST(DownloadFileTest, UnopenableOutputFailsAndTouchesNothing) {
    TempWorkDir workDir;
    const auto service = StartService();
    fs::create_directory("folder");
    WriteFile("plain", "kept as it was");

    // Three ways an output cannot be opened: its folder does not exist, its name belongs to a
    // folder, and its path leads through a regular file.
    const std::vector<std::string> outputs = {"missing/list.zv", "folder", "plain/list.zv"};
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        testing::internal::CaptureStderr();
        const FetchResult result = DownloadFile(ListUrl(*service), output, kUser, kPassword);
        // An oversized body ends with the same curl code, so the outcome is what tells a local
        // fault from one of the service; localError holds the reason that is also printed.
        EXPECT_EQ(result.curlCode, CURLE_WRITE_ERROR);
        EXPECT_EQ(result.outcome, FetchOutcome::LocalWriteFailed);
        EXPECT_FALSE(result.localError.empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot write " + output + ": " + result.localError + "\n");
    }
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_TRUE(fs::is_directory("folder"));
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_TRUE(fs::is_regular_file("plain"));
    EXPECT_EQ(ReadFile("plain"), "kept as it was");
    EXPECT_THAT(OtherFiles({"folder", "plain"}), testing::IsEmpty());
}

TEST(ApiBaseUrlTest, ComesFromTheEnvironmentWithoutTrailingSlashes) {
    struct Case {
        std::optional<std::string> environment;
        std::string base;
    };
    // An unset variable and an empty one both give the default base. All slashes at the end go,
    // however many, but a path such as /api is kept, so that appending /site/task/list.xml gives
    // exactly one slash between them.
    const std::vector<Case> cases = {
        {std::nullopt, "http://127.0.0.1:8080"},
        {"", "http://127.0.0.1:8080"},
        {"http://example.test:81", "http://example.test:81"},
        {"http://example.test:81/", "http://example.test:81"},
        {"https://example.test///", "https://example.test"},
        {"http://example.test/api/", "http://example.test/api"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.value_or("(unset)"));
        if (c.environment) {
            ::setenv("ZARVO_API_BASE", c.environment->c_str(), 1);
        } else {
            ::unsetenv("ZARVO_API_BASE");
        }
        // The settings are loaded again for every case, after the variable was changed, and the
        // task list URL is built from the base they return.
        EXPECT_EQ(LoadAppSettings().apiBase, c.base);
        EXPECT_EQ(TaskListUrl(LoadAppSettings().apiBase), c.base + "/site/task/list.xml");
    }
}

// Only http and https are spoken: other schemes fail before any data is read.
TEST(ApiBaseUrlTest, UnsupportedSchemeFailsTheDownload) {
    TempWorkDir workDir;
    const auto service = StartService();
    const std::string demoPort = std::to_string(service->port());
    const std::vector<std::string> bases = {"ftp://127.0.0.1:" + demoPort, "file://", "file:///etc",
                                            "dict://127.0.0.1:" + demoPort};
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        ::setenv("ZARVO_API_BASE", base.c_str(), 1);
        testing::internal::CaptureStderr();
        // Short limits, so that a client that did try to speak FTP to the demo does not wait
        // for a greeting until the default timeout.
        EXPECT_EQ(DownloadFile(TaskListUrl(LoadAppSettings().apiBase), "list.zv", kUser, kPassword,
                               {.connectTimeoutMs = 2000, .stallTimeoutMs = 2000})
                      .curlCode,
                  CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl told us 1\n");
        EXPECT_EQ(ReadFile("list.zv"), "");
    }
    testing::internal::CaptureStderr();
    // Here the path names a file that exists on a usual Unix system, so the failure comes from the
    // scheme and not from a missing file.
    EXPECT_EQ(DownloadFile("file:///etc/passwd", "passwd.zv", kUser, kPassword,
                           {.connectTimeoutMs = 2000, .stallTimeoutMs = 2000})
                  .curlCode,
              CURLE_UNSUPPORTED_PROTOCOL);
    // The text is not looked at, but the capture has to be ended.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile("passwd.zv"), "");
    // Holds for all the fetches above together: none of them got as far as sending the demo an
    // HTTP request.
    EXPECT_EQ(service->requestCount(), 0u);
}

// Keeps the order of the results, which is the order of the jobs, so one comparison checks both
// the codes and which job each belongs to.
std::vector<int> Codes(const std::vector<FetchResult>& results) {
    std::vector<int> codes;
    for (const FetchResult& result : results) {
        codes.push_back(result.curlCode);
    }
    return codes;
}

std::vector<FetchOutcome> Outcomes(const std::vector<FetchResult>& results) {
    std::vector<FetchOutcome> outcomes;
    for (const FetchResult& result : results) {
        outcomes.push_back(result.outcome);
    }
    return outcomes;
}

// Parallel downloads leave every file, and report every result, exactly as lone downloads of
// the same URLs do, however many run at once; failures stay with their own job.
class ParallelDownloadTest : public testing::TestWithParam<int> {};

// The parameter is the number of transfers allowed at once. The batch runs first, then each URL is
// fetched again alone into a file of its own, and the two are compared pair by pair.
TEST_P(ParallelDownloadTest, EveryFileEndsAsALoneDownloadLeavesIt) {
    TempWorkDir workDir;
    const auto service = StartService();
    // Kept in a variable because the batch and the lone download below must use the same dead
    // port.
    const std::string unreachable = UnreachableUrl();
    // The failures sit in the middle, at index 2 and 3, so good jobs run before and after them;
    // the list is fetched twice, into two different files.
    const std::vector<std::string> urls = {
        ListUrl(*service),
        ReportUrlOf(*service, "10001"),
        ReportUrlOf(*service, "99999"),  // no such task
        unreachable,
        ReportUrlOf(*service, "10002"),
        ReportUrlOf(*service, "10007"),
        ListUrl(*service),
    };
    std::vector<FetchJob> jobs;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        jobs.push_back({urls[i], "parallel-" + std::to_string(i) + ".zv"});
        WriteFile(jobs.back().fileName, StaleContent());
    }

    testing::internal::CaptureStderr();
    const std::vector<FetchResult> results = DownloadFiles(jobs, kUser, kPassword, {}, GetParam());
    const std::string errors = testing::internal::GetCapturedStderr();

    // The missing report has code 0, since its transfer went through; only its outcome and its
    // status 404 show the failure. One refused connection gives the only other code.
    EXPECT_EQ(Codes(results), (std::vector<int>{0, 0, 0, CURLE_COULDNT_CONNECT, 0, 0, 0}));
    using enum FetchOutcome;
    EXPECT_EQ(Outcomes(results),
              (std::vector<FetchOutcome>{Ok, Ok, ServiceError, Unreachable, Ok, Ok, Ok}));
    EXPECT_EQ(results[2].httpStatus, 404);
    // Transfers end in any order; each failure has its line.
    EXPECT_NE(errors.find("curl told us 7\n"), std::string::npos);
    EXPECT_NE(errors.find("HTTP 404 from /site/task/99999/report.xml\n"), std::string::npos);
    // Both files held the same stale text beforehand, so for a failed job the comparison says that
    // neither way of fetching touched its file.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].url);
        const std::string single = "single-" + std::to_string(i) + ".zv";
        WriteFile(single, StaleContent());
        testing::internal::CaptureStderr();
        const FetchResult alone = DownloadFile(jobs[i].url, single, kUser, kPassword);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(alone.curlCode, results[i].curlCode);
        EXPECT_EQ(alone.outcome, results[i].outcome);
        EXPECT_TRUE(ReadFile(jobs[i].fileName) == ReadFile(single));
    }
    // Fixed points beside the pairwise comparison, which alone would also pass if both ways of
    // fetching went wrong alike.
    EXPECT_EQ(ReadFile("parallel-0.zv"), DefaultListDocument());
    EXPECT_EQ(ReadFile("parallel-1.zv"), DefaultReportDocument(0));
    EXPECT_TRUE(ReadFile("parallel-2.zv") == StaleContent());
    EXPECT_TRUE(ReadFile("parallel-3.zv") == StaleContent());
}

// The values reach from 0, with which the batch must still finish, and 1, where jobs run one by
// one, to 32, which is more than the seven jobs there are.
INSTANTIATE_TEST_SUITE_P(MaxParallel, ParallelDownloadTest, testing::Values(0, 1, 2, 6, 32));

TEST(DownloadFilesTest, EmptyJobListDoesNothing) {
    TempWorkDir workDir;
    const auto service = StartService();
    EXPECT_TRUE(DownloadFiles({}, kUser, kPassword).empty());
    // With no jobs the service is not contacted at all, and the folder stays empty.
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_TRUE(fs::is_empty(workDir.path()));
}

TEST(DownloadFilesTest, JobsWritingOneFileRunOneAfterTheOtherAndTheLastWins) {
    TempWorkDir workDir;
    const auto service = StartService();
    service->setDelayMs(100);  // long enough for the transfers to overlap if they were allowed to
    // Tasks without an id all land in ".zv"; the long list and the short report must not mix.
    const std::vector<FetchJob> jobs{{ListUrl(*service), ".zv"},
                                     {ReportUrlOf(*service, "10001"), ".zv"},
                                     {ReportUrlOf(*service, "10002"), "10002.zv"}};

    // Six may run at once, yet the two jobs for .zv have to take turns in the order of the list:
    // first the task list, then report 10001, whose text is therefore what remains. The third job
    // has a file of its own.
    const std::vector<FetchResult> results = DownloadFiles(jobs, kUser, kPassword, {}, 6);

    EXPECT_EQ(Codes(results), std::vector<int>(jobs.size(), 0));
    EXPECT_TRUE(ReadFile(".zv") == DefaultReportDocument(0));
    EXPECT_TRUE(ReadFile("10002.zv") == DefaultReportDocument(1));
}

TEST(DownloadFilesTest, SlowServiceStillProducesEveryFile) {
    TempWorkDir workDir;
    const auto service = StartService();
    service->setDelayMs(300);
    std::vector<FetchJob> jobs;
    for (const demo::DemoTask& task : DefaultTasks()) {
        jobs.push_back({ReportUrlOf(*service, task.id), task.id + ".zv"});
    }

    const std::vector<FetchResult> results = DownloadFiles(jobs, kUser, kPassword, {}, 4);

    EXPECT_EQ(Codes(results), std::vector<int>(jobs.size(), 0));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].fileName);
        EXPECT_TRUE(ReadFile(jobs[i].fileName) == DefaultReportDocument(i));
    }
    // As many requests as jobs: a slow answer does not make the client ask a second time.
    EXPECT_EQ(service->requestCount(), jobs.size());
}

TEST(DownloadFilesTest, SilentServiceEndsEveryJobByTheStallTimeout) {
    TempWorkDir workDir;
    const auto service = StartService();
    service->setFault(Fault::Silent);
    const std::vector<FetchJob> jobs = {{ListUrl(*service), "a.zv"},
                                        {ReportUrlOf(*service, "10001"), "b.zv"},
                                        {ReportUrlOf(*service, "10002"), "c.zv"}};

    testing::internal::CaptureStderr();
    // With two at once, the third job starts only when one of the others has timed out, and it
    // must then reach a stall time-out of its own.
    const std::vector<FetchResult> results = DownloadFiles(
        jobs, kUser, kPassword, {.connectTimeoutMs = 1000, .stallTimeoutMs = 1000}, 2);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Codes(results), std::vector<int>(jobs.size(), CURLE_OPERATION_TIMEDOUT));
    // An exact comparison works although the jobs may end in any order, because the three lines
    // are the same.
    EXPECT_EQ(errors, "curl told us 28\ncurl told us 28\ncurl told us 28\n");
}

// A job whose file cannot be opened fails alone; the existing file in its way stays as it was.
TEST(DownloadFilesTest, UnopenableOutputFailsOnlyItsJob) {
    TempWorkDir workDir;
    const auto service = StartService();
    WriteFile("plain", "kept as it was");
    // The bad job stands between two good ones and the batch runs one at a time, so the last file
    // can exist only if the batch went on after the failure.
    const std::vector<FetchJob> jobs = {{ReportUrlOf(*service, "10001"), "first.zv"},
                                        {ListUrl(*service), "plain/list.zv"},
                                        {ReportUrlOf(*service, "10002"), "last.zv"}};

    testing::internal::CaptureStderr();
    const std::vector<FetchResult> results = DownloadFiles(jobs, kUser, kPassword, {}, 1);
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(Codes(results), (std::vector<int>{0, CURLE_WRITE_ERROR, 0}));
    EXPECT_EQ(Outcomes(results),
              (std::vector<FetchOutcome>{FetchOutcome::Ok, FetchOutcome::LocalWriteFailed,
                                         FetchOutcome::Ok}));
    EXPECT_EQ(ReadFile("plain"), "kept as it was");
    EXPECT_EQ(ReadFile("first.zv"), DefaultReportDocument(0));
    EXPECT_EQ(ReadFile("last.zv"), DefaultReportDocument(1));
}

TEST(DownloadFilesTest, SendsTheGivenCredentialsWithEveryJob) {
    TempWorkDir workDir;
    const auto service = StartService();
    const std::vector<FetchJob> jobs = {{ListUrl(*service), "a.zv"},
                                        {ReportUrlOf(*service, "10001"), "b.zv"}};

    testing::internal::CaptureStderr();
    // The same jobs are sent twice. The refused round must leave no files, and the second round,
    // with the right password, must not be affected by it.
    EXPECT_EQ(Outcomes(DownloadFiles(jobs, kUser, "wrong")),
              (std::vector<FetchOutcome>{FetchOutcome::Rejected, FetchOutcome::Rejected}));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists("a.zv"));
    EXPECT_FALSE(fs::exists("b.zv"));
    EXPECT_EQ(Outcomes(DownloadFiles(jobs, kUser, kPassword)),
              (std::vector<FetchOutcome>{FetchOutcome::Ok, FetchOutcome::Ok}));
    EXPECT_EQ(ReadFile("a.zv"), DefaultListDocument());
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A one-connection HTTP server on 127.0.0.1 that answers 200 with a body of `body` sent one
// byte every `interval`, and after `stopAfter` bytes keeps the connection open without sending
// anything more, until it is destroyed.
class TrickleServer {
public:
    // When the constructor returns, the socket is listening and m_port is set, so a client may
    // connect straight away even if the thread has not reached accept yet; the connection waits in
    // the queue. The port in address is 0, so the system picks one.
    TrickleServer(std::string body, std::chrono::milliseconds interval, std::size_t stopAfter)
        : m_listener(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // A constructor cannot use ASSERT, so the failure is only recorded here.
            ADD_FAILURE() << "cannot listen";
        }
        m_port = ntohs(address.sin_port);
        // The thread starts last, once the members it works with are set. It captures this, so the
        // object must stay where it is, which is why copying is ruled out below.
        m_thread =
            std::jthread([this, body = std::move(body), interval, stopAfter](std::stop_token stop) {
                serve(stop, body, interval, stopAfter);
            });
    }
    // The order matters. The stop request ends the loops in serve, the shutdown wakes a thread
    // still waiting in accept, and the listener is closed only after the join, so the thread
    // cannot use a descriptor number that has been given to something else.
    ~TrickleServer() {
        m_thread.request_stop();
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    // The path is of no importance to the answer, but it appears in the error line of a transfer
    // that runs into its deadline.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/list.xml"; }

private:
    // Runs on m_thread and takes a single connection, so one server can answer just one download.
    void serve(std::stop_token stop, const std::string& body, std::chrono::milliseconds interval,
               std::size_t stopAfter) {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        // Also the way out when the server is destroyed before a client has come.
        if (connection < 0) {
            return;
        }
        char request[4096];
        // One read is enough: the request is not examined, and any login gets the same answer.
        [[maybe_unused]] const auto received = ::recv(connection, request, sizeof request, 0);
        // Announces the full length even if fewer bytes will follow, so that after stopAfter bytes
        // the client still waits for the rest instead of taking the body as complete.
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
        for (std::size_t sent = 0; sent < body.size() && !stop.stop_requested(); ++sent) {
            // With stopAfter equal to the body's size this is never true, as the loop ends first;
            // the whole body is then sent and the connection closed.
            if (sent == stopAfter) {
                while (!stop.stop_requested()) {
                    // The stop request is looked for every 10 ms, so the destructor does not wait
                    // long for a server that has gone silent.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                break;
            }
            std::this_thread::sleep_for(interval);
            // The client may have given up by now. MSG_NOSIGNAL turns that into a failed send,
            // where the default would be a SIGPIPE that ends the whole test program.
            if (::send(connection, body.data() + sent, 1, MSG_NOSIGNAL) != 1) {
                break;
            }
        }
        ::close(connection);
    }

    // Open from the constructor to the end of the destructor; the accepted connection belongs to
    // serve, which closes it.
    int m_listener;
    int m_port = 0;
    std::jthread m_thread;
};

// A transfer ends when nothing has arrived for the stall time, however long a slow but moving
// one takes; the connect time-out and the size cap are the only other limits.
TEST(StallTimeoutTest, SlowButMovingGoesOnAndSilenceEnds) {
    TempWorkDir workDir;
    const std::string body = "<tasks>" + std::string(12, ' ') + "</tasks>";  // 27 bytes
    // The gap between bytes is 300 ms in the first block, a fifth of the stall time, while the
    // whole body takes 27 * 300 ms = 8.1 s, more than five times the stall time. So the test fails
    // if the stall time is taken as a limit on the whole transfer.
    const FetchOptions options{.connectTimeoutMs = 1000, .stallTimeoutMs = 1500};
    {
        // One byte every 300 ms: about 8 s in all, far past the stall time, never silent.
        TrickleServer server(body, std::chrono::milliseconds(300), body.size());
        const FetchResult result = DownloadFile(server.url(), "slow.zv", "u", "p", options);
        EXPECT_TRUE(result.ok()) << result.curlCode;
        EXPECT_EQ(ReadFile("slow.zv"), body);
    }
    {
        // Five bytes, then silence.
        TrickleServer server(body, std::chrono::milliseconds(10), 5);
        testing::internal::CaptureStderr();
        const FetchResult result = DownloadFile(server.url(), "stalled.zv", "u", "p", options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "curl told us 28\n");
        EXPECT_EQ(result.curlCode, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(result.outcome, FetchOutcome::Unreachable);
        // The five bytes that did arrive must not appear under the output's name.
        EXPECT_FALSE(fs::exists("stalled.zv"));
    }
}

// The total deadline ends a transfer however it is going, as TimedOut; the stall rule and a
// transfer that ends in time are as they were.
TEST(DeadlineTest, EndsTheTransferStillRunningAtItsDeadline) {
    TempWorkDir workDir;
    const auto service = StartService();
    const std::string body = "<tasks>" + std::string(12, ' ') + "</tasks>";  // 27 bytes
    // One byte every 300 ms: never stalled, done after about 8 s.
    TrickleServer moving(body, std::chrono::milliseconds(300), body.size());
    // Five bytes, then silence.
    TrickleServer stalled(body, std::chrono::milliseconds(10), 5);
    struct Case {
        const char* what;
        std::string url;
        Fault fault;
        FetchOptions options;
        FetchOutcome outcome;
        int curlCode;
        std::string errorLine;
    };
    // In each failing case the two limits lie far apart, so it is clear which one struck: 1500 ms
    // against 5000 ms without a byte, 1000 ms against 20 s, and the other way round in the third.
    // The curl code is 28 in all three; only the outcome and the error line tell the deadline from
    // a stall. Each trickling server serves one connection and so appears in one case.
    const std::vector<Case> cases = {
        {"slow but moving",
         moving.url(),
         Fault::None,
         {.stallTimeoutMs = 5000, .totalTimeoutMs = 1500},
         FetchOutcome::TimedOut,
         CURLE_OPERATION_TIMEDOUT,
         "no complete answer from /list.xml within 1500 ms\n"},
        {"silent",
         ListUrl(*service),
         Fault::Silent,
         {.stallTimeoutMs = 20'000, .totalTimeoutMs = 1000},
         FetchOutcome::TimedOut,
         CURLE_OPERATION_TIMEDOUT,
         "no complete answer from /site/task/list.xml within 1000 ms\n"},
        {"stalled before the deadline",
         stalled.url(),
         Fault::None,
         {.stallTimeoutMs = 1000, .totalTimeoutMs = 20'000},
         FetchOutcome::Unreachable,
         CURLE_OPERATION_TIMEDOUT,
         "curl told us 28\n"},
        {"done in time",
         ListUrl(*service),
         Fault::None,
         {.totalTimeoutMs = 20'000},
         FetchOutcome::Ok,
         CURLE_OK,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This touches the demo service only; the two cases on trickling servers set None, so no
        // fault from an earlier case stays behind.
        service->setFault(c.fault);
        WriteFile("list.zv", StaleContent());
        testing::internal::CaptureStderr();
        const FetchResult result = DownloadFile(c.url, "list.zv", kUser, kPassword, c.options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errorLine);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.curlCode, c.curlCode);
        if (result.ok()) {
            EXPECT_EQ(ReadFile("list.zv"), DefaultListDocument());
        } else {
            EXPECT_TRUE(ReadFile("list.zv") == StaleContent());
        }
        EXPECT_THAT(OtherFiles({"list.zv"}), testing::IsEmpty());
    }
}

// The deadline is each transfer's own: a job that waited for a free slot gets its whole time.
TEST(DeadlineTest, EveryJobOfABatchGetsItsOwnDeadline) {
    TempWorkDir workDir;
    const auto service = StartService();
    service->setFault(Fault::Silent);
    const std::vector<FetchJob> jobs = {{ListUrl(*service), "a.zv"},
                                        {ReportUrlOf(*service, "10001"), "b.zv"},
                                        {ReportUrlOf(*service, "10002"), "c.zv"}};

    testing::internal::CaptureStderr();
    // Two run at once, so the third job starts after about 800 ms and ends near 1600 ms. If the
    // deadline were counted from the start of the batch, its time would be over before it was
    // sent, and the service would see two requests.
    const std::vector<FetchResult> results =
        DownloadFiles(jobs, kUser, kPassword, {.totalTimeoutMs = 800}, 2);
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(Outcomes(results), std::vector<FetchOutcome>(jobs.size(), FetchOutcome::TimedOut));
    EXPECT_EQ(service->requestCount(), jobs.size()) << "the waiting job was sent too";
    EXPECT_THAT(OtherFiles({}), testing::IsEmpty());
}

// A body that cannot be stored is this computer's fault, said as such, with the system's reason;
// the previous file stays and no temporary is left behind.
TEST(LocalWriteTest, StoringFailureGivesLocalWriteFailedWithTheReason) {
    TempWorkDir workDir;
    const auto service = StartService();
    const std::string document = DefaultListDocument();
    // The second case limits files to 1000 bytes, which breaks the write only if the document is
    // longer than that.
    ASSERT_GT(document.size(), 1000u);
    // breakIt makes storing fail and repairIt undoes it; both act on the whole process or its
    // folder, so they have to be called in pairs.
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> repairIt;
        std::string reason;
    };
    // Read before any case runs, so that the second one can put back the limit the process started
    // with.
    rlimit savedLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    const std::vector<Case> cases = {
        {"read-only working directory", [] { fs::permissions(".", fs::perms(0555)); },
         [] { fs::permissions(".", fs::perms(0755)); }, "Permission denied"},
        // What a full disk does to a write, within this test's reach.
        {"file size limit",
         [] {
             // Writing past the limit raises SIGXFSZ, which by default ends the process. When it
             // is ignored, the write fails with an error instead, whose text is the reason
             // expected below.
             std::signal(SIGXFSZ, SIG_IGN);
             // Only the soft limit is lowered. A lowered hard limit could not be raised again by
             // an ordinary user, and repairIt would fail.
             const rlimit small{.rlim_cur = 1000, .rlim_max = RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&savedLimit] {
             ::setrlimit(RLIMIT_FSIZE, &savedLimit);
             // Comes after the limit is lifted, so there is no moment when a long write could
             // still end the process.
             std::signal(SIGXFSZ, SIG_DFL);
         },
         "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("list.zv", "the previous list");
        // Declared outside the block below, so that the results outlive it and are checked only
        // once the folder and the limit are back to normal.
        FetchResult single;
        std::vector<FetchResult> batch;
        std::string errors;
        {
            // Root is not held back by a folder's mode bits, so the read-only case needs this
            // guard alive while the fetches run.
            const test::ScopedPermissionChecks asAnyUser;
            c.breakIt();
            testing::internal::CaptureStderr();
            single = DownloadFile(ListUrl(*service), "list.zv", kUser, kPassword);
            batch = DownloadFiles({{ReportUrlOf(*service, "10001"), "10001.zv"}}, kUser, kPassword);
            errors = testing::internal::GetCapturedStderr();
            c.repairIt();
        }
        EXPECT_EQ(single.outcome, FetchOutcome::LocalWriteFailed);
        EXPECT_EQ(single.curlCode, CURLE_WRITE_ERROR);
        EXPECT_EQ(single.localError, c.reason);
        // The message shown to the user carries the same system reason as localError, so a full
        // disk and missing permission can be told apart.
        EXPECT_EQ(StartFailure(single).str(),
                  "无法在工作目录中保存数据（" + c.reason + "），请检查磁盘空间和权限！");
        ASSERT_EQ(batch.size(), 1u);
        EXPECT_EQ(batch[0].outcome, FetchOutcome::LocalWriteFailed);
        EXPECT_EQ(batch[0].localError, c.reason);
        // The two fetches run one after the other, so the order of the lines is fixed; the single
        // and the batch download word the failure alike.
        EXPECT_EQ(errors, "cannot write list.zv: " + c.reason +
                              "\ncannot write 10001.zv: " + c.reason + "\n");
        EXPECT_EQ(ReadFile("list.zv"), "the previous list");
        EXPECT_THAT(OtherFiles({"list.zv"}), testing::IsEmpty());
    }
}

// The documents are the user's files like any other: their mode is what the umask leaves of
// 0666, for a new file and for one replaced alike.
class DocumentModeTest : public testing::TestWithParam<mode_t> {};

TEST_P(DocumentModeTest, FollowsTheUmask) {
    TempWorkDir workDir;
    const auto service = StartService();
    WriteFile("10001.zv", "an earlier report");
    // 0640 is a mode that neither umask makes out of 0666, so a replaced file that kept its old
    // mode would show.
    fs::permissions("10001.zv", fs::perms(0640));
    // Set after the earlier report was written, so that it governs the downloads and not the
    // preparation.
    const test::ScopedUmask umask(GetParam());
    const std::vector<FetchJob> jobs{{ListUrl(*service), "list.zv"},
                                     {ReportUrlOf(*service, "10001"), "10001.zv"}};
    EXPECT_EQ(Codes(DownloadFiles(jobs, kUser, kPassword)), std::vector<int>(jobs.size(), 0));
    for (const char* document : {"list.zv", "10001.zv"}) {
        // 0666 & ~077 is 0600 and 0666 & ~022 is 0644, for the new list and the replaced report
        // alike.
        EXPECT_EQ(test::PermissionsOf(document), 0666 & ~GetParam()) << document;
    }
}

INSTANTIATE_TEST_SUITE_P(Umasks, DocumentModeTest, testing::Values(mode_t{077}, mode_t{022}),
                         [](const testing::TestParamInfo<mode_t>& mask) {
                             return test::UmaskName(mask.param);
                         });

// Staging temporaries carry Zarvo's prefix; the leftovers of an ended run are removed by that
// prefix, and nothing else is.
TEST(StagingTest, LeftoversAreRecognisedByTheirNameAndRemovedAlone) {
    TempWorkDir workDir;
    {
        // The block ends the staged file's life before the leftovers are laid out, so the removal
        // below meets only files that nobody is writing.
        StagedFile staged("list.zv", 0644);
        ASSERT_TRUE(staged.isOpen()) << staged.error();
        EXPECT_TRUE(IsStagingFileName(staged.temporaryPath().filename().string()));
        // Until commit, the temporary is the only file in the folder; list.zv does not exist yet
        // and appears only when the commit succeeds.
        EXPECT_THAT(OtherFiles({}), testing::ElementsAre(staged.temporaryPath().filename()));
        ASSERT_TRUE(staged.write("<tasks/>"));
        ASSERT_TRUE(staged.commit());
    }
    EXPECT_EQ(ReadFile("list.zv"), "<tasks/>");
    EXPECT_EQ(fs::status("list.zv").permissions(), fs::perms(0644));
    for (const char* leftover : {".zarvo-staged-list.zv.Ab12Cd", ".zarvo-staged-user.ini.x9Y8z7",
                                 ".zarvo-staged-10001.zv.QWERTY"}) {
        WriteFile(leftover, "half a document");
    }
    // Near misses: the user's real files, a temporary-looking name without the prefix, and one
    // with the prefix in the middle. A name counts only if it begins with the prefix.
    for (const char* kept : {"user.ini", "10001.zv", ".list.zv.Ab12Cd", "notes.zarvo-staged-x"}) {
        WriteFile(kept, "kept");
    }
    // A folder with a matching name is neither removed nor counted, so the result below is 3 and
    // not 4.
    fs::create_directory(".zarvo-staged-folder");

    EXPECT_EQ(RemoveStagingLeftovers(workDir.path()), 3u);
    EXPECT_EQ(test::FolderEntries(workDir.path()),
              (std::vector<std::string>{".list.zv.Ab12Cd", ".zarvo-staged-folder", "10001.zv",
                                        "list.zv", "notes.zarvo-staged-x", "user.ini"}));
    // A folder that does not exist counts as having no leftovers and is not an error.
    EXPECT_EQ(RemoveStagingLeftovers(workDir.path() / "missing"), 0u);
}

// A start in the same folder (another process) while a document is being written: the staging
// file in use is no leftover, and the write it belongs to completes.
TEST(StagingTest, AStagingFileStillBeingWrittenIsNoLeftover) {
    TempWorkDir workDir;
    // A true leftover beside the file in use, so the test also shows that the removal did run and
    // can tell the two apart.
    WriteFile(".zarvo-staged-list.zv.Ab12Cd", "half a document");
    StagedFile staged("list.zv");
    ASSERT_TRUE(staged.isOpen()) << staged.error();
    ASSERT_TRUE(staged.write("<tasks/>"));
    const pid_t other = ::fork();
    // The child plays the second process and hands back the number of removed files as its exit
    // status. It leaves by _exit, which runs no destructors and no exit handlers, so its copy of
    // staged cannot clean up the parent's temporary file.
    if (other == 0) {
        ::_exit(static_cast<int>(RemoveStagingLeftovers(".")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the leftover alone
    EXPECT_TRUE(fs::exists(staged.temporaryPath()));
    EXPECT_TRUE(staged.commit()) << staged.error();
    EXPECT_EQ(ReadFile("list.zv"), "<tasks/>");
    // Nothing else remains: the child removed the leftover, and the commit turned the temporary
    // into list.zv.
    EXPECT_EQ(test::FolderEntries(workDir.path()), std::vector<std::string>{"list.zv"});
}

}  // namespace
}  // namespace zarvo
