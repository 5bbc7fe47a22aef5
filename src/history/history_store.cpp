#include "history/history_store.h"

#include "history/history_schema.h"
#include "storage/private_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <system_error>

namespace zarvo::history {

namespace {

constexpr Seconds kSecondsPerDay = 86400;

// The selection of rows and the subject of each; the filters below narrow it.
constexpr const char* kSelectEvents =
    "SELECT e.id, e.time, e.kind, e.since, s.service, s.account, s.task_id, s.task_key, s.name "
    "FROM events e JOIN subjects s ON s.key = e.subject WHERE 1";
constexpr const char* kCountEvents = "SELECT count(*) FROM events e WHERE 1";
// The filter's conditions, each with its own fixed parameter number.
constexpr const char* kOfTask =
    " AND e.subject IN (SELECT key FROM subjects "
    "WHERE service = ?10 AND account = ?11 AND task_key = ?12)";
constexpr const char* kFailuresOnly = " AND e.kind IN (1, 2)";
// Keyset paging on the row id, which is unique and follows the order of recording whatever the
// clock said: pages, the rows that arrive later and an export never show a row twice.
constexpr const char* kOlderThan = " AND e.id < ?2";
constexpr const char* kNewerThanId = " AND e.id > ?3";
constexpr const char* kNewestFirst = " ORDER BY e.id DESC";

std::string FilteredSql(const char* select, const EventFilter& filter) {
    std::string sql = select;
    if (filter.task) {
        sql += kOfTask;
    }
    if (filter.failuresOnly) {
        sql += kFailuresOnly;
    }
    return sql;
}

void BindFilter(Statement& query, const EventFilter& filter) {
    if (filter.task) {
        query.bind(10, std::string_view(filter.task->account.service));
        query.bind(11, std::string_view(filter.task->account.userName));
        query.bind(12, std::string_view(filter.task->taskKey));
    }
}

// The row of one subject among some kinds that was recorded last. Recorded, not timed: after a
// clock set back, the latest row may carry the earlier time, and it still tells the state.
struct Latest {
    Seconds time = 0;
    std::int64_t id = 0;
    EventKind kind = EventKind::Started;
    std::optional<Seconds> since;

    bool after(const Latest& other) const { return id > other.id; }
};

// Sorted by start and joined where they overlap, as a chart shades them; an outage without an
// end takes in every later one.
std::vector<Outage> Joined(std::vector<Outage> outages) {
    std::sort(outages.begin(), outages.end(),
              [](const Outage& a, const Outage& b) { return a.start < b.start; });
    std::vector<Outage> joined;
    for (const Outage& outage : outages) {
        if (joined.empty() || (joined.back().end && *joined.back().end <= outage.start)) {
            joined.push_back(outage);
        } else if (joined.back().end) {
            joined.back().end = outage.end
                                    ? std::optional(std::max(*joined.back().end, *outage.end))
                                    : std::nullopt;
        }
    }
    return joined;
}

// Whether a span from `start` to `end` began before the history did (`began`, the time of the
// first row it recorded) and ends after: its start was then read off a clock that stood behind the
// one of its end (a clock at 1970 corrected meanwhile), and its length is not known. A span
// wholly before the first row is of one clock set back, and keeps its own length.
bool BeganBeforeTheHistory(Seconds start, Seconds end, std::optional<Seconds> began) {
    return began && start < *began && end >= *began;
}

void KeepNewer(std::optional<Latest>& kept, const std::optional<Latest>& candidate) {
    if (candidate && (!kept || candidate->after(*kept))) {
        kept = candidate;
    }
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path named = file;
    named += suffix;
    return named;
}

// The history names the user's services, accounts and tasks: its file is the user's alone. A
// new one is made 0600 before SQLite opens it (its -wal and -shm then take that mode from it);
// one an earlier version made with the umask's mode is kept to its owner, with its companions.
void KeepPrivate(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        KeepToOwner(WithSuffix(file, suffix));
    }
}

Status Rollback(sqlite3* db, Status why) {
    if (!sqlite3_get_autocommit(db)) {
        Execute(db, "ROLLBACK");
    }
    return why;
}

}  // namespace

Store::Store(std::filesystem::path file, StoreOptions options, Connection db)
    : m_file(std::move(file)), m_options(options), m_db(std::move(db)) {}

