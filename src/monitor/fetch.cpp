#include "monitor/fetch.h"

#include "monitor/curl_handles.h"
#include "storage/staged_file.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

namespace zarvo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long after a transfer's deadline libcurl's own time-out ends it, if the progress calls
// that check the deadline have not (they come at least once a second).
constexpr long kDeadlineBackstopMs = 2'000;

// Where a transfer's body goes, how much of it there may be, when a byte last arrived and by
// when the whole transfer must have ended.
struct BodySink {
    StagedFile* file = nullptr;
    std::int64_t written = 0;
    std::int64_t maxBytes = kMaxDocumentBytes;
    bool oversized = false;
    bool writeFailed = false;
    SteadyClock::time_point lastByte = SteadyClock::now();
    SteadyClock::duration stallLimit = std::chrono::seconds(20);
    bool stalled = false;
    SteadyClock::time_point deadline = SteadyClock::time_point::max();
    bool timedOut = false;
};

// Appends one block of the body to the staged file. A short count makes libcurl abort the
// transfer, which is how a body past the size cap, or one that cannot be stored, is stopped.
size_t WriteBodyBlock(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<BodySink*>(userData);
    const size_t bytes = size * count;
    sink->lastByte = SteadyClock::now();
    if (sink->written + static_cast<std::int64_t>(bytes) > sink->maxBytes) {
        sink->oversized = true;
        return 0;
    }
    if (!sink->file->write(std::string_view(data, bytes))) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += static_cast<std::int64_t>(bytes);
    return bytes;
}

// Header lines are bytes that arrive too.
size_t ReadHeaderLine(char*, size_t size, size_t count, void* userData) {
    static_cast<BodySink*>(userData)->lastByte = SteadyClock::now();
    return size * count;
}

// Called by libcurl at least once a second while a transfer runs: ends it when its deadline has
// passed, or when nothing has arrived for the stall limit. libcurl's own low-speed rule would
// also end a link that is slow but still moving.
int CheckLimits(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<BodySink*>(userData);
    const SteadyClock::time_point now = SteadyClock::now();
    if (now >= sink->deadline) {
        sink->timedOut = true;
        return 1;
    }
    if (now - sink->lastByte > sink->stallLimit) {
        sink->stalled = true;
        return 1;
    }
    return 0;
}

// The path of `url` for messages: never the credentials, the host or the query.
std::string UrlPath(const std::string& url) {
    struct UrlDeleter {
        void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
    };
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* path = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK) {
        return "(unreadable URL)";
    }
    std::string result(path);
    curl_free(path);
    return result;
}

// Applies the options every transfer shares: credentials, body sink, limits. Only http and
// https are spoken, redirects are not followed (libcurl's default) and certificates of https
// hosts are verified (libcurl's default).
void ConfigureTransfer(CURL* handle, const FetchJob& job, const std::string& userName,
                       const std::string& password, BodySink& sink, const FetchOptions& options) {
    curl_easy_setopt(handle, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, userName.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBodyBlock);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ReadHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CheckLimits);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{options.maxBytes});
    // libcurl's own time-out ends the transfer a little after its deadline, should no progress
    // call come by then; its code 28 is told apart from a connect time-out by the time
    // (FinishTransfer).
    if (options.totalTimeoutMs > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs + kDeadlineBackstopMs);
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

FetchResult CannotWrite(const std::string& fileName, const std::string& reason) {
    std::fprintf(stderr, "cannot write %s: %s\n", fileName.c_str(), reason.c_str());
    return {.curlCode = CURLE_WRITE_ERROR,
            .outcome = FetchOutcome::LocalWriteFailed,
            .localError = reason};
}

// One transfer: its job, handle, staged file and body sink.
struct Transfer {
    const FetchJob* job = nullptr;
    EasyHandle handle;
    std::unique_ptr<StagedFile> staged;
    BodySink sink;
};

// Prepares the transfer of `job`, or says why it cannot run.
std::variant<std::unique_ptr<Transfer>, FetchResult> PrepareTransfer(const FetchJob& job,
                                                                     const std::string& userName,
                                                                     const std::string& password,
                                                                     const FetchOptions& options) {
    auto transfer = std::make_unique<Transfer>();
    transfer->job = &job;
    // Documents are no secret: made like any file, as the user's umask says.
    transfer->staged = std::make_unique<StagedFile>(job.fileName, 0666);
    if (!transfer->staged->isOpen()) {
        return CannotWrite(job.fileName, transfer->staged->error());
    }
    transfer->handle.reset(curl_easy_init());
    if (!transfer->handle) {
        return FetchResult{.curlCode = CURLE_FAILED_INIT};
    }
    const SteadyClock::time_point now = SteadyClock::now();
    transfer->sink = {.file = transfer->staged.get(),
                      .maxBytes = options.maxBytes,
                      .lastByte = now,
                      .stallLimit = std::chrono::milliseconds(options.stallTimeoutMs),
                      .deadline = options.totalTimeoutMs > 0
                                      ? now + std::chrono::milliseconds(options.totalTimeoutMs)
                                      : SteadyClock::time_point::max()};
    ConfigureTransfer(transfer->handle.get(), job, userName, password, transfer->sink, options);
    return transfer;
}

