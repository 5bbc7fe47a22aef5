/*
 * Runs an HTTP server on the local machine that serves task lists and reports, and misbehaves on
 * request in the way the current Fault selects. DemoService forwards to Impl, whose listener
 * thread runs httplib's accept loop while worker threads take each request through handle(), which
 * records and perhaps holds it, and answer(), which picks the response. Settings that can change
 * while running are atomics or sit behind a mutex; the configuration itself is constant. Held
 * requests wait on a StopSignal, which stop() raises before it joins the listener. A stopped
 * service cannot be started again.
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

// The loopback address, so the service can be reached from this machine only.
constexpr char kListenHost[] = "127.0.0.1";
// Enough workers that many held (delayed or silent) requests do not stall the others.
constexpr std::size_t kWorkerThreads = 32;
// Caps how many requests httplib serves on one kept-alive connection before closing it.
constexpr std::size_t kRequestsPerConnection = 100;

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
            // Setting the flag under the mutex means a waiter cannot check it, miss the change and
            // then sleep through the notification. The flag is not lowered again, so later waits
            // return at once.
            const std::lock_guard lock(mutex_);
            raised_ = true;
        }
        // Several workers may be waiting, and all of them have to wake.
        changed_.notify_all();
    }

    bool raised() const {
        const std::lock_guard lock(mutex_);
        return raised_;
    }

    // Sleeps for the duration unless the signal comes first; returns whether it came.
    bool waitFor(milliseconds duration) {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wake-ups and a signal raised before the wait began. The
        // result is the flag's value, so false means that the full duration has passed.
        return changed_.wait_for(lock, duration, [this] { return raised_; });
    }

    void waitUntilRaised() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

// What replyFor found: the document in body for status 200, otherwise a plain error text.
struct Reply {
    int status = 200;
    std::string body;
};

void SetText(Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", kPlainTextType);
}

void SetUnauthorized(Response& res) {
    // This header makes the answer a Basic authentication challenge, which clients need in order
    // to know how to log in.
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
    // Both sizes must be taken before the lambda's capture moves the document away.
    const std::size_t fullSize = document.size();
    const std::size_t halfSize = fullSize / 2;
    res.set_content_provider(
        fullSize, contentType,
        [document = std::move(document), halfSize](std::size_t offset, std::size_t,
                                                   httplib::DataSink& sink) {
            // httplib calls the provider again with the offset reached so far. For 101 bytes, 50
            // are sent and the next call, at offset 50, ends here.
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
        // Shared by all transfers and only read after the first use, so parallel requests do not
        // copy 64 KiB each.
        static const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tasks>";
        static const std::string filler(64 * 1024, ' ');
        if (offset >= kOversizedBodyBytes) {
            sink.done();
            return true;
        }
        const std::string& block = offset == 0 ? head : filler;
        // Shortens the last block so that the body ends at exactly kOversizedBodyBytes; the next
        // call then finishes the response properly.
        const std::size_t length = std::min(block.size(), kOversizedBodyBytes - offset);
        return sink.write(block.data(), length);
    });
}

// The whole document with its length announced, one byte after each pause, until it is all out,
// the client hangs up or the service stops.
void SetTrickledDocument(Response& res, std::string document, int intervalMs,
                         StopSignal& stopping) {
    res.status = 200;
    // Read before the document is moved into the lambda below.
    const std::size_t size = document.size();
    // The lambda keeps a reference to the signal. It outlives the transfer because Impl's
    // destructor calls stop(), which joins the listener before the members are destroyed.
    res.set_content_provider(size, kUtf8XmlType,
                             [document = std::move(document), intervalMs, &stopping](
                                 std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The pause comes before the first byte too: 2000 bytes at 50 ms
                                 // each take 100 seconds. Waiting on the signal instead of
                                 // sleeping lets stop() interrupt it.
                                 if (stopping.waitFor(milliseconds(intervalMs))) {
                                     return false;
                                 }
                                 return sink.write(document.data() + offset, 1);
                             });
}

// A body without end, in chunks, as fast as the client takes it; ends when the client hangs up.
void SetEndlessBody(Response& res) {
    res.status = 200;
    res.set_chunked_content_provider(kUtf8XmlType, [](std::size_t offset, httplib::DataSink& sink) {
        static const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tasks>";
        static const std::string filler(64 * 1024, ' ');
        // The opening goes out once, at offset 0; the blanks that follow are legal inside the open
        // element, so a parser keeps waiting for more. As done() is not called, a failed write is
        // what ends the transfer.
        return sink.write(offset == 0 ? head.data() : filler.data(),
                          offset == 0 ? head.size() : filler.size());
    });
}

// Claims chunked transfer encoding, then sends chunk sizes that are no hexadecimal numbers.
void SetBadlyChunkedDocument(Response& res) {
    res.status = 200;
    res.set_header("Transfer-Encoding", "chunked");
    // A provider without a length makes httplib send the bytes unframed. Together with the header
    // set by hand, the client takes "zz" for a chunk size.
    res.set_content_provider(kUtf8XmlType, [](std::size_t, httplib::DataSink& sink) {
        static const std::string body = "zz\r\n<tasks></tasks>\r\n0\r\n\r\n";
        const bool written = sink.write(body.data(), body.size());
        sink.done();
        return written;
    });
}

// Texts for errors httplib detects itself, such as a malformed request line.
void FillEmptyErrorBody(const Request&, Response& res) {
    // httplib calls this for error statuses set by our own handlers too, so a response that
    // already has a body or a provider must be left alone.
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
        // Other statuses keep the general word, as in "500 Error".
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

// Holds all of the service's state and behaviour. Public methods are called from the owner's
// threads, the private request methods from httplib's workers, so whatever both sides touch is
// atomic, locked or constant.
class DemoService::Impl {
public:
    // Members are initialised in the order they are declared, so config_ must stay ahead of those
    // built from it. Both generated lists are made once here and are not changed afterwards; a
    // largeTaskCount of 0 gives an empty one.
    explicit Impl(DemoConfig config)
        : config_(WithNormalizedPrefix(std::move(config))),
          generatedTasks_(GeneratedTasks(config_.largeTaskCount)),
          flappingLargeTasks_(GeneratedTasks(kFlappingLargeTaskCount)),
          fault_(config_.fault),
          delayMs_(config_.delayMs),
          trickleIntervalMs_(config_.trickleIntervalMs) {
        configureServer();
    }

    // Destroying a std::thread that is still joinable terminates the program, so the listener has
    // to be joined first. After an explicit stop() there is nothing left to join.
    ~Impl() { stop(); }

    // The request handler captures this, so the object must stay where it was built.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool start() {
        const std::lock_guard lock(lifecycleMutex_);
        // Refuses a second start while running and any start after stop(), since the signal stays
        // raised. After a failed bind neither holds, so start() may be tried again.
        if (listener_.joinable() || stopping_.raised()) {
            return false;
        }
        const int boundPort = bindListeningSocket();
        if (boundPort <= 0) {
            return false;
        }
        // Stores the port really bound, which differs from the configured one when that is 0.
        port_ = boundPort;
        server_.widenListenBacklog();
        listener_ = std::thread([this] {
            server_.listen_after_bind();
            // Set when the accept loop ends for whatever reason, so that waitUntilAccepting does
            // not wait forever for a loop that has already returned.
            listenerFinished_ = true;
        });
        // Runs with lifecycleMutex_ held, so a stop() from another thread has to wait until the
        // server can be stopped.
        waitUntilAccepting();
        return true;
    }

    void stop() {
        const std::lock_guard lock(lifecycleMutex_);
        // Connections go first, so requests released below have nobody left to answer.
        server_.closeAllConnections();
        // Must come before the join: a worker held in a silent or delayed request would otherwise
        // keep the listener thread from finishing.
        stopping_.raise();
        server_.stop();
        // False when the service was not started or has been stopped before, which makes repeated
        // calls harmless.
        if (listener_.joinable()) {
            listener_.join();
        }
    }

    int port() const { return port_; }

    std::string baseUrl() const {
        // Useful only after a successful start(), because the port is 0 until then.
        return "http://" + std::string(kListenHost) + ":" + std::to_string(port_) + config_.prefix;
    }

    void setFault(Fault fault) { fault_ = fault; }

    void setCannedAnswer(std::optional<CannedAnswer> answer) {
        // An empty optional switches canned answers off again. The lock keeps a worker from
        // copying the answer while it is being replaced.
        const std::lock_guard lock(cannedMutex_);
        canned_ = std::move(answer);
    }
    void setDelayMs(int ms) { delayMs_ = ms; }
    void setTrickleIntervalMs(int ms) { trickleIntervalMs_ = ms; }

    std::size_t requestCount() const {
        const std::lock_guard lock(pathsMutex_);
        return requestedPaths_.size();
    }

    std::vector<std::string> requestedPaths() const {
        const std::lock_guard lock(pathsMutex_);
        // Returns a copy made under the lock, since workers may append to the list at any moment.
        return requestedPaths_;
    }

private:
    static DemoConfig WithNormalizedPrefix(DemoConfig config) {
        // A prefix that NormalizePrefix rejects is kept as given instead of failing the
        // construction.
        config.prefix = NormalizePrefix(config.prefix).value_or(config.prefix);
        return config;
    }

    void configureServer() {
        // httplib owns the queue it gets from this factory.
        server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        server_.set_socket_options(AllowReuseOfRecentlyClosedPort);
        server_.set_keep_alive_max_count(kRequestsPerConnection);
        // Answers go out at once; otherwise a reused connection waits for the client's
        // delayed acknowledgement on every response.
        server_.set_tcp_nodelay(true);
        // Every request is handled here, before httplib's pattern router: the router matches
        // decoded paths, which loses the difference between '/' and an encoded "%2F" in an id.
        server_.set_pre_routing_handler(
            [this](const Request& req, Response& res) { return handle(req, res); });
        // Reached for error responses, to give those without a body a short text.
        server_.set_error_handler(FillEmptyErrorBody);
    }

    int bindListeningSocket() {
        // A configuration built in code has not been through the INI reader's range check, so the
        // port is checked again; -1 makes start() return false.
        if (config_.port < 0 || config_.port > kMaxPort) {
            return -1;
        }
        if (config_.port == 0) {
            // The system picks a free port and httplib returns its number.
            return server_.bind_to_any_port(kListenHost);
        }
        return server_.bind_to_port(kListenHost, config_.port) ? config_.port : -1;
    }

    // httplib's stop() has no effect until its accept loop runs, so start() waits for that.
    void waitUntilAccepting() const {
        // Checks both conditions every millisecond: the loop is running, or it has already ended
        // without getting there.
        while (!server_.is_running() && !listenerFinished_) {
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    // Every path returns Handled, which keeps httplib from going on to its own routing.
    HandlerResponse handle(const Request& req, Response& res) {
        // Comes before any waiting, so a held request is counted as soon as it arrives.
        recordRequest(req);
        // Read once and passed on, so a setFault() during the request cannot mix two behaviours in
        // one answer.
        const Fault fault = fault_;
        if (fault == Fault::Silent) {
            // Silence comes before any check of path or password, so even a request that would be
            // refused gets no reply.
            stopping_.waitUntilRaised();
            answerStopping(res);
            return HandlerResponse::Handled;
        }
        // A delay of 0 or less skips the wait. When the wait returns true the service is stopping,
        // and the normal answer is no longer prepared.
        if (const int delay = delayMs_; delay > 0 && stopping_.waitFor(milliseconds(delay))) {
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
        const std::lock_guard lock(pathsMutex_);
        // Keeps the path as the client sent it, percent-encoding included, rather than httplib's
        // decoded one.
        requestedPaths_.emplace_back(PathOfTarget(req.target));
    }

    std::optional<CannedAnswer> cannedAnswer() const {
        const std::lock_guard lock(cannedMutex_);
        // Hands out a copy, so the lock is not held while the response is built.
        return canned_;
    }

    // The order of the checks decides who wins: a canned answer, then the method, the path, the
    // flapping cycle, the password, a reset, and last the document with its remaining faults.
    void answer(const Request& req, Response& res, Fault fault) {
        if (const auto canned = cannedAnswer()) {
            const auto route = MatchRoute(PathOfTarget(req.target), config_.prefix);
            // A canned answer skips the method and password checks. With taskListOnly set,
            // requests for other paths go on to the normal handling below.
            if (!canned->taskListOnly || (route && route->kind == Route::Kind::TaskList)) {
                SetCanned(res, *canned);
                return;
            }
        }
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET");
            SetText(res, 405, "405 Method Not Allowed: only GET is supported");
            return;
        }
        const auto route = MatchRoute(PathOfTarget(req.target), config_.prefix);
        if (!route) {
            SetText(res, 404, "404 Not Found: no such page");
            return;
        }
        // Comes before the password check because some phases answer without looking at the
        // credentials. Reports are not affected by this fault and get their normal answer.
        if (fault == Fault::Flapping && route->kind == Route::Kind::TaskList) {
            answerFlapping(req, res);
            return;
        }
        const DemoAccount* account = authenticatedAccount(req);
        if (account == nullptr) {
            SetUnauthorized(res);
            return;
        }
        // Placed after the password check, so a wrong password still gets its 401 instead of a
        // reset.
        if (fault == Fault::Reset) {
            // The client's port identifies which of the open connections to reset.
            server_.resetConnectionFrom(req.remote_port);
            answerStopping(res);
            return;
        }
        answerAuthenticated(*route, *account, fault, res);
    }

    // The next phase of the flapping cycle. Phases that answer a task list still ask for the
    // account, so that a wrong password is refused as always.
    void answerFlapping(const Request& req, Response& res) {
        // The atomic increment gives parallel requests different numbers and so successive phases.
        // The remainder starts the cycle over after its last entry. Changing the fault does not
        // reset the counter, so the cycle resumes where it left off.
        const std::size_t request = flappingRequests_++;
        const FlapPhase phase = kFlappingCycle[request % kFlappingCycle.size()];
        switch (phase) {
            case FlapPhase::ServerError:
                SetText(res, 500, "500 Internal Server Error: the task list could not be read");
                return;
            case FlapPhase::Reset:
                server_.resetConnectionFrom(req.remote_port);
                answerStopping(res);
                return;
            case FlapPhase::Unauthorized:
                SetUnauthorized(res);
                return;
            case FlapPhase::Slow:
                if (stopping_.waitFor(milliseconds(kFlappingSlowMs))) {
                    answerStopping(res);
                    return;
                }
                // After its pause the slow phase continues to the password check and the normal
                // list.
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
                // The same generated list for any account, whatever tasks it has of its own.
                SetDocument(res, TaskListDocument(flappingLargeTasks_, kUtf8), kUtf8XmlType);
                return;
            case FlapPhase::EmptyList:
                // A complete document without a single task, unlike the EmptyBody fault, which
                // sends no bytes at all.
                SetDocument(res, TaskListDocument({}, kUtf8), kUtf8XmlType);
                return;
            default:
                // Phases without a special list, the slow one among them, send the account's
                // normal one.
                SetDocument(res, taskListOf(account), kUtf8XmlType);
                return;
        }
    }

    std::string taskListOf(const DemoAccount& account, std::string_view encoding = kUtf8) const {
        return TaskListDocument(tasksOf(account), encoding,
                                config_.rawText ? TextBytes::Raw : TextBytes::Escaped);
    }

    void answerAuthenticated(const Route& route, const DemoAccount& account, Fault fault,
                             Response& res) {
        // These first faults replace the answer without looking at the route, so even a report for
        // an unknown task id gets them instead of a 404.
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
        Reply reply = replyFor(route, account, inGb18030 ? kGb18030 : kUtf8);
        // Error texts go out whole and in UTF-8; the faults below apply to real documents only.
        if (reply.status != 200) {
            SetText(res, reply.status, reply.body);
        } else if (inGb18030) {
            setGb18030Document(res, reply.body);
        } else if (fault == Fault::CutShort) {
            SetCutShortDocument(res, std::move(reply.body), kUtf8XmlType);
        } else if (fault == Fault::Trickle) {
            // The interval is read now and stays fixed for this transfer; a later
            // setTrickleIntervalMs() affects later responses.
            SetTrickledDocument(res, std::move(reply.body), trickleIntervalMs_, stopping_);
        } else if (fault == Fault::HugeHeader) {
            res.set_header("X-Padding", std::string(kHugeHeaderBytes, 'p'));
            SetDocument(res, reply.body, kUtf8XmlType);
        } else {
            // Also serves reports while the flapping fault is set.
            SetDocument(res, reply.body, kUtf8XmlType);
        }
    }

    static void setGb18030Document(Response& res, const std::string& utf8Document) {
        const auto converted = ConvertUtf8ToGb18030(utf8Document);
        // Without a converted text the UTF-8 bytes would go out under a GB18030 label, so an error
        // is sent instead.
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
        // The id must match exactly. It is looked up in the list the account is shown, so with
        // generated tasks the ids from the configuration give a 404.
        const auto task = std::ranges::find(tasks, route.taskId, &DemoTask::id);
        if (task == tasks.end()) {
            return {404, "404 Not Found: no task with id " + route.taskId};
        }
        if (task->brokenReport) {
            return {500, "500 Internal Server Error: the report could not be generated"};
        }
        // A failing task still has a report; its flag only changes the figures in it.
        return {200, ReportDocument(*task, config_.reportRows, encoding)};
    }

    // Returns null for a missing or unreadable header as well as for a wrong name or password, so
    // the client cannot tell these apart. The pointer leads into config_, which does not change,
    // and stays valid as long as Impl does.
    const DemoAccount* authenticatedAccount(const Request& req) const {
        const auto credentials = ParseBasicAuthorization(req.get_header_value("Authorization"));
        if (!credentials) {
            return nullptr;
        }
        const auto matches = [&](const DemoAccount& account) {
            return account.user == credentials->user && account.password == credentials->password;
        };
        const auto account = std::ranges::find_if(config_.accounts, matches);
        return account == config_.accounts.end() ? nullptr : &*account;
    }

    const std::vector<DemoTask>& tasksOf(const DemoAccount& account) const {
        // Above 0, all accounts share the generated list and their own tasks are ignored. Both
        // lists belong to Impl, so the returned reference outlives the request.
        return config_.largeTaskCount > 0 ? generatedTasks_ : account.tasks;
    }

    // Constant after construction, which is why workers read it without a lock.
    const DemoConfig config_;
    const std::vector<DemoTask> generatedTasks_;
    const std::vector<DemoTask> flappingLargeTasks_;
    std::atomic<std::size_t> flappingRequests_{0};
    std::atomic<Fault> fault_;
    mutable std::mutex cannedMutex_;
    std::optional<CannedAnswer> canned_;
    std::atomic<int> delayMs_;
    std::atomic<int> trickleIntervalMs_;

    mutable std::mutex pathsMutex_;
    std::vector<std::string> requestedPaths_;

    StopSignal stopping_;
    std::mutex lifecycleMutex_;
    std::atomic<int> port_{0};
    std::atomic<bool> listenerFinished_{false};
    TrackingServer server_;
    // Members are destroyed from the bottom up, so the thread and the server go before the signal,
    // locks and lists that request handlers use.
    std::thread listener_;
};

DemoService::DemoService(DemoConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Defined here because unique_ptr needs the complete Impl type to delete it.
DemoService::~DemoService() = default;

bool DemoService::start() {
    return impl_->start();
}

void DemoService::stop() {
    impl_->stop();
}

int DemoService::port() const {
    return impl_->port();
}

std::string DemoService::baseUrl() const {
    return impl_->baseUrl();
}

void DemoService::setFault(Fault f) {
    impl_->setFault(f);
}

void DemoService::setCannedAnswer(std::optional<CannedAnswer> answer) {
    impl_->setCannedAnswer(std::move(answer));
}

void DemoService::setDelayMs(int ms) {
    impl_->setDelayMs(ms);
}

void DemoService::setTrickleIntervalMs(int ms) {
    impl_->setTrickleIntervalMs(ms);
}

std::size_t DemoService::requestCount() const {
    return impl_->requestCount();
}

std::vector<std::string> DemoService::requestedPaths() const {
    return impl_->requestedPaths();
}

std::size_t DemoService::requestCountFor(std::string_view pathSuffix) const {
    // Works on a copy, so requests arriving meanwhile are not counted. An empty suffix matches
    // every path, and an encoded id must be given in the encoded form the client sent.
    const std::vector<std::string> paths = requestedPaths();
    return static_cast<std::size_t>(std::ranges::count_if(
        paths, [pathSuffix](const std::string& path) { return path.ends_with(pathSuffix); }));
}

}  // namespace zarvo::demo