Store::~Store() = default;

std::optional<std::filesystem::path> Store::MoveAside(const std::filesystem::path& file,
                                                      Seconds now) {
    const std::filesystem::path aside = WithSuffix(file, ".broken-" + FileTimeStamp(now));
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    if (error) {
        return std::nullopt;
    }
    // The journal belongs to the damaged file; a new database must not replay it.
    for (const char* companion : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (std::filesystem::exists(WithSuffix(file, companion), ignored)) {
            std::filesystem::rename(WithSuffix(file, companion), WithSuffix(aside, companion),
                                    ignored);
        }
    }
    return aside;
}

Store::Opened Store::Open(const std::filesystem::path& file, StoreOptions options, Seconds now) {
    Opened opened = OpenOnce(file, options, now);
    if (opened.status.code != StatusCode::Corrupt || opened.store) {
        return opened;
    }
    const Status why = opened.status;
    const auto aside = MoveAside(file, now);
    if (!aside) {
        return opened;
    }
    opened = OpenOnce(file, options, now);
    opened.movedAside = aside;
    if (opened.status.ok()) {
        opened.status = why;  // the caller tells what happened to the old file
    }
    return opened;
}

Store::Opened Store::OpenReadOnly(const std::filesystem::path& file, StoreOptions options) {
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw);
    if (result != SQLITE_OK) {
        return {.status = StatusOf(result, db.get())};
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(options.busyTimeout.count()));
    std::unique_ptr<Store> store(new Store(file, options, std::move(db)));
    if (Status status = store->prepare(); !status.ok()) {
        return {.status = status};
    }
    return {.store = std::move(store)};
}

Store::Opened Store::OpenOnce(const std::filesystem::path& file, const StoreOptions& options,
                              Seconds now) {
    if (!options.taskKey) {
        return {.status = {.code = StatusCode::Failed, .message = "no rule for task keys"}};
    }
    std::error_code error;
    if (!CreatePrivateFolders(file.parent_path(), error)) {
        return {.status = {.code = StatusCode::Unwritable,
                           .message = file.parent_path().string() + ": " + error.message()}};
    }
    KeepPrivate(file);
    sqlite3* raw = nullptr;
    const int result =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw);
    if (result != SQLITE_OK) {
        return {.status = StatusOf(result, db.get())};
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(options.busyTimeout.count()));
    // WAL: readers never wait for the writer, and a killed writer leaves whole transactions.
    // NORMAL: a commit does not wait for the disk; a power cut may lose the last refreshes but
    // never leaves a damaged file.
    // A page cache of 4 MiB: enough for the index pages a refresh that changes many tasks
    // touches, without letting a first refresh of 50 000 new tasks grow the program by 16 MiB.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                               "PRAGMA cache_size = -4096"}) {
        if (Status status = Execute(db.get(), pragma); !status.ok()) {
            return {.status = status};
        }
    }
    if (Status status = UpgradeSchema(db.get(), options.taskKey); !status.ok()) {
        return {.status = status};
    }
    std::unique_ptr<Store> store(new Store(file, options, std::move(db)));
    if (Status status = store->prepare(); !status.ok()) {
        return {.status = status};
    }
    Status pruned = store->prune(now);
    if (pruned.code == StatusCode::Corrupt) {
        return {.status = pruned};
    }
    return {.store = std::move(store), .status = pruned};
}

Status Store::prepare() {
    struct Prepared {
        Statement& statement;
        const char* sql;
    };
    for (const Prepared& item : {
             Prepared{m_findSubject,
                      "SELECT key FROM subjects WHERE service = ?4 AND account = ?1 "
                      "AND task_id IS ?2 AND name = ?3"},
             Prepared{m_insertSubject,
                      "INSERT INTO subjects(account, task_id, name, service, task_key) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)"},
             Prepared{m_insertEvent,
                      "INSERT INTO events(time, subject, kind, since) VALUES (?1, ?2, ?3, ?4)"},
             Prepared{
                 m_noteBegan,
                 "INSERT INTO history(began) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM history)"},
             Prepared{m_latestOfKind,
                      "SELECT time, id, since FROM events WHERE subject = ?1 AND kind = ?2 "
                      "ORDER BY id DESC LIMIT 1"},
         }) {
        if (Status status = Statement::Prepare(m_db.get(), item.sql, item.statement);
            !status.ok()) {
            return status;
        }
    }
    return Status::Ok();
}