FetchResult AbortedResult() {
    return {.curlCode = CURLE_ABORTED_BY_CALLBACK, .outcome = FetchOutcome::Unreachable};
}

// A transfer ended at its deadline: nothing is stored.
FetchResult TimedOutResult(const Transfer& transfer, long totalTimeoutMs) {
    std::fprintf(stderr, "no complete answer from %s within %ld ms\n",
                 UrlPath(transfer.job->url).c_str(), totalTimeoutMs);
    FetchResult result{.curlCode = CURLE_OPERATION_TIMEDOUT, .outcome = FetchOutcome::TimedOut};
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    return result;
}

// Judges an ended transfer, reports what went wrong, and stores a good body in its file.
FetchResult FinishTransfer(Transfer& transfer, int code, long totalTimeoutMs) {
    const bool pastDeadline = code == CURLE_OPERATION_TIMEDOUT && !transfer.sink.stalled &&
                              SteadyClock::now() >= transfer.sink.deadline;
    if (transfer.sink.timedOut || pastDeadline) {
        return TimedOutResult(transfer, totalTimeoutMs);
    }
    if (transfer.sink.writeFailed) {
        return CannotWrite(transfer.job->fileName, transfer.staged->error());
    }
    if (transfer.sink.stalled) {
        code = CURLE_OPERATION_TIMEDOUT;
    }
    FetchResult result{.curlCode = code};
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_RESPONSE_CODE, &result.httpStatus);
    const bool oversized = transfer.sink.oversized || code == CURLE_FILESIZE_EXCEEDED;
    result.outcome = ClassifyAnswer(code, result.httpStatus, oversized);
    result.oversized = oversized;
    if (oversized) {
        std::fprintf(stderr, "document from %s is larger than %lld bytes, not stored\n",
                     UrlPath(transfer.job->url).c_str(),
                     static_cast<long long>(transfer.sink.maxBytes));
    } else if (code != CURLE_OK) {
        std::fprintf(stderr, "curl told us %d\n", code);
    } else if (result.outcome != FetchOutcome::Ok) {
        std::fprintf(stderr, "HTTP %ld from %s\n", result.httpStatus,
                     UrlPath(transfer.job->url).c_str());
    }
    if (result.outcome == FetchOutcome::Ok && !transfer.staged->commit()) {
        FetchResult failure = CannotWrite(transfer.job->fileName, transfer.staged->error());
        failure.httpStatus = result.httpStatus;
        return failure;
    }
    return result;
}

}  // namespace

FetchOutcome ClassifyAnswer(int curlCode, long status, bool oversized) {
    if (oversized) {
        return FetchOutcome::ServiceError;
    }
    if (curlCode != CURLE_OK) {
        return FetchOutcome::Unreachable;
    }
    if (status >= 200 && status < 300) {
        return FetchOutcome::Ok;
    }
    if (status == 401 || status == 403) {
        return FetchOutcome::Rejected;
    }
    return FetchOutcome::ServiceError;
}

std::string TaskListUrl(const std::string& apiBase) {
    return apiBase + "/site/task/list.xml";
}

void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

class ParallelFetch {
public:
    ParallelFetch(const std::vector<FetchJob>& jobs, const std::string& userName,
                  const std::string& password, const FetchOptions& options)
        : m_jobs(jobs),
          m_userName(userName),
          m_password(password),
          m_options(options),
          m_results(jobs.size()),
          m_multi(curl_multi_init()) {}

    std::vector<FetchResult> run(int maxParallel) {
        if (!m_multi) {
            m_results.assign(m_jobs.size(), FetchResult{.curlCode = CURLE_FAILED_INIT});
            return m_results;
        }
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, long{maxParallel});
        // A stop request wakes the wait below at once.
        const std::stop_callback wake(m_options.stop, [this] { curl_multi_wakeup(m_multi.get()); });
        std::size_t next = 0;
        while (next < m_jobs.size() || !m_active.empty()) {
            if (m_options.stop.stop_requested()) {
                abortFrom(next);
                break;
            }
            while (canStart(next, maxParallel)) {
                startJob(next++);
            }
            if (next == m_jobs.size()) {
                withdrawClaims();
            }
            if (m_active.empty()) {
                if (next < m_jobs.size()) {
                    // Waiting for a shared connection: a grant or a stop wakes this.
                    curl_multi_poll(m_multi.get(), nullptr, 0, 1000, nullptr);
                }
                continue;
            }
            int running = 0;
            curl_multi_perform(m_multi.get(), &running);
            collectFinished();
            if (canStart(next, maxParallel)) {
                continue;  // start the next transfer at once instead of waiting for an answer
            }
            if (running > 0) {
                curl_multi_poll(m_multi.get(), nullptr, 0, 100, nullptr);
            }
        }
        return m_results;
    }

