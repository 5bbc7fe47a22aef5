// The history database: one SQLite file in WAL mode, written one refresh per transaction, read a
// page at a time for the history window and per task for the chart's outages.
#pragma once

#include "history/history_event.h"
#include "history/sqlite_handles.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarvo::history {

// What a row is about: a task of an account, or the account itself (no task id).
struct Subject {
    std::string account;
    std::optional<std::string> taskId;
    std::string name;  // the task's name; empty for the account itself

    bool operator==(const Subject&) const = default;
};

// A subject's state after a refresh, kept beside the rows so that the next run resumes from it.
struct SubjectState {
    bool present = false;              // the task is in the account's task list
    std::optional<EventKind> open;     // Failing for a failing task, the service failure's kind
    std::optional<Seconds> openSince;  // when that outage began
};

// One thing a refresh writes: a row at the batch's time, a new state, or both.
struct Write {
    Subject subject;
    std::optional<EventKind> event;
    std::optional<Seconds> since;
    std::optional<SubjectState> state;
};

// Everything one refresh writes, in one transaction.
struct Batch {
    Seconds time = 0;
    // First marks every task of this account absent and passing (the writes then tell the
    // whole state again), after a refresh whose writes were lost.
    std::optional<std::string> restateAccount;
    std::vector<Write> writes;
};

// What the database knows of an account when a run begins.
struct KnownTask {
    std::string taskId;
    std::string name;
    std::optional<Seconds> failingSince;  // none: passing
};
struct KnownAccount {
    std::vector<KnownTask> tasks;  // those present at the end of the last run
    std::optional<EventKind> serviceFailure;
    std::optional<Seconds> serviceFailingSince;
};

// Which rows a page holds.
struct EventFilter {
    std::optional<std::string> taskId;
    bool failuresOnly = false;  // only 异常 and 恢复
};

// Where the next older page begins: after the row of this time and id.
struct PageCursor {
    Seconds time = 0;
    std::int64_t id = 0;
};

// One outage of a task, [start, end); a task still failing has no end.
struct Outage {
    Seconds start = 0;
    std::optional<Seconds> end;
    bool operator==(const Outage&) const = default;
};

// A task as the window's filter lists it: its id and its latest name.
struct TaskName {
    std::string taskId;
    std::string name;
};

struct StoreOptions {
    int retentionDays = 365;
    // How long a write waits for another program's lock before it gives up.
    std::chrono::milliseconds busyTimeout{20};
};

class Store {
public:
    struct Opened {
        std::unique_ptr<Store> store;  // null when the file could not be opened
        Status status;                 // why not; or a problem of the pruning
        // Where a damaged file was moved before a new one was started.
        std::optional<std::filesystem::path> movedAside;
    };

    // Opens (or creates, with its folder) the database at `file`, upgrades its schema and prunes
    // rows older than the retention. A file that is no database or a damaged one is moved aside
    // as "<file>.broken-<UTC time>" (with its -wal and -shm) and a new one is started.
    static Opened Open(const std::filesystem::path& file, StoreOptions options, Seconds now);

    // Moves `file` and its -wal and -shm aside as "<file>.broken-<stamp>..."; the new name.
    static std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file,
                                                          Seconds now);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Writes the batch in one transaction: all of it or nothing.
    Status commit(const Batch& batch);
    // Deletes the rows older than the retention, and subjects nothing refers to any more.
    Status prune(Seconds now);

    Status loadAccount(const std::string& account, KnownAccount& out);

    // Up to `limit` rows, newest first (by time, then id), older than `after` when given.
    Status page(const EventFilter& filter, std::optional<PageCursor> after, int limit,
                std::vector<Event>& out);
    // The rows written after row `afterId`, newest first.
    Status newerThan(const EventFilter& filter, std::int64_t afterId, std::vector<Event>& out);
    Status count(const EventFilter& filter, std::int64_t& out);
    // The outages of task `taskId` that overlap [from, to), oldest first. A task that
    // disappeared while failing ends its outage there.
    Status outages(const std::string& taskId, Seconds from, Seconds to, std::vector<Outage>& out);
    // Every task the history knows, by name.
    Status tasks(std::vector<TaskName>& out);
    // PRAGMA integrity_check: "ok" for a sound file.
    Status integrityCheck(std::string& out);

    sqlite3* connection() const { return db_.get(); }

private:
    Store(std::filesystem::path file, StoreOptions options, Connection db);
    static Opened OpenOnce(const std::filesystem::path& file, const StoreOptions& options,
                           Seconds now);
    Status prepare();
    Status subjectKey(const Subject& subject, std::int64_t& key);
    Status writeOne(const Write& write, Seconds time);
    Status writeAll(const Batch& batch);
    Status readEvents(Statement& query, std::vector<Event>& out);

    std::filesystem::path file_;
    StoreOptions options_;
    Connection db_;
    // Subject keys already looked up, by SubjectCacheKey. Cleared when a transaction is rolled
    // back or subjects are pruned, as the keys it holds may be gone.
    std::unordered_map<std::string, std::int64_t> subjectKeys_;

    Statement findSubject_;
    Statement insertSubject_;
    Statement insertEvent_;
    Statement updateState_;
    Statement restate_;
};

}  // namespace zarvo::history