Status Store::subjectKey(const SubjectRef& subject, std::int64_t& key) {
    m_findSubject.bind(1, subject.account);
    if (subject.taskId) {
        m_findSubject.bind(2, *subject.taskId);
    }
    m_findSubject.bind(3, subject.name);
    m_findSubject.bind(4, subject.service);
    const int result = m_findSubject.step();
    if (result == SQLITE_ROW) {
        key = m_findSubject.integer(0);
        m_findSubject.reset();
        return Status::Ok();
    }
    m_findSubject.reset();
    if (result != SQLITE_DONE) {
        return StatusOf(result, m_db.get());
    }
    m_insertSubject.bind(1, subject.account);
    if (subject.taskId) {
        m_insertSubject.bind(2, *subject.taskId);
    }
    m_insertSubject.bind(3, subject.name);
    m_insertSubject.bind(4, subject.service);
    if (subject.taskId) {
        m_insertSubject.bind(5, std::string_view(taskKeyOf(*subject.taskId, subject.name)));
    }
    if (const int inserted = m_insertSubject.run(); inserted != SQLITE_DONE) {
        return StatusOf(inserted, m_db.get());
    }
    key = sqlite3_last_insert_rowid(m_db.get());
    return Status::Ok();
}

Status Store::writeOne(Write& write, Seconds time) {
    if (write.subjectKey == 0) {
        if (Status status = subjectKey(write.subject, write.subjectKey); !status.ok()) {
            return status;
        }
    }
    m_insertEvent.bind(1, time);
    m_insertEvent.bind(2, write.subjectKey);
    m_insertEvent.bind(3, static_cast<std::int64_t>(write.event));
    m_insertEvent.bind(4, write.since);
    return StatusOf(m_insertEvent.run(), m_db.get());
}

Status Store::writeAll(Batch& batch) {
    // The first row tells when the history began.
    m_noteBegan.bind(1, batch.time);
    if (Status status = StatusOf(m_noteBegan.run(), m_db.get()); !status.ok()) {
        return status;
    }
    for (Write& write : batch.writes) {
        if (Status status = writeOne(write, batch.time); !status.ok()) {
            return status;
        }
    }
    return Status::Ok();
}

Status Store::commit(Batch& batch) {
    if (batch.writes.empty()) {
        return Status::Ok();
    }
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before any work.
    if (Status begun = Execute(m_db.get(), "BEGIN IMMEDIATE"); !begun.ok()) {
        return begun;
    }
    Status status = writeAll(batch);
    if (status.ok()) {
        status = Execute(m_db.get(), "COMMIT");
    }
    if (!status.ok()) {
        ++m_keysGeneration;  // subjects made in this transaction are gone
        return Rollback(m_db.get(), status);
    }
    return status;
}

std::string Store::taskKeyOf(std::string_view taskId, std::string_view name) const {
    return m_options.taskKey(taskId, name);
}

