/*
 * Serves XML task lists and reports over HTTP on the loopback address and can spoil its answers in
 * a chosen way. DemoService forwards to Impl, where each request enters through one handler: its
 * path is recorded, a silent or delayed hold is applied, then canned answer, method, route and
 * account are checked in that order before a document or fault goes out. Handlers run on pool
 * threads alongside the setters, so changeable settings are atomic or guarded by a mutex. One
 * StopSignal wakes held requests at shutdown. start() can succeed once, and stop() is final.
 */
#include "demo/demo_service.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "demo/demo_documents.h"
#include "demo/request_parsing.h"
#include "demo/setting_values.h"
#include "demo/text_encoding.h"
#include "demo/tracking_server.h"

namespace zarvo::demo {

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;
using std::chrono::milliseconds;

constexpr char kListenHost[] = "127.0.0.1";
// Enough workers that many held (delayed or silent) requests do not stall the others.
constexpr std::size_t kWorkerThreads = 32;
constexpr std::size_t kRequestsPerConnection = 100;

// These names go into the XML declaration. The charset in the content types below has to agree
// with the one used, or header and document would contradict each other.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kGb18030 = "GB18030";
constexpr char kUtf8XmlType[] = "application/xml; charset=UTF-8";
constexpr char kGb18030XmlType[] = "application/xml; charset=GB18030";
constexpr char kPlainTextType[] = "text/plain; charset=UTF-8";
constexpr char kHtmlType[] = "text/html; charset=UTF-8";

// What a misconfigured proxy in front of the service might send. The unclosed <br> keeps it
// from being well-formed XML, so a client cannot mistake it for a document.
constexpr char kBadGatewayPage[] =
    "<html>\n"
    "<head><title>502 Bad Gateway</title></head>\n"
    "<body>\n"
    "<h1>502 Bad Gateway</h1>\n"
    "<p>The upstream server did not answer in time.<br>\n"
    "Please try again later.</p>\n"
    "</body>\n"
    "</html>\n";

// Tells every waiting request that the service is stopping.
class StopSignal {
public:
    void raise() {
        {
            // The flag is changed under the mutex so that a waiter cannot test it, find it false
            // and then miss the notification before it has gone to sleep.
            const std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }

    bool raised() const {
        const std::lock_guard lock(m_mutex);
        return m_raised;
    }

    // Sleeps for the duration unless the signal comes first; returns whether it came.
    bool waitFor(milliseconds duration) {
        // The predicate guards against spurious wake-ups and makes the call return true at once if
        // the signal was raised earlier.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, duration, [this] { return m_raised; });
    }

    // Has no time limit, so a thread in here is released by raise() alone.
    void waitUntilRaised() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_raised; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Nothing sets this back to false, so later waits return immediately.
    bool m_raised = false;
};

// What replyFor decided: with status 200 the body is an XML document, with another status it is a
// line of plain text for SetText.
struct Reply {
    int status = 200;
    std::string body;
};

void SetText(Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", kPlainTextType);
}

// A missing header, an unknown user and a wrong password all get this same answer. The
// WWW-Authenticate header is what tells a client to use Basic credentials.
void SetUnauthorized(Response& res) {
    res.set_header("WWW-Authenticate", "Basic realm=\"demo\"");
    SetText(res, 401, "401 Unauthorized: wrong user name or password");
}

void SetDocument(Response& res, const std::string& document, const char* contentType) {
    res.status = 200;
    res.set_content(document, contentType);
}

// Announces the whole document but sends only its first half, then fails the transfer so the
// connection is closed: the client sees a body that ends early.
void SetCutShortDocument(Response& res, std::string document, const char* contentType) {
    res.status = 200;
    // Both sizes are taken before the document is moved into the lambda. For 1001 bytes the header
    // announces 1001 and halfSize is 500: the first call writes 500 bytes from offset 0, the next
    // arrives with offset 500 and returns false.
    const std::size_t fullSize = document.size();
    const std::size_t halfSize = fullSize / 2;
    res.set_content_provider(
        fullSize, contentType,
        [document = std::move(document), halfSize](std::size_t offset, std::size_t,
                                                   httplib::DataSink& sink) {
            if (offset >= halfSize) {
                return false;  // aborts the response; httplib then drops the connection
            }
            return sink.write(document.data() + offset, halfSize - offset);
        });
}

void SetCanned(Response& res, const CannedAnswer& canned) {
    res.status = canned.status;
    for (const auto& [name, value] : canned.headers) {
        res.set_header(name, value);
    }
    res.set_content(canned.body, canned.contentType);
}

// A task list that never seems to end: well-formed so far, sent in chunks without a declared
// length, until kOversizedBodyBytes have gone out or the client hangs up.
void SetOversizedDocument(Response& res) {
    res.status = 200;
    res.set_chunked_content_provider(kUtf8XmlType, [](std::size_t offset, httplib::DataSink& sink) {
        // The blocks are static and shared by all requests, so a huge body costs little memory.
        // The head is 45 bytes, so the second call comes with offset 45 and the third with 65581.
        // The filler is blanks, which are allowed inside <tasks>.
        static const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tasks>";
        static const std::string filler(64 * 1024, ' ');
        // done() sends the final chunk, so the transfer itself ends properly although the document
        // was never closed.
        if (offset >= kOversizedBodyBytes) {
            sink.done();
            return true;
        }
        const std::string& block = offset == 0 ? head : filler;
        // Shortens the last block so that the body comes to exactly kOversizedBodyBytes.
        const std::size_t length = std::min(block.size(), kOversizedBodyBytes - offset);
        return sink.write(block.data(), length);
    });
}

// The whole document with its length announced, one byte after each pause, until it is all out,
// the client hangs up or the service stops.
void SetTrickledDocument(Response& res, std::string document, int intervalMs,
                         StopSignal& stopping) {
    res.status = 200;
    const std::size_t size = document.size();
    // The provider runs after this function has returned, so it owns the document and copies the
    // interval, but it refers to the StopSignal, which must outlive the transfer. Changing the
    // interval later does not affect an answer already under way.
    res.set_content_provider(size, kUtf8XmlType,
                             [document = std::move(document), intervalMs, &stopping](
                                 std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The pause comes before every byte, the first included: 1000
                                 // bytes at 50 ms take about 50 seconds, and a worker thread is
                                 // occupied for all of it.
                                 if (stopping.waitFor(milliseconds(intervalMs))) {
                                     return false;
                                 }
                                 return sink.write(document.data() + offset, 1);
                             });
}

// A body without end, in chunks, as fast as the client takes it; ends when the client hangs up.
void SetEndlessBody(Response& res) {
    res.status = 200;
    // done() is never called and the StopSignal is not consulted, so the transfer goes on until a
    // write fails. At shutdown that depends on stop() closing the connections.
    res.set_chunked_content_provider(kUtf8XmlType, [](std::size_t offset, httplib::DataSink& sink) {
        static const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tasks>";
        static const std::string filler(64 * 1024, ' ');
        return sink.write(offset == 0 ? head.data() : filler.data(),
                          offset == 0 ? head.size() : filler.size());
    });
}

// Claims chunked transfer encoding, then sends chunk sizes that are no hexadecimal numbers.
void SetBadlyChunkedDocument(Response& res) {
    res.status = 200;
    res.set_header("Transfer-Encoding", "chunked");
    // The provider without a length passes the bytes on unframed. set_chunked_content_provider
    // would add correct chunk sizes of its own, while here the client has to read "zz" as the
    // first size.
    res.set_content_provider(kUtf8XmlType, [](std::size_t, httplib::DataSink& sink) {
        static const std::string body = "zz\r\n<tasks></tasks>\r\n0\r\n\r\n";
        const bool written = sink.write(body.data(), body.size());
        // Without done() httplib would ask for more data and the same bytes would go out again.
        sink.done();
        return written;
    });
}

// Texts for errors httplib detects itself, such as a malformed request line.
void FillEmptyErrorBody(const Request&, Response& res) {
    // httplib also calls this for error answers built by the handlers here, so a body or provider
    // already in place must be kept.
    if (!res.body.empty() || res.content_provider_) {
        return;
    }
    std::string reason = "Error";
    switch (res.status) {
        case 400:
            reason = "Bad Request";
            break;
        case 413:
            reason = "Payload Too Large";
            break;
        case 414:
            reason = "URI Too Long";
            break;
        case 416:
            reason = "Range Not Satisfiable";
            break;
        // A status not listed keeps the general word, so 431 gives "431 Error".
        default:
            break;
    }
    SetText(res, res.status, std::to_string(res.status) + " " + reason);
}

// SO_REUSEADDR only: httplib's default also sets SO_REUSEPORT, which would let a second
// service bind a port that is already taken instead of reporting it.
void AllowReuseOfRecentlyClosedPort(socket_t socket) {
    const int enable = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &enable, sizeof(enable));
}

}  // namespace

