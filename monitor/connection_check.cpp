/*
 * Tries an account by downloading its task list into a temporary file and counting the tasks in
 * it. The download's outcome is mapped to a connection outcome first, and only a good answer is
 * parsed. A second function turns the result into text for the user.
 */
#include "monitor/connection_check.h"

#include "monitor/fetch.h"
#include "monitor/task_list.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zarvo {

namespace {

// A new empty file in the temporary folder, removed when this goes.
class TemporaryFile {
public:
    TemporaryFile() {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        std::string pattern =
            ((error ? std::filesystem::path("/tmp") : folder) / "zarvo-connection-XXXXXX").string();
        // mkstemp creates the file and writes the chosen name over the X's, hence the mutable
        // string. The descriptor is closed at once because the download opens the file by its
        // path.
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~TemporaryFile() {
        if (!path_.empty()) {
            std::error_code ignored;
            // The overload with an error code reports a failure there instead of throwing, which
            // matters in a destructor.
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would hold the same path and remove the file while the other still uses it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    // Empty when no file could be created, which the caller must check.
    std::string path_;
};

// Counts the tasks of a task list; alerts are of no interest here.
class TaskCounter : public TaskListSink {
public:
    void alert(const std::string&) override {}
    void taskRead(task, TaskImage) override { ++count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

}  // namespace

ConnectionCheck CheckConnection(const std::string& apiBase, const std::string& userName,
                                const std::string& password) {
    // Lives until the function returns, so the file is removed on every path, after the parsing.
    const TemporaryFile file;
    // Without a file the check ends before any request and gives the same outcome as no answer.
    if (file.path().empty()) {
        return {.outcome = ConnectionOutcome::Unreachable};
    }
    const FetchResult answer = DownloadFile(TaskListUrl(apiBase), file.path(), userName, password);
    switch (answer.outcome) {
        case FetchOutcome::Unreachable:
            return {.outcome = ConnectionOutcome::Unreachable};
        case FetchOutcome::Rejected:
            return {.outcome = ConnectionOutcome::Rejected};
        case FetchOutcome::ServiceError:
            return {.outcome = ConnectionOutcome::ServiceError, .httpStatus = answer.httpStatus};
        case FetchOutcome::Ok:
            break;
    }
    TaskCounter counter;
    if (ReadTaskList(file.path(), counter) != 0) {
        // A good answer without a task list: as at a start, the account was not accepted.
        return {.outcome = ConnectionOutcome::Rejected};
    }
    return {.outcome = ConnectionOutcome::Ok, .taskCount = counter.count()};
}

std::string ConnectionCheckText(const ConnectionCheck& check) {
    switch (check.outcome) {
        case ConnectionOutcome::Ok:
            return "连接成功，共 " + std::to_string(check.taskCount) + " 个监控项目";
        case ConnectionOutcome::Rejected:
            return "监控宝的用户名和密码不正确";
        case ConnectionOutcome::ServiceError:
            return "监控宝服务器返回错误 HTTP " + std::to_string(check.httpStatus);
        case ConnectionOutcome::Unreachable:
            break;
    }
    // Shared by Unreachable and by a value outside the enumerators.
    return "无法连接监控宝服务器";
}

}  // namespace zarvo