Status Store::prune(Seconds now) {
    // A clock far ahead (a hardware clock wrong at boot) must not make every row look old: the
    // rows are measured against the newest of them as well, and only what both call old goes.
    Statement newest;
    Status status = Statement::Prepare(m_db.get(), "SELECT max(time) FROM events", newest);
    if (!status.ok()) {
        return status;
    }
    if (const int result = newest.step(); result != SQLITE_ROW) {
        return StatusOf(result, m_db.get());
    }
    const std::optional<Seconds> newestTime = newest.optionalInteger(0);
    newest.reset();
    if (!newestTime) {
        return Status::Ok();  // no rows
    }
    const Seconds cutoff =
        std::min(now, *newestTime) - static_cast<Seconds>(m_options.retentionDays) * kSecondsPerDay;
    // The order of recording counts as well: a row recorded after one that stays, stays. Rows
    // recorded under a clock that stood years behind (a board without a real-time clock) are
    // newer than their times say, and go only with the rows recorded before them. The rows to go
    // are thus the oldest recorded, up to the first one that stays; the scan runs in the order of
    // recording and stops there.
    Statement firstKept;
    status = Statement::Prepare(
        m_db.get(), "SELECT id FROM events NOT INDEXED WHERE time >= ?1 ORDER BY id LIMIT 1",
        firstKept);
    if (!status.ok()) {
        return status;
    }
    firstKept.bind(1, cutoff);
    int result = firstKept.step();
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        return StatusOf(result, m_db.get());
    }
    const std::int64_t keptFrom =
        result == SQLITE_ROW ? firstKept.integer(0) : std::numeric_limits<std::int64_t>::max();
    firstKept.reset();
    Statement anyOlder;
    status = Statement::Prepare(
        m_db.get(), "SELECT 1 FROM events WHERE id < ?2 AND time < ?1 LIMIT 1", anyOlder);
    if (!status.ok()) {
        return status;
    }
    anyOlder.bind(1, cutoff);
    anyOlder.bind(2, keptFrom);
    result = anyOlder.step();
    anyOlder.reset();
    if (result != SQLITE_ROW) {
        return StatusOf(result, m_db.get());  // nothing to prune: the usual start-up
    }
    if (status = Execute(m_db.get(), "BEGIN IMMEDIATE"); !status.ok()) {
        return status;
    }
    status = pruneRows(cutoff, keptFrom);
    if (status.ok()) {
        status = Execute(m_db.get(), "COMMIT");
    }
    ++m_keysGeneration;
    return status.ok() ? status : Rollback(m_db.get(), status);
}

Status Store::pruneRows(Seconds cutoff, std::int64_t keptFrom) {
    Statement accounts;
    Status status =
        Statement::Prepare(m_db.get(), "SELECT DISTINCT service, account FROM subjects", accounts);
    if (!status.ok()) {
        return status;
    }
    std::vector<AccountKey> names;
    int result = SQLITE_ROW;
    while ((result = accounts.step()) == SQLITE_ROW) {
        names.push_back({.service = accounts.text(0), .userName = accounts.text(1)});
    }
    if (result != SQLITE_DONE) {
        return StatusOf(result, m_db.get());
    }
    for (const AccountKey& account : names) {
        if (status = keepStates(account); !status.ok()) {
            return status;
        }
    }
    Statement deleteEvents;
    Statement deleteSubjects;
    status = Statement::Prepare(m_db.get(), "DELETE FROM events WHERE id < ?2 AND time < ?1",
                                deleteEvents);
    if (status.ok()) {
        status =
            Statement::Prepare(m_db.get(),
                               "DELETE FROM subjects WHERE present = 0 AND open_kind IS NULL "
                               "AND NOT EXISTS (SELECT 1 FROM events WHERE subject = subjects.key)",
                               deleteSubjects);
    }
    if (!status.ok()) {
        return status;
    }
    deleteEvents.bind(1, cutoff);
    deleteEvents.bind(2, keptFrom);
    result = deleteEvents.run();
    if (result == SQLITE_DONE) {
        result = deleteSubjects.run();
    }
    return StatusOf(result, m_db.get());
}

// Writes each task's state as the rows tell it now beside its subject, before rows go.
Status Store::keepStates(const AccountKey& account) {
    KnownAccount known;
    Status status = loadAccount(account, known);
    Statement clear;
    Statement keep;
    if (status.ok()) {
        status = Statement::Prepare(m_db.get(),
                                    "UPDATE subjects SET present = 0, open_kind = NULL, "
                                    "open_since = NULL WHERE service = ?1 AND account = ?2",
                                    clear);
    }
    if (status.ok()) {
        status = Statement::Prepare(m_db.get(),
                                    "UPDATE subjects SET present = ?2, open_kind = ?3, "
                                    "open_since = ?4 WHERE key = ?1",
                                    keep);
    }
    if (!status.ok()) {
        return status;
    }
    clear.bind(1, std::string_view(account.service));
    clear.bind(2, std::string_view(account.userName));
    int result = clear.run();
    for (const KnownTask& task : known.tasks) {
        if (result != SQLITE_DONE) {
            break;
        }
        keep.bind(1, task.subjectKey);
        keep.bind(2, std::int64_t{1});
        if (task.failingSince) {
            keep.bind(3, static_cast<std::int64_t>(EventKind::Failing));
        }
        keep.bind(4, task.failingSince);
        result = keep.run();
    }
    if (result == SQLITE_DONE && known.serviceFailure) {
        keep.bind(1, known.serviceSubjectKey);
        keep.bind(2, std::int64_t{0});
        keep.bind(3, static_cast<std::int64_t>(*known.serviceFailure));
        keep.bind(4, known.serviceFailingSince);
        result = keep.run();
    }
    return StatusOf(result, m_db.get());
}

