// A small local HTTP service that imitates the website-monitoring service's XML interface,
// so the client can be tried, demonstrated and tested without a real account or internet.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::demo {

struct DemoTask {
    std::string id;
    std::string name;
    bool failing = false;       // the task's latest check failed; its reports show lower uptime
    bool brokenReport = false;  // asking for its report yields a server error
};

struct DemoAccount {
    std::string user;
    std::string password;
    std::vector<DemoTask> tasks;
};

// Ways the service can misbehave, so the client's error handling can be exercised.
enum class Fault {
    None,
    EmptyBody,  // 200 with an empty body
    CutShort,   // the connection closes after half of the announced document
    NonXml,     // 200 with an HTML error page instead of XML
    Gb18030,    // documents encoded in GB18030 instead of UTF-8
    Silent,     // the connection is accepted but never answered
    Oversized,  // 200 with a body of kOversizedBodyBytes, sent without a declared length
};

// Larger than any document the client stores.
inline constexpr std::size_t kOversizedBodyBytes = 65 * 1024 * 1024;

// A fixed answer given to every request, before authentication, in place of the service's own:
// what a misconfigured server or a proxy in front of the service might send.
struct CannedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "text/html; charset=UTF-8";
    std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"Location", "..."}
    bool taskListOnly = false;                                 // reports are answered as usual
};

// Accepts "none", "empty", "cut", "nonxml", "gb18030", "silent" and "oversized".
std::optional<Fault> ParseFault(std::string_view name);

struct DemoConfig {
    std::vector<DemoAccount> accounts;
    std::string prefix;  // path prefix before /site/..., e.g. "" or "/api"; no trailing slash
    int port = 0;        // 0 picks a free port
    int delayMs = 0;     // delay before answering each request
    Fault fault = Fault::None;  // applies to every authenticated request
    int reportRows = 30;        // rows per report document
    int largeTaskCount = 0;     // > 0: every account's task list holds this many generated tasks
};

// One account, user "demo" with password "demo123", holding twelve tasks of which two fail.
DemoConfig DefaultDemoConfig();

// Reads an INI file with a [service] section and one [account NAME] section per account.
// Keys left out keep the DemoConfig defaults. On failure returns nothing and, when error is
// not null, stores a message naming the problem.
std::optional<DemoConfig> LoadDemoConfig(const std::string& path, std::string* error);

// Serves DemoConfig's accounts on 127.0.0.1 from a background thread:
//   <prefix>/site/task/list.xml          the account's tasks
//   <prefix>/site/task/<id>/report.xml   daily statistics of one task
// Both need HTTP Basic authentication with one of the accounts.
class DemoService {
public:
    explicit DemoService(DemoConfig config);
    ~DemoService();  // stops and joins

    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    // Binds 127.0.0.1 on the configured port (0 picks a free one) and starts serving.
    // Returns false when the port cannot be bound or the service was already started or stopped.
    bool start();
    // Closes every connection, wakes requests held by delays or the Silent fault, and joins the
    // serving threads. Safe to call more than once.
    void stop();

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:<port>" + prefix

    void setFault(Fault f);  // takes effect for the next request
    // Answers every request with `answer` from the next request on; nothing restores the
    // service's own answers.
    void setCannedAnswer(std::optional<CannedAnswer> answer);
    void setDelayMs(int ms);
    std::size_t requestCount() const;                 // every request received
    std::vector<std::string> requestedPaths() const;  // raw request paths, without query, in order

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zarvo::demo
