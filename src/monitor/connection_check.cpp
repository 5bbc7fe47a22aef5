/*
 * Tries an account by downloading the task list to a temporary file, parsing it and counting its
 * tasks, then words the outcome. The download's result is judged a second time once the file has
 * been parsed, because a transfer can succeed without delivering a task list.
 */
#include "monitor/connection_check.h"

#include "monitor/fetch.h"
#include "monitor/fetch_failure.h"
#include "monitor/task_list.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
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
        // mkstemp writes the chosen name over the X's in `pattern`, so the string must be writable
        // and is copied to `m_path` only afterwards.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            m_error = std::generic_category().message(errno);
            return;
        }
        ::close(fd);
        // Set only on success: an empty path tells both the destructor and CheckConnection that
        // there is no file.
        m_path = pattern;
    }
    ~TemporaryFile() {
        if (!m_path.empty()) {
            // The error_code overload reports failure without throwing a filesystem error out of
            // the destructor.
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    // A copy would remove the same file while the other object still uses it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }
    // Why it could not be created.
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
};

// Counts the tasks of a task list; alerts are of no interest here.
class TaskCounter : public TaskListSink {
public:
    void alert(const std::string&) override {}
    void taskRead(task, TaskImage) override { ++m_count; }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

}  // namespace

ConnectionCheck CheckConnection(const std::string& apiBase, const std::string& userName,
                                const std::string& password, const FetchOptions& options) {
    // Declared first so that the file outlasts download and parsing and is removed on every
    // return.
    const TemporaryFile file;
    if (file.path().empty()) {
        return {.answer = {.curlCode = CURLE_WRITE_ERROR,
                           .outcome = FetchOutcome::LocalWriteFailed,
                           .localError = file.error()}};
    }
    ConnectionCheck check{
        .answer = DownloadFile(TaskListUrl(apiBase), file.path(), userName, password, options)};
    // The stop is asked about separately, as it may arrive after a download that ended well.
    // `taskCount` stays 0 here.
    if (!check.answer.ok() || options.stop.stop_requested()) {
        return check;
    }
    TaskCounter counter;
    // ReadTaskList fills `counter` while this argument is evaluated, so the count is read
    // afterwards. It may be above 0 even when the answer is judged bad, so it is meaningful only
    // with a good answer.
    check.answer = JudgeTaskListAnswer(check.answer, ReadTaskList(file.path(), counter) == 0);
    check.taskCount = counter.count();
    return check;
}

TrText DescribeConnectionCheck(const ConnectionCheck& check) {
    if (check.answer.ok()) {
        // `counting` supplies the number for %n.
        return ZARVO_TR_N("ConnectionCheck", "连接成功，共 %n 个监控项目")
            .counting(check.taskCount);
    }
    return DescribeFetchFailure(check.answer, FailureWording::Line);
}

}  // namespace zarvo