Status Store::claimEarlierRows(const AccountKey& account) {
    if (account.service.empty()) {
        return Status::Ok();
    }
    Statement claim;
    Status status = Statement::Prepare(
        m_db.get(), "UPDATE subjects SET service = ?1 WHERE service = '' AND account = ?2", claim);
    if (!status.ok()) {
        return status;
    }
    claim.bind(1, std::string_view(account.service));
    claim.bind(2, std::string_view(account.userName));
    return StatusOf(claim.run(), m_db.get());
}

Status Store::loadAccount(const AccountKey& account, KnownAccount& out) {
    out = {};
    Statement subjects;
    Status status = Statement::Prepare(
        m_db.get(),
        "SELECT key, task_id, name, present, open_kind, open_since, task_key FROM subjects "
        "WHERE service = ?1 AND account = ?2 ORDER BY key",
        subjects);
    if (!status.ok()) {
        return status;
    }
    // The newest row of `subject` among `kinds`.
    auto latest = [this](std::int64_t subject, std::initializer_list<EventKind> kinds,
                         std::optional<Latest>& found) {
        found.reset();
        for (const EventKind kind : kinds) {
            m_latestOfKind.bind(1, subject);
            m_latestOfKind.bind(2, static_cast<std::int64_t>(kind));
            const int result = m_latestOfKind.step();
            if (result == SQLITE_ROW) {
                KeepNewer(found, Latest{.time = m_latestOfKind.integer(0),
                                        .id = m_latestOfKind.integer(1),
                                        .kind = kind,
                                        .since = m_latestOfKind.optionalInteger(2)});
            }
            m_latestOfKind.reset();
            if (result != SQLITE_ROW && result != SQLITE_DONE) {
                return StatusOf(result, m_db.get());
            }
        }
        return Status::Ok();
    };

    // A task's subjects (one per name it had), taken together.
    struct TaskRows {
        std::optional<Latest> membership;  // newest 新增 or 移除
        std::optional<Latest> failure;     // newest 异常 or 恢复
        bool keptPresent = false;          // as kept at the last pruning
        std::optional<Seconds> keptFailingSince;
        std::optional<Latest> newest;  // of the subject that names the task
        std::int64_t key = 0;
        std::string taskId;
        std::string name;
    };
    std::map<std::string, TaskRows> tasks;
    std::optional<Latest> service;
    std::optional<EventKind> keptServiceFailure;
    std::optional<Seconds> keptServiceSince;

    subjects.bind(1, std::string_view(account.service));
    subjects.bind(2, std::string_view(account.userName));
    int result = SQLITE_ROW;
    while ((result = subjects.step()) == SQLITE_ROW) {
        const std::int64_t key = subjects.integer(0);
        const auto openKind = subjects.optionalInteger(4);
        if (subjects.isNull(1)) {
            std::optional<Latest> rows;
            if (status =
                    latest(key,
                           {EventKind::Unreachable, EventKind::Rejected, EventKind::ServiceError,
                            EventKind::TimedOut, EventKind::ServiceRecovered},
                           rows);
                !status.ok()) {
                return status;
            }
            KeepNewer(service, rows);
            if (openKind) {
                keptServiceFailure = static_cast<EventKind>(*openKind);
                keptServiceSince = subjects.optionalInteger(5);
            }
            out.serviceSubjectKey = key;
            continue;
        }
        std::optional<Latest> membership;
        std::optional<Latest> failure;
        if (status = latest(key, {EventKind::Added, EventKind::Removed}, membership);
            !status.ok()) {
            return status;
        }
        if (status = latest(key, {EventKind::Failing, EventKind::Recovered}, failure);
            !status.ok()) {
            return status;
        }
        TaskRows& task = tasks[subjects.text(6)];
        KeepNewer(task.membership, membership);
        KeepNewer(task.failure, failure);
        const bool keptPresent = subjects.integer(3) != 0;
        if (keptPresent) {
            task.keptPresent = true;
            task.keptFailingSince = openKind ? subjects.optionalInteger(5) : std::nullopt;
        }
        // The name of the subject with the newest row, or the one kept as present.
        std::optional<Latest> newest = membership;
        KeepNewer(newest, failure);
        if (task.key == 0 || (newest && (!task.newest || newest->after(*task.newest))) ||
            (!task.newest && keptPresent)) {
            task.key = key;
            task.taskId = subjects.text(1);
            task.name = subjects.text(2);
            if (newest) {
                task.newest = newest;
            }
        }
    }
    if (result != SQLITE_DONE) {
        return StatusOf(result, m_db.get());
    }

    for (auto& [taskKey, rows] : tasks) {
        const bool present =
            rows.membership ? rows.membership->kind == EventKind::Added : rows.keptPresent;
        if (!present) {
            continue;
        }
        // An outage ends at the task's removal; a task added again starts passing.
        std::optional<Seconds> failingSince;
        if (rows.failure) {
            if (rows.failure->kind == EventKind::Failing &&
                (!rows.membership || rows.failure->after(*rows.membership))) {
                failingSince = rows.failure->time;
            }
        } else if (!rows.membership) {
            failingSince = rows.keptFailingSince;
        }
        out.tasks.push_back({.taskKey = taskKey,
                             .taskId = std::move(rows.taskId),
                             .name = std::move(rows.name),
                             .failingSince = failingSince,
                             .subjectKey = rows.key});
    }
    if (service) {
        if (IsServiceFailure(service->kind)) {
            out.serviceFailure = service->kind;
            out.serviceFailingSince = service->since;
        }
    } else {
        out.serviceFailure = keptServiceFailure;
        out.serviceFailingSince = keptServiceSince;
    }
    return Status::Ok();
}