private:
    // Ends the running transfers and gives every job not yet ended the aborted result; the
    // staged files go away with their transfers.
    void abortFrom(std::size_t next) {
        for (auto& [handle, active] : m_active) {
            curl_multi_remove_handle(m_multi.get(), handle);
            m_results[active.index] = AbortedResult();
        }
        m_active.clear();
        for (; next < m_jobs.size(); ++next) {
            m_results[next] = AbortedResult();
        }
    }

    // A job starts when a slot is free and no running transfer writes the same file: the later
    // job waits and its answer wins, as with one fetch after another.
    // With a shared limit it also waits for a connection to its host.
    bool canStart(std::size_t index, int maxParallel) {
        if (index >= m_jobs.size() || m_active.size() >= static_cast<std::size_t>(maxParallel)) {
            return false;
        }
        for (const auto& [handle, active] : m_active) {
            if (m_jobs[active.index].fileName == m_jobs[index].fileName) {
                return false;
            }
        }
        return !m_options.connections || holdsConnectionFor(m_jobs[index]);
    }

    // A connection to the job's host held and not in use, or granted now.
    bool holdsConnectionFor(const FetchJob& job) {
        HostClaim& host = claimFor(ConnectionHostOf(job.url));
        if (host.claim->held() > host.running) {
            return true;
        }
        host.claim->acquire(host.running + 1);
        return host.claim->held() > host.running;
    }

    struct HostClaim {
        std::unique_ptr<ConnectionLimit::Claim> claim;
        int running = 0;  // transfers running on connections of the claim
    };

    HostClaim& claimFor(const std::string& host) {
        HostClaim& found = m_claims[host];
        if (!found.claim) {
            found.claim = std::make_unique<ConnectionLimit::Claim>(
                *m_options.connections, host, m_options.claimant,
                [multi = m_multi.get()] { curl_multi_wakeup(multi); });
        }
        return found;
    }

    // Every job has started: connections asked for and not in use go back to the others.
    void withdrawClaims() {
        for (auto& [host, claimed] : m_claims) {
            claimed.claim->acquire(claimed.running);
            while (claimed.claim->held() > claimed.running) {
                claimed.claim->release();
            }
        }
    }

    // A transfer on a shared connection ended: the connection goes back, to be asked for
    // again, so that a waiting account gets its turn.
    void giveBackConnection(const FetchJob& job) {
        if (!m_options.connections) {
            return;
        }
        HostClaim& host = claimFor(ConnectionHostOf(job.url));
        --host.running;
        host.claim->release();
    }

    void startJob(std::size_t index) {
        auto prepared = PrepareTransfer(m_jobs[index], m_userName, m_password, m_options);
        if (auto* failure = std::get_if<FetchResult>(&prepared)) {
            m_results[index] = *failure;
            return;
        }
        auto transfer = std::get<std::unique_ptr<Transfer>>(std::move(prepared));
        if (m_options.connections) {
            ++claimFor(ConnectionHostOf(m_jobs[index].url)).running;
        }
        CURL* key = transfer->handle.get();
        curl_multi_add_handle(m_multi.get(), key);
        m_active.emplace(key, Active{.index = index, .transfer = std::move(transfer)});
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            auto found = m_active.find(message->easy_handle);
            if (found == m_active.end()) {
                continue;
            }
            curl_multi_remove_handle(m_multi.get(), message->easy_handle);
            Active& active = found->second;
            // A transfer that ends while a stop is requested stores nothing either.
            m_results[active.index] = m_options.stop.stop_requested()
                                          ? AbortedResult()
                                          : FinishTransfer(*active.transfer, message->data.result,
                                                           m_options.totalTimeoutMs);
            giveBackConnection(m_jobs[active.index]);
            m_active.erase(found);
        }
    }

    struct Active {
        std::size_t index = 0;
        std::unique_ptr<Transfer> transfer;
    };

    const std::vector<FetchJob>& m_jobs;
    const std::string& m_userName;
    const std::string& m_password;
    const FetchOptions& m_options;
    std::vector<FetchResult> m_results;
    MultiHandle m_multi;
    std::map<CURL*, Active> m_active;
    // Declared after the multi handle they wake, so they go first.
    std::map<std::string, HostClaim> m_claims;
};

}  // namespace

std::vector<FetchResult> DownloadFiles(const std::vector<FetchJob>& jobs,
                                       const std::string& userName, const std::string& password,
                                       const FetchOptions& options, int maxParallel) {
    if (jobs.empty()) {
        return {};
    }
    InitialiseCurl();
    ParallelFetch fetch(jobs, userName, password, options);
    return fetch.run(maxParallel < 1 ? 1 : maxParallel);
}

FetchResult DownloadFile(std::string url, std::string fileName, std::string userName,
                         std::string password, const FetchOptions& options) {
    const std::vector<FetchJob> jobs{{.url = std::move(url), .fileName = std::move(fileName)}};
    return DownloadFiles(jobs, userName, password, options, 1).front();
}

}  // namespace zarvo