class DemoService::Impl {
public:
    // Sets up the server but opens no socket; that is left to start(), which can report a failure.
    explicit Impl(DemoConfig config)
        : m_config(WithNormalizedPrefix(std::move(config))),
          m_generatedTasks(GeneratedTasks(m_config.largeTaskCount)),
          m_flappingLargeTasks(GeneratedTasks(kFlappingLargeTaskCount)),
          m_fault(m_config.fault),
          m_delayMs(m_config.delayMs),
          m_trickleIntervalMs(m_config.trickleIntervalMs) {
        configureServer();
    }

    // The listener must be joined before the members go, since destroying a joinable std::thread
    // terminates the program.
    ~Impl() { stop(); }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Returns false if the service is already running, was stopped before, or cannot bind its
    // port. A failed bind changes no state here, so start() may be tried again.
    bool start() {
        const std::lock_guard lock(m_lifecycleMutex);
        // The thread stays joinable until stop() joins it, and the stop signal is never withdrawn,
        // so these two tests rule out both a second start and a restart.
        if (m_listener.joinable() || m_stopping.raised()) {
            return false;
        }
        const int boundPort = bindListeningSocket();
        if (boundPort <= 0) {
            return false;
        }
        m_port = boundPort;
        m_server.widenListenBacklog();
        // Binding has already happened on the calling thread, where a failure can be returned;
        // only the accept loop moves to the new thread.
        m_listener = std::thread([this] {
            m_server.listen_after_bind();
            // Set whenever the accept loop ends, so that waitUntilAccepting does not wait forever
            // for a loop that ended before it was seen running.
            m_listenerFinished = true;
        });
        waitUntilAccepting();
        return true;
    }