Status Store::began(std::optional<Seconds>& out) {
    Statement query;
    if (Status status = Statement::Prepare(m_db.get(), "SELECT min(began) FROM history", query);
        !status.ok()) {
        return status;
    }
    const int result = query.step();
    out = result == SQLITE_ROW ? query.optionalInteger(0) : std::nullopt;
    return result == SQLITE_ROW ? Status::Ok() : StatusOf(result, m_db.get());
}

Status Store::readEvents(Statement& query, std::vector<Event>& out) {
    std::optional<Seconds> historyBegan;
    if (Status status = began(historyBegan); !status.ok()) {
        return status;
    }
    int result = SQLITE_ROW;
    while ((result = query.step()) == SQLITE_ROW) {
        out.push_back(
            {.id = query.integer(0),
             .time = query.integer(1),
             .kind = static_cast<EventKind>(query.integer(2)),
             .account = {.service = query.text(4), .userName = query.text(5)},
             .taskId = query.isNull(6) ? std::nullopt : std::optional<std::string>(query.text(6)),
             .taskKey = query.text(7),
             .taskName = query.text(8),
             .since = query.optionalInteger(3)});
        // An outage whose start is not known has no length to show.
        if (Event& event = out.back();
            event.since && BeganBeforeTheHistory(*event.since, event.time, historyBegan)) {
            event.since.reset();
        }
    }
    return StatusOf(result, m_db.get());
}

Status Store::page(const EventFilter& filter, std::optional<PageCursor> after, int limit,
                   std::vector<Event>& out) {
    const std::string sql =
        FilteredSql(kSelectEvents, filter) + kOlderThan + kNewestFirst + " LIMIT ?4";
    Statement query;
    if (Status status = Statement::Prepare(m_db.get(), sql, query); !status.ok()) {
        return status;
    }
    constexpr auto kNewest = std::numeric_limits<std::int64_t>::max();
    query.bind(2, after ? after->id : kNewest);
    query.bind(4, std::int64_t{limit});
    BindFilter(query, filter);
    return readEvents(query, out);
}

Status Store::newerThan(const EventFilter& filter, std::int64_t afterId, std::vector<Event>& out) {
    const std::string sql = FilteredSql(kSelectEvents, filter) + kNewerThanId + kNewestFirst;
    Statement query;
    if (Status status = Statement::Prepare(m_db.get(), sql, query); !status.ok()) {
        return status;
    }
    query.bind(3, afterId);
    BindFilter(query, filter);
    return readEvents(query, out);
}

