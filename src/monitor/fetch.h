// HTTP GET of service documents into local files, with the outcome of every answer.
#pragma once

#include "monitor/connection_limit.h"
#include "storage/checked_folder.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace zarvo {

// A document larger than this is not stored: a broken or hostile server must not fill the disk.
inline constexpr std::int64_t kMaxDocumentBytes = 64 * 1024 * 1024;

// Limits that end a transfer from a silent or stalled server, and a way to end it at once.
struct FetchOptions {
    long connectTimeoutMs = 10'000;
    // A transfer ends when no byte has arrived for this long (libcurl's code 28 then); a large
    // document on a slow but moving link is never cut.
    long stallTimeoutMs = 20'000;
    std::int64_t maxBytes = kMaxDocumentBytes;
    // Each transfer that has not ended this long after it started is ended, with the outcome
    // TimedOut however much of it arrived; 0 sets no deadline.
    long totalTimeoutMs = 0;
    // Requested from any thread, ends every transfer at once: nothing is stored and nothing
    // reported, and the results carry CURLE_ABORTED_BY_CALLBACK.
    std::stop_token stop;
    // The connections shared with the transfers of other accounts, and whose transfers these
    // are: a transfer starts only once the limit grants it a connection to its host. None: only
    // the call's own `maxParallel` limits them.
    std::shared_ptr<ConnectionLimit> connections;
    ConnectionClaimant claimant;
};

// Initialises libcurl for the whole process, once; every fetch calls it, so calling it early
// (from main, before any thread starts) only makes the moment certain.
void InitialiseCurl();

// What an answer of the service means for its caller.
enum class FetchOutcome {
    Ok,                // a complete 2xx body, now stored in the file
    Rejected,          // 401 or 403: the account was refused
    ServiceError,      // any other status (redirects are not followed), or a body over the size cap
    Unreachable,       // the transfer failed: refused, not resolved, connect time-out, stalled,
                       // cut short, TLS failure
    TimedOut,          // the transfer had not ended by FetchOptions::totalTimeoutMs
    LocalWriteFailed,  // the body could not be stored beside the file (read-only folder, full
                       // disk): a fault of this computer, not of the service
};

struct FetchResult {
    int curlCode = 0;     // libcurl's result: 0 when the transfer completed
    long httpStatus = 0;  // the answer's status; 0 when none arrived
    FetchOutcome outcome = FetchOutcome::Unreachable;
    bool oversized = false;  // the body went past the size cap (a ServiceError)
    // The body was a task list of more tasks than one account may have (a ServiceError).
    bool tooManyTasks = false;
    std::string localError;  // with LocalWriteFailed: why, in the system's words
    // With LocalWriteFailed: the folder of the files was refused, and nothing was fetched.
    FolderProblem folderProblem = FolderProblem::None;

    bool ok() const { return outcome == FetchOutcome::Ok; }
};

// The outcome of a transfer that ended with libcurl's `curlCode` and the HTTP `status`;
// `oversized` when the body went past the size cap.
FetchOutcome ClassifyAnswer(int curlCode, long status, bool oversized);

// URL of the account's task list document under the API base URL `apiBase`.
std::string TaskListUrl(const std::string& apiBase);

// Fetches `url` with HTTP Basic authentication. Only a complete 2xx body replaces `fileName`,
// in one step (written beside it, flushed to disk, then renamed over it; see
// storage/staged_file.h); after any other outcome the previous file is left byte for byte as it
// was. A failed transfer is reported on standard error as "curl told us <code>", an error status
// as one line naming the status and the URL's path, the deadline as one line naming the path.
// When no file can be written beside `fileName`, no request is made; that, or a failure to
// write or rename the body, gives LocalWriteFailed with CURLE_WRITE_ERROR and one line
// "cannot write <file>: <reason>".
FetchResult DownloadFile(std::string url, std::string fileName, std::string userName,
                         std::string password, const FetchOptions& options = {});

struct FetchJob {
    std::string url;
    std::string fileName;
};

// Runs every job as DownloadFile would, with up to `maxParallel` transfers at once over
// reused connections. Blocks until every job has ended. Returns each job's result.
std::vector<FetchResult> DownloadFiles(const std::vector<FetchJob>& jobs,
                                       const std::string& userName, const std::string& password,
                                       const FetchOptions& options = {}, int maxParallel = 6);

}  // namespace zarvo