    // May be called repeatedly, also without a start: the listener is then not joinable and the
    // join is skipped. The lifecycle mutex is held during the join, so a request handler must
    // never take it.
    void stop() {
        const std::lock_guard lock(m_lifecycleMutex);
        // Connections go first, so requests released below have nobody left to answer.
        m_server.closeAllConnections();
        // Has to come before the join. The accept loop finishes only after its worker threads
        // have, and a worker holding a silent request waits for exactly this signal.
        m_stopping.raise();
        m_server.stop();
        if (m_listener.joinable()) {
            m_listener.join();
        }
    }

    // 0 until start() has succeeded; the number is kept after stop().
    int port() const { return m_port; }

    std::string baseUrl() const {
        return "http://" + std::string(kListenHost) + ":" + std::to_string(m_port) +
               m_config.prefix;
    }

    // Applies to requests handled from now on. One that is already being held keeps the fault it
    // read on arrival.
    void setFault(Fault fault) { m_fault = fault; }

    // Passing nullopt brings back the normal answers. The value is read after the delay, so a
    // change also reaches requests that are still being delayed.
    void setCannedAnswer(std::optional<CannedAnswer> answer) {
        const std::lock_guard lock(m_cannedMutex);
        m_canned = std::move(answer);
    }
    void setDelayMs(int ms) { m_delayMs = ms; }
    void setTrickleIntervalMs(int ms) { m_trickleIntervalMs = ms; }

