#include "monitor/fetch.h"

#include "monitor/curl_handles.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace zarvo {

namespace {

// Appends one block of the response body to the output file. A short count makes libcurl
// abort the transfer with its write error.
size_t WriteBodyBlock(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

void ReportFailure(int code) {
    std::fprintf(stderr, "curl told us %d\n", code);
}

// Opens the output file for a binary rewrite. Returns null when it cannot be opened; the
// existing file is then untouched because fopen fails before truncating.
FileHandle OpenOutputFile(const std::string& fileName) {
    return FileHandle(std::fopen(fileName.c_str(), "wb"));
}

// Applies the options every transfer shares: credentials, body sink, limits. Only http and
// https are spoken, redirects are not followed (libcurl's default) and certificates of https
// hosts are verified (libcurl's default).
void ConfigureTransfer(CURL* handle, const std::string& url, const std::string& userName,
                       const std::string& password, std::FILE* output,
                       const FetchOptions& options) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, userName.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBodyBlock);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, output);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

std::string TaskListUrl(const std::string& apiBase) {
    return apiBase + "/site/task/list.xml";
}

int DownloadFile(std::string url, std::string fileName, std::string userName, std::string password,
                 const FetchOptions& options) {
    CurlGlobal global;
    EasyHandle handle(curl_easy_init());
    FileHandle output = OpenOutputFile(fileName);
    if (!output) {
        std::fprintf(stderr, "cannot write %s\n", fileName.c_str());
        return CURLE_WRITE_ERROR;
    }
    if (!handle) {
        return CURLE_FAILED_INIT;
    }
    ConfigureTransfer(handle.get(), url, userName, password, output.get(), options);
    const int code = curl_easy_perform(handle.get());
    if (code != CURLE_OK) {
        ReportFailure(code);
    }
    return code;
}

namespace {

// One transfer of a parallel run: its handle and its open output file.
struct ActiveTransfer {
    std::size_t job = 0;
    EasyHandle handle;
    FileHandle output;
};

class ParallelFetch {
public:
    ParallelFetch(const std::vector<FetchJob>& jobs, const std::string& userName,
                  const std::string& password, const FetchOptions& options)
        : jobs_(jobs),
          userName_(userName),
          password_(password),
          options_(options),
          results_(jobs.size(), CURLE_OK),
          multi_(curl_multi_init()) {}

    std::vector<int> run(int maxParallel) {
        if (!multi_) {
            results_.assign(jobs_.size(), CURLE_FAILED_INIT);
            return results_;
        }
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, long{maxParallel});
        std::size_t next = 0;
        while (next < jobs_.size() || !active_.empty()) {
            while (canStart(next, maxParallel)) {
                startJob(next++);
            }
            if (active_.empty()) {
                continue;
            }
            int running = 0;
            curl_multi_perform(multi_.get(), &running);
            collectFinished();
            if (canStart(next, maxParallel)) {
                continue;  // start the next transfer at once instead of waiting for an answer
            }
            if (running > 0) {
                curl_multi_poll(multi_.get(), nullptr, 0, 100, nullptr);
            }
        }
        return results_;
    }

private:
    // A job starts when a slot is free and no running transfer writes the same file: two
    // transfers into one file would mix their bodies, so the later job waits and wins.
    bool canStart(std::size_t index, int maxParallel) const {
        if (index >= jobs_.size() || active_.size() >= static_cast<std::size_t>(maxParallel)) {
            return false;
        }
        for (const auto& [handle, transfer] : active_) {
            if (jobs_[transfer.job].fileName == jobs_[index].fileName) {
                return false;
            }
        }
        return true;
    }

    void startJob(std::size_t index) {
        const FetchJob& job = jobs_[index];
        EasyHandle handle(curl_easy_init());
        FileHandle output = OpenOutputFile(job.fileName);
        if (!output) {
            std::fprintf(stderr, "cannot write %s\n", job.fileName.c_str());
            results_[index] = CURLE_WRITE_ERROR;
            return;
        }
        if (!handle) {
            results_[index] = CURLE_FAILED_INIT;
            return;
        }
        ConfigureTransfer(handle.get(), job.url, userName_, password_, output.get(), options_);
        curl_multi_add_handle(multi_.get(), handle.get());
        CURL* key = handle.get();
        active_.emplace(key, ActiveTransfer{index, std::move(handle), std::move(output)});
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            auto found = active_.find(message->easy_handle);
            if (found == active_.end()) {
                continue;
            }
            const int code = message->data.result;
            results_[found->second.job] = code;
            if (code != CURLE_OK) {
                ReportFailure(code);
            }
            curl_multi_remove_handle(multi_.get(), message->easy_handle);
            active_.erase(found);  // closes the file, then frees the handle
        }
    }

    const std::vector<FetchJob>& jobs_;
    const std::string& userName_;
    const std::string& password_;
    const FetchOptions& options_;
    std::vector<int> results_;
    CurlGlobal global_;
    MultiHandle multi_;
    std::map<CURL*, ActiveTransfer> active_;
};

}  // namespace

std::vector<int> DownloadFiles(const std::vector<FetchJob>& jobs, const std::string& userName,
                               const std::string& password, const FetchOptions& options,
                               int maxParallel) {
    if (jobs.empty()) {
        return {};
    }
    ParallelFetch fetch(jobs, userName, password, options);
    return fetch.run(maxParallel < 1 ? 1 : maxParallel);
}

}  // namespace zarvo
