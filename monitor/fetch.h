// Blocking HTTP GET of service documents into local files.
#pragma once

#include <string>
#include <vector>

namespace zarvo {

// Limits that keep a silent or stalled server from blocking the window for ever.
struct FetchOptions {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 60'000;
};

// URL of the account's task list document under the API base URL `apiBase`.
std::string TaskListUrl(const std::string& apiBase);

// Fetches `url` with HTTP Basic authentication and stores the response body, byte for byte,
// in `fileName` (created or truncated first). HTTP error statuses are stored like any body.
// Returns libcurl's result code: 0 when the transfer completed, nonzero otherwise (also when
// the file cannot be opened, in which case any existing file is left as it was). A failed
// transfer is reported on standard error as "curl told us <code>".
int DownloadFile(std::string url, std::string fileName, std::string userName, std::string password,
                 const FetchOptions& options = {});

struct FetchJob {
    std::string url;
    std::string fileName;
};

// Runs every job as DownloadFile would, with up to `maxParallel` transfers at once over
// reused connections. Blocks until every file is stored. Returns each job's result code.
std::vector<int> DownloadFiles(const std::vector<FetchJob>& jobs, const std::string& userName,
                               const std::string& password, const FetchOptions& options = {},
                               int maxParallel = 6);

}  // namespace zarvo