    std::size_t peakConnections() const { return m_server.peakConnections(); }

    // Counts every request that reached the handler, including those still held and those refused
    // later.
    std::size_t requestCount() const {
        const std::lock_guard lock(m_pathsMutex);
        return m_requestedPaths.size();
    }

    std::vector<std::string> requestedPaths() const {
        const std::lock_guard lock(m_pathsMutex);
        return m_requestedPaths;
    }

private:
    static DemoConfig WithNormalizedPrefix(DemoConfig config) {
        // A configuration built in code has not been through the INI reader, so the prefix is
        // normalized here too. If that is impossible the text is kept as given.
        config.prefix = NormalizePrefix(config.prefix).value_or(config.prefix);
        return config;
    }

    void configureServer() {
        // httplib owns the queue it gets from this factory.
        m_server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        // The callback works on the socket before it is bound, so it has to be registered before
        // start().
        m_server.set_socket_options(AllowReuseOfRecentlyClosedPort);
        m_server.set_keep_alive_max_count(kRequestsPerConnection);
        // Answers go out at once; otherwise a reused connection waits for the client's
        // delayed acknowledgement on every response.
        m_server.set_tcp_nodelay(true);
        // Every request is handled here, before httplib's pattern router: the router matches
        // decoded paths, which loses the difference between '/' and an encoded "%2F" in an id.
        m_server.set_pre_routing_handler(
            [this](const Request& req, Response& res) { return handle(req, res); });
        m_server.set_error_handler(FillEmptyErrorBody);
    }

    // Returns the port actually bound, or a value that is not positive on failure. The range is
    // checked again because the configuration need not come from a file.
    int bindListeningSocket() {
        if (m_config.port < 0 || m_config.port > kMaxPort) {
            return -1;
        }
        if (m_config.port == 0) {
            // The system chooses the port, and the result is the only place to learn which one it
            // was.
            return m_server.bind_to_any_port(kListenHost);
        }
        return m_server.bind_to_port(kListenHost, m_config.port) ? m_config.port : -1;
    }

