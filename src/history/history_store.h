// The history database: one SQLite file in WAL mode, written one refresh per transaction, read a
// page at a time for the history window and per task for the chart's outages.
#pragma once

#include "history/history_event.h"
#include "history/sqlite_handles.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::history {

// What tells a task apart from the other tasks of its account, given its id ("" for none) and its
// name: the program's own rule, handed in so that the history keeps tasks apart as the rest of
// the program does.
using TaskKeyRule = std::function<std::string(std::string_view taskId, std::string_view name)>;

// What a row is about: a task of an account, or the account itself (no task id). The texts
// are the caller's and need only last for the call they are handed to.
struct SubjectRef {
    std::string_view service;
    std::string_view account;  // the user name
    std::optional<std::string_view> taskId;
    std::string_view name;  // the task's name; empty for the account itself
};

// One row a refresh writes, at the batch's time.
struct Write {
    SubjectRef subject;
    EventKind event = EventKind::Started;
    std::optional<Seconds> since;
    // The subject's key when the caller knows it, else 0; commit() sets the keys it looked up.
    std::int64_t subjectKey = 0;
};

// Everything one refresh writes, in one transaction.
struct Batch {
    Seconds time = 0;
    std::vector<Write> writes;
};

// What the database knows of an account when a run begins.
struct KnownTask {
    std::string taskKey;
    std::string taskId;
    std::string name;
    std::optional<Seconds> failingSince;  // none: passing
    std::int64_t subjectKey = 0;          // the subject of that name
};
struct KnownAccount {
    std::vector<KnownTask> tasks;  // those present at the end of the last run
    std::optional<EventKind> serviceFailure;
    std::optional<Seconds> serviceFailingSince;
    std::int64_t serviceSubjectKey = 0;  // 0 when the account has none yet
};

// Which rows a page holds.
struct EventFilter {
    std::optional<TaskRef> task;  // one task of one account, or every row
    bool failuresOnly = false;    // only 异常 and 恢复
};

// Where the next older page begins: after the row of this id. Pages follow the order the rows
// were recorded in, which a clock set back does not disturb.
struct PageCursor {
    std::int64_t id = 0;
};

// One outage of a task, [start, end); a task still failing has no end.
struct Outage {
    Seconds start = 0;
    std::optional<Seconds> end;
    bool operator==(const Outage&) const = default;
};

// A task as the window's filter lists it: which task of which account, its id and its latest
// name.
struct TaskName {
    TaskRef task;
    std::string taskId;
    std::string name;
};

struct StoreOptions {
    // Required: Open fails without it.
    TaskKeyRule taskKey;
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
    // rows older than the retention (see prune). A file that is no database or a damaged one is
    // moved aside as "<file>.broken-<UTC time>" (with its -wal and -shm) and a new one is started.
    static Opened Open(const std::filesystem::path& file, StoreOptions options, Seconds now);
    // Opens the database at `file`, made by Open, for reading only: a connection of a reader's
    // own beside the one that writes. In WAL mode it reads whole committed refreshes and never
    // waits for the writer.
    static Opened OpenReadOnly(const std::filesystem::path& file, StoreOptions options);

    // Moves `file` and its -wal and -shm aside as "<file>.broken-<stamp>..."; the new name.
    static std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& file,
                                                          Seconds now);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // Writes the batch in one transaction: all of it or nothing.
    Status commit(Batch& batch);
    // Changes whenever subject keys handed out before may have gone (a pruning, a rollback):
    // callers that keep keys forget them then.
    std::uint64_t keysGeneration() const { return m_keysGeneration; }
    // Deletes the rows older than the retention by both measures: older than that before `now`,
    // and older than that before the newest row, so that a clock far ahead prunes nothing the
    // rows themselves do not call old. A row recorded after one that stays is never deleted for
    // its age, so that rows recorded under a clock far behind stay as long as those recorded
    // before them. Then deletes subjects nothing refers to any more. What the deleted rows told
    // of each task's state is kept beside its subject first.
    Status prune(Seconds now);

    // The key of a task of id `taskId` ("" for none) and name `name`, by the rule in force.
    std::string taskKeyOf(std::string_view taskId, std::string_view name) const;

    // Rows written before the history kept the service's address belong to the first account
    // of their user name that asks: they become `account`'s.
    Status claimEarlierRows(const AccountKey& account);
    // Each task's state as the rows recorded last tell it (or, for a task with no rows left, as
    // kept at the last pruning).
    Status loadAccount(const AccountKey& account, KnownAccount& out);

    // Up to `limit` rows, the last recorded first, recorded before `after` when given.
    Status page(const EventFilter& filter, std::optional<PageCursor> after, int limit,
                std::vector<Event>& out);
    // The rows written after row `afterId`, newest first.
    Status newerThan(const EventFilter& filter, std::int64_t afterId, std::vector<Event>& out);
    Status count(const EventFilter& filter, std::int64_t& out);
    // The outages of `task` that overlap [from, to), oldest first and not overlapping. An
    // outage runs from a failure to the next recovery recorded (or the task's removal, where it
    // disappeared while failing); one whose end the clock put before its start lasts no time;
    // one that began before the history did (the time of its first row) and ends after that is
    // left out, as its start was read off a clock far behind.
    Status outages(const TaskRef& task, Seconds from, Seconds to, std::vector<Outage>& out);
    // Every task of every account the history knows, by name.
    Status tasks(std::vector<TaskName>& out);
    // PRAGMA integrity_check: "ok" for a sound file.
    Status integrityCheck(std::string& out);

    sqlite3* connection() const { return m_db.get(); }

private:
    Store(std::filesystem::path file, StoreOptions options, Connection db);
    static Opened OpenOnce(const std::filesystem::path& file, const StoreOptions& options,
                           Seconds now);
    Status prepare();
    Status subjectKey(const SubjectRef& subject, std::int64_t& key);
    Status writeOne(Write& write, Seconds time);
    Status writeAll(Batch& batch);
    Status keepStates(const AccountKey& account);
    Status pruneRows(Seconds cutoff, std::int64_t keptFrom);
    // When the history began: the time of the first row it recorded; none before it has one.
    Status began(std::optional<Seconds>& out);
    // The rows of `query`; a recovery whose outage began before the history did and ended
    // after that has no `since` (its length is not known).
    Status readEvents(Statement& query, std::vector<Event>& out);

    std::filesystem::path m_file;
    StoreOptions m_options;
    Connection m_db;
    std::uint64_t m_keysGeneration = 0;
    Statement m_findSubject;
    Statement m_insertSubject;
    Statement m_insertEvent;
    Statement m_latestOfKind;
    Statement m_noteBegan;
};

}  // namespace zarvo::history
