// A small local HTTP service that imitates the website-monitoring service's XML interface,
// so the client can be tried, demonstrated and tested without a real account or internet.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::demo {

// Ways the service can misbehave, so the client's error handling can be exercised.
enum class Fault {
    None,
    EmptyBody,   // 200 with an empty body
    CutShort,    // the connection closes after half of the announced document
    NonXml,      // 200 with an HTML error page instead of XML
    Gb18030,     // documents encoded in GB18030 instead of UTF-8
    Silent,      // the connection is accepted but never answered
    Oversized,   // 200 with a body of kOversizedBodyBytes, sent without a declared length
    Trickle,     // the well-formed document, with its length, one byte every trickle interval
    Endless,     // 200 with a body that never ends, sent as fast as the client takes it
    HugeHeader,  // a well-formed answer with one header line of kHugeHeaderBytes
    BadChunked,  // a chunked answer whose chunk sizes are not hexadecimal numbers
    Reset,       // the connection is closed without an answer (what 127.0.0.1 can do closest
                 // to a refused connection: the listening socket cannot refuse one request)
    Flapping,    // task-list requests cycle through kFlappingCycle; reports are answered as usual
};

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
    // The fault of this account's answers, once it is authenticated, in place of the service's:
    // one slow account beside healthy ones. Faults that come before the account is known
    // (Silent, the delay, Flapping's task lists) stay the service's.
    std::optional<Fault> fault;
};

// What the Flapping fault answers to the n-th task-list request: the cycle starts again after
// the last phase.
enum class FlapPhase {
    Ok,            // the account's task list
    ServerError,   // 500 with a text body
    CutShort,      // the task list, cut off after half of its announced length
    Reset,         // the connection closed without an answer
    Unauthorized,  // 401, whatever the credentials
    Slow,          // the account's task list after kFlappingSlowMs
    LargeList,     // kFlappingLargeTaskCount generated tasks (reports of those are 404)
    EmptyList,     // a well-formed task list without tasks
};
inline constexpr std::array<FlapPhase, 8> kFlappingCycle{
    FlapPhase::Ok,           FlapPhase::ServerError, FlapPhase::CutShort,  FlapPhase::Reset,
    FlapPhase::Unauthorized, FlapPhase::Slow,        FlapPhase::LargeList, FlapPhase::EmptyList,
};
inline constexpr int kFlappingSlowMs = 200;
inline constexpr int kFlappingLargeTaskCount = 1000;

// The length of the one header line of the HugeHeader fault.
inline constexpr std::size_t kHugeHeaderBytes = 1024 * 1024;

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

// Accepts "none", "empty", "cut", "nonxml", "gb18030", "silent", "oversized", "trickle",
// "endless", "hugeheader", "badchunked", "reset" and "flapping".
std::optional<Fault> ParseFault(std::string_view name);

struct DemoConfig {
    std::vector<DemoAccount> accounts;
    std::string prefix;  // path prefix before /site/..., e.g. "" or "/api"; no trailing slash
    int port = 0;        // 0 picks a free port
    int delayMs = 0;     // delay before answering each request
    Fault fault = Fault::None;     // applies to every authenticated request
    int reportRows = 30;           // rows per report document
    int largeTaskCount = 0;        // > 0: every account's task list holds this many generated tasks
    int trickleIntervalMs = 1000;  // the pause before each byte of the Trickle fault
    // Task names and ids go out byte for byte, with only '&', '<', '>' and quotes escaped:
    // control characters and NUL included, which a real server may send whatever XML allows.
    bool rawText = false;
};

// Two accounts: user "demo" with password "demo123", holding twelve tasks of which two fail,
// and user "demo2" with password "demo456", holding four tasks of its own of which one fails.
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
    void setTrickleIntervalMs(int ms);    // takes effect for the next Trickle answer
    std::size_t requestCount() const;     // every request received
    std::size_t peakConnections() const;  // the most connections open at once, idle ones too
    std::vector<std::string> requestedPaths() const;  // raw request paths, without query, in order
    std::size_t requestCountFor(std::string_view pathSuffix) const;  // paths ending with it

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zarvo::demo