    // httplib's stop() has no effect until its accept loop runs, so start() waits for that.
    void waitUntilAccepting() const {
        while (!m_server.is_running() && !m_listenerFinished) {
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    // Returns Handled on every path, so httplib's own routing never runs. The order matters: the
    // path is recorded before any hold, so a caller can see that a silent request has arrived.
    HandlerResponse handle(const Request& req, Response& res) {
        recordRequest(req);
        // Read once, so a setFault call during the delay cannot change the fault halfway through a
        // request.
        const Fault fault = m_fault;
        if (fault == Fault::Silent) {
            m_stopping.waitUntilRaised();
            answerStopping(res);
            return HandlerResponse::Handled;
        }
        // A delay of 0 or less skips the wait altogether. The wait returns true only if the
        // service is stopping; after a full delay the request is answered normally.
        if (const int delay = m_delayMs; delay > 0 && m_stopping.waitFor(milliseconds(delay))) {
            answerStopping(res);
            return HandlerResponse::Handled;
        }
        answer(req, res, fault);
        return HandlerResponse::Handled;
    }

    // Requests released by stop() answer this, but their connections are already shut down,
    // so it never reaches a client.
    static void answerStopping(Response& res) {
        SetText(res, 503, "503 Service Unavailable: the demo service is stopping");
    }

    void recordRequest(const Request& req) {
        const std::lock_guard lock(m_pathsMutex);
        // Uses the raw request target, the same source that MatchRoute gets its path from.
        m_requestedPaths.emplace_back(PathOfTarget(req.target));
    }

    // Returns a copy, so the mutex is not held while the answer is being built and a setter can
    // replace the value meanwhile.
    std::optional<CannedAnswer> cannedAnswer() const {
        const std::lock_guard lock(m_cannedMutex);
        return m_canned;
    }

    void answer(const Request& req, Response& res, Fault fault) {
        // Comes before the method, path and password checks, so a canned answer also goes to a
        // POST or to a client without credentials. With taskListOnly set, requests for anything
        // else carry on below as usual.
        if (const auto canned = cannedAnswer()) {
            const auto route = MatchRoute(PathOfTarget(req.target), m_config.prefix);
            if (!canned->taskListOnly || (route && route->kind == Route::Kind::TaskList)) {
                SetCanned(res, *canned);
                return;
            }
        }
        // HEAD takes the same path as GET; httplib leaves out the body itself.
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET");
            SetText(res, 405, "405 Method Not Allowed: only GET is supported");
            return;
        }
        const auto route = MatchRoute(PathOfTarget(req.target), m_config.prefix);
        // An unknown path gets 404 before any credentials are looked at.
        if (!route) {
            SetText(res, 404, "404 Not Found: no such page");
            return;
        }
        // Tested before authentication because some phases must answer without regard to the
        // password. Report requests are not affected and go on below.
        if (fault == Fault::Flapping && route->kind == Route::Kind::TaskList) {
            answerFlapping(req, res);
            return;
        }
        const DemoAccount* account = authenticatedAccount(req);
        if (account == nullptr) {
            SetUnauthorized(res);
            return;
        }
        // The account's setting wins whenever it has one, even Fault::None: with a service-wide
        // "cut", an account with fault = none still gets whole documents.
        const Fault own = account->fault.value_or(fault);
        if (own == Fault::Reset) {
            // The connection is picked by the client's port. This comes after authentication, so a
            // wrong password gets a 401 and not a reset. The response is filled in only because
            // httplib still expects one from the handler.
            m_server.resetConnectionFrom(req.remote_port);
            answerStopping(res);
            return;
        }
        answerAuthenticated(*route, *account, own, res);
    }

    // The next phase of the flapping cycle. Phases that answer a task list still ask for the
    // account, so that a wrong password is refused as always.
    void answerFlapping(const Request& req, Response& res) {
        // The atomic increment gives simultaneous requests different places in the cycle. The
        // counter is shared by all accounts and is not reset when the fault changes.
        const std::size_t request = m_flappingRequests++;
        // The remainder wraps around: in a cycle of 8 phases, the request counted as 9 would get
        // the phase at index 1.
        const FlapPhase phase = kFlappingCycle[request % kFlappingCycle.size()];
        switch (phase) {
            case FlapPhase::ServerError:
                SetText(res, 500, "500 Internal Server Error: the task list could not be read");
                return;
            case FlapPhase::Reset:
                m_server.resetConnectionFrom(req.remote_port);
                answerStopping(res);
                return;
            case FlapPhase::Unauthorized:
                SetUnauthorized(res);
                return;
            case FlapPhase::Slow:
                // This pause is added to any general delay, which handle() has already waited out.
                // Afterwards the request is answered with the ordinary list.
                if (m_stopping.waitFor(milliseconds(kFlappingSlowMs))) {
                    answerStopping(res);
                    return;
                }
                break;
            default:
                break;
        }
        const DemoAccount* account = authenticatedAccount(req);
        if (account == nullptr) {
            SetUnauthorized(res);
            return;
        }
        answerFlappingList(phase, *account, res);
    }

    void answerFlappingList(FlapPhase phase, const DemoAccount& account, Response& res) const {
        switch (phase) {
            case FlapPhase::CutShort:
                SetCutShortDocument(res, taskListOf(account), kUtf8XmlType);
                return;
            case FlapPhase::LargeList:
                // This list and the empty one do not depend on the account, and rawText is not
                // applied to them.
                SetDocument(res, TaskListDocument(m_flappingLargeTasks, kUtf8), kUtf8XmlType);
                return;
            case FlapPhase::EmptyList:
                SetDocument(res, TaskListDocument({}, kUtf8), kUtf8XmlType);
                return;
            // Covers the slow phase as well as those with nothing special about them.
            default:
                SetDocument(res, taskListOf(account), kUtf8XmlType);
                return;
        }
    }

    std::string taskListOf(const DemoAccount& account, std::string_view encoding = kUtf8) const {
        return TaskListDocument(tasksOf(account), encoding,
                                m_config.rawText ? TextBytes::Raw : TextBytes::Escaped);
    }

    // Works in two stages. The faults tested first replace the body without calling replyFor, so
    // even a report for an unknown task gets them with status 200. The remaining ones alter a real
    // document, and a 404 or 500 from replyFor goes out unaltered.
    void answerAuthenticated(const Route& route, const DemoAccount& account, Fault fault,
                             Response& res) {
        if (fault == Fault::EmptyBody) {
            SetDocument(res, {}, kUtf8XmlType);
            return;
        }
        if (fault == Fault::Oversized) {
            SetOversizedDocument(res);
            return;
        }
        if (fault == Fault::NonXml) {
            res.status = 200;
            res.set_content(kBadGatewayPage, kHtmlType);
            return;
        }
        if (fault == Fault::Endless) {
            SetEndlessBody(res);
            return;
        }
        if (fault == Fault::BadChunked) {
            SetBadlyChunkedDocument(res);
            return;
        }

        const bool inGb18030 = fault == Fault::Gb18030;
        // The encoding given here changes only the XML declaration; the reply's text is still
        // UTF-8 until setGb18030Document converts it.
        Reply reply = replyFor(route, account, inGb18030 ? kGb18030 : kUtf8);
        if (reply.status != 200) {
            SetText(res, reply.status, reply.body);
        } else if (inGb18030) {
            setGb18030Document(res, reply.body);
        } else if (fault == Fault::CutShort) {
            SetCutShortDocument(res, std::move(reply.body), kUtf8XmlType);
        } else if (fault == Fault::Trickle) {
            SetTrickledDocument(res, std::move(reply.body), m_trickleIntervalMs, m_stopping);
        } else if (fault == Fault::HugeHeader) {
            // The document itself is intact; the oversized header is the only thing wrong with
            // this answer.
            res.set_header("X-Padding", std::string(kHugeHeaderBytes, 'p'));
            SetDocument(res, reply.body, kUtf8XmlType);
        } else {
            SetDocument(res, reply.body, kUtf8XmlType);
        }
    }

    // The document already declares GB18030 although its bytes are UTF-8, so it must not be sent
    // unconverted. If conversion fails the client gets a 500 in plain text.
    static void setGb18030Document(Response& res, const std::string& utf8Document) {
        const auto converted = ConvertUtf8ToGb18030(utf8Document);
        if (!converted) {
            SetText(res, 500, "500 Internal Server Error: cannot convert to GB18030");
            return;
        }
        SetDocument(res, *converted, kGb18030XmlType);
    }

    Reply replyFor(const Route& route, const DemoAccount& account,
                   std::string_view encoding) const {
        const std::vector<DemoTask>& tasks = tasksOf(account);
        if (route.kind == Route::Kind::TaskList) {
            return {200, taskListOf(account, encoding)};
        }
        // Searches the list that is actually served. With generated tasks switched on, an id that
        // exists only in the account's own list gives a 404.
        const auto task = std::ranges::find(tasks, route.taskId, &DemoTask::id);
        if (task == tasks.end()) {
            return {404, "404 Not Found: no task with id " + route.taskId};
        }
        // The task still appears in the task list; only its report fails.
        if (task->brokenReport) {
            return {500, "500 Internal Server Error: the report could not be generated"};
        }
        return {200, ReportDocument(*task, m_config.reportRows, encoding)};
    }

    // Returns a pointer into m_config.accounts, valid as long as the Impl because the
    // configuration is const. nullptr stands for unusable credentials as well as for wrong ones.
    const DemoAccount* authenticatedAccount(const Request& req) const {
        const auto credentials = ParseBasicAuthorization(req.get_header_value("Authorization"));
        if (!credentials) {
            return nullptr;
        }
        const auto matches = [&](const DemoAccount& account) {
            return account.user == credentials->user && account.password == credentials->password;
        };
        const auto account = std::ranges::find_if(m_config.accounts, matches);
        return account == m_config.accounts.end() ? nullptr : &*account;
    }

    // A positive largeTaskCount replaces the tasks of every account by the same generated list. A
    // reference is returned, so a long list is not copied for each request.
    const std::vector<DemoTask>& tasksOf(const DemoAccount& account) const {
        return m_config.largeTaskCount > 0 ? m_generatedTasks : account.tasks;
    }

    // Must stay the first member: members are initialized in declaration order, and several below
    // are built from it. Being const, it can be read by all worker threads without a lock.
    const DemoConfig m_config;
    const std::vector<DemoTask> m_generatedTasks;
    const std::vector<DemoTask> m_flappingLargeTasks;
    std::atomic<std::size_t> m_flappingRequests{0};
    std::atomic<Fault> m_fault;
    // Mutable so that const readers can lock it; m_pathsMutex is mutable for the same reason.
    mutable std::mutex m_cannedMutex;
    std::optional<CannedAnswer> m_canned;
    std::atomic<int> m_delayMs;
    std::atomic<int> m_trickleIntervalMs;

    mutable std::mutex m_pathsMutex;
    std::vector<std::string> m_requestedPaths;

    // Declared before m_server and so destroyed after it, as trickled answers held by the server
    // refer to this signal.
    StopSignal m_stopping;
    std::mutex m_lifecycleMutex;
    // Atomic because port() and baseUrl() read it without taking the lifecycle mutex.
    std::atomic<int> m_port{0};
    std::atomic<bool> m_listenerFinished{false};
    TrackingServer m_server;
    std::thread m_listener;
};

DemoService::DemoService(DemoConfig config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

// Defaulted here rather than in the class because deleting m_impl requires the complete Impl type.
DemoService::~DemoService() = default;

bool DemoService::start() {
    return m_impl->start();
}

void DemoService::stop() {
    m_impl->stop();
}

int DemoService::port() const {
    return m_impl->port();
}

std::string DemoService::baseUrl() const {
    return m_impl->baseUrl();
}

void DemoService::setFault(Fault f) {
    m_impl->setFault(f);
}

void DemoService::setCannedAnswer(std::optional<CannedAnswer> answer) {
    m_impl->setCannedAnswer(std::move(answer));
}

void DemoService::setDelayMs(int ms) {
    m_impl->setDelayMs(ms);
}

void DemoService::setTrickleIntervalMs(int ms) {
    m_impl->setTrickleIntervalMs(ms);
}

std::size_t DemoService::peakConnections() const {
    return m_impl->peakConnections();
}

std::size_t DemoService::requestCount() const {
    return m_impl->requestCount();
}

std::vector<std::string> DemoService::requestedPaths() const {
    return m_impl->requestedPaths();
}

// Works on a copy of the paths, so requests arriving meanwhile are not counted. The comparison is
// purely textual: the suffix "1" matches paths ending in "/1" and in "/11", so a leading slash is
// needed for an exact last segment. An empty suffix counts everything.
std::size_t DemoService::requestCountFor(std::string_view pathSuffix) const {
    const std::vector<std::string> paths = requestedPaths();
    return static_cast<std::size_t>(std::ranges::count_if(
        paths, [pathSuffix](const std::string& path) { return path.ends_with(pathSuffix); }));
}

}  // namespace zarvo::demo