Status Store::count(const EventFilter& filter, std::int64_t& out) {
    Statement query;
    if (Status status = Statement::Prepare(m_db.get(), FilteredSql(kCountEvents, filter), query);
        !status.ok()) {
        return status;
    }
    BindFilter(query, filter);
    const int result = query.step();
    if (result == SQLITE_ROW) {
        out = query.integer(0);
    }
    return StatusOf(result, m_db.get());
}

Status Store::outages(const TaskRef& task, Seconds from, Seconds to, std::vector<Outage>& out) {
    // Every failure, recovery and removal of the task in the order recorded; an outage runs from
    // a failure to the next recovery or removal.
    Statement query;
    Status status = Statement::Prepare(m_db.get(),
                                       "SELECT e.time, e.kind FROM events e "
                                       "WHERE e.subject IN (SELECT key FROM subjects "
                                       "WHERE service = ?1 AND account = ?2 AND task_key = ?3) "
                                       "AND e.kind IN (1, 2, 4) ORDER BY e.id",
                                       query);
    if (!status.ok()) {
        return status;
    }
    query.bind(1, std::string_view(task.account.service));
    query.bind(2, std::string_view(task.account.userName));
    query.bind(3, std::string_view(task.taskKey));
    std::optional<Seconds> historyBegan;
    if (status = began(historyBegan); !status.ok()) {
        return status;
    }
    std::vector<Outage> recorded;
    // A plain flag beside the start: GCC 12 warns falsely about an optional here.
    bool open = false;
    Seconds openSince = 0;
    int result = SQLITE_ROW;
    while ((result = query.step()) == SQLITE_ROW) {
        const Seconds time = query.integer(0);
        const auto kind = static_cast<EventKind>(query.integer(1));
        if (kind == EventKind::Failing) {
            openSince = open ? openSince : time;
            open = true;
        } else if (open) {
            // A clock set back during the outage puts its end before its start. One whose
            // start is not known is not shown.
            if (!BeganBeforeTheHistory(openSince, time, historyBegan)) {
                recorded.push_back({.start = openSince, .end = std::max(time, openSince)});
            }
            open = false;
        }
    }
    if (result != SQLITE_DONE) {
        return StatusOf(result, m_db.get());
    }
    // Still open: it lasts until now, which is after the first row.
    if (open &&
        !BeganBeforeTheHistory(openSince, std::numeric_limits<Seconds>::max(), historyBegan)) {
        recorded.push_back({.start = openSince, .end = std::nullopt});
    }
    for (const Outage& outage : Joined(std::move(recorded))) {
        if (outage.start < to && (!outage.end || *outage.end > from)) {
            out.push_back(outage);
        }
    }
    return Status::Ok();
}

Status Store::tasks(std::vector<TaskName>& out) {
    // The newest subject of a task first: the first name of each task, its latest, wins.
    Statement query;
    Status status = Statement::Prepare(m_db.get(),
                                       "SELECT service, account, task_key, task_id, name "
                                       "FROM subjects WHERE task_id IS NOT NULL ORDER BY key DESC",
                                       query);
    if (!status.ok()) {
        return status;
    }
    std::map<TaskRef, std::pair<std::string, std::string>> names;
    int result = SQLITE_ROW;
    while ((result = query.step()) == SQLITE_ROW) {
        names.emplace(TaskRef{.account = {.service = query.text(0), .userName = query.text(1)},
                              .taskKey = query.text(2)},
                      std::pair(query.text(3), query.text(4)));
    }
    out.clear();
    for (auto& [task, idAndName] : names) {
        out.push_back({.task = task,
                       .taskId = std::move(idAndName.first),
                       .name = std::move(idAndName.second)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TaskName& a, const TaskName& b) { return a.name < b.name; });
    return StatusOf(result, m_db.get());
}

Status Store::integrityCheck(std::string& out) {
    Statement query;
    if (Status status = Statement::Prepare(m_db.get(), "PRAGMA integrity_check", query);
        !status.ok()) {
        return status;
    }
    out.clear();
    int result = SQLITE_ROW;
    while ((result = query.step()) == SQLITE_ROW) {
        out += (out.empty() ? "" : "\n") + query.text(0);
    }
    return StatusOf(result, m_db.get());
}

}  // namespace zarvo::history
