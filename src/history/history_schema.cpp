#include "history/history_schema.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::history {

namespace {

// Integers everywhere the rows repeat: the time in UTC seconds, the kind's number, the subject's
// key. The text of an account, task id and name is kept once, in subjects.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE subjects(
    key INTEGER PRIMARY KEY,
    account TEXT NOT NULL,
    task_id TEXT,               -- NULL: the account's own rows (service, start, stop)
    name TEXT NOT NULL
);
CREATE UNIQUE INDEX subjects_by_identity ON subjects(account, task_id, name);
CREATE TABLE events(
    id INTEGER PRIMARY KEY,
    time INTEGER NOT NULL,      -- UTC seconds
    subject INTEGER NOT NULL REFERENCES subjects(key),
    kind INTEGER NOT NULL,
    since INTEGER               -- when the outage a recovery or service failure belongs to began
);
CREATE INDEX events_by_time ON events(time);
CREATE INDEX events_by_subject ON events(subject, kind, time);
)sql";

// The state of version 2 starts from the newest rows of each subject.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE subjects ADD COLUMN present INTEGER NOT NULL DEFAULT 0;
ALTER TABLE subjects ADD COLUMN open_kind INTEGER;
ALTER TABLE subjects ADD COLUMN open_since INTEGER;
UPDATE subjects SET present = 1
    WHERE task_id IS NOT NULL
      AND (SELECT kind FROM events WHERE subject = subjects.key AND kind IN (3, 4)
           ORDER BY time DESC, id DESC LIMIT 1) = 3;
UPDATE subjects SET open_kind = 1,
                    open_since = (SELECT time FROM events
                                  WHERE subject = subjects.key AND kind IN (1, 2)
                                  ORDER BY time DESC, id DESC LIMIT 1)
    WHERE present = 1
      AND (SELECT kind FROM events WHERE subject = subjects.key AND kind IN (1, 2)
           ORDER BY time DESC, id DESC LIMIT 1) = 1;
UPDATE subjects SET (open_kind, open_since) =
        (SELECT kind, since FROM events
         WHERE subject = subjects.key AND kind BETWEEN 5 AND 9
         ORDER BY time DESC, id DESC LIMIT 1)
    WHERE task_id IS NULL;
UPDATE subjects SET open_kind = NULL, open_since = NULL WHERE open_kind = 9;
)sql";

// Rows of earlier versions keep an empty service until an account of their user name claims
// them. Outages and states follow the rows in the order they were recorded, so the rows of a
// subject are indexed by kind and then row id, no longer by time.
constexpr const char* kVersion3 = R"sql(
ALTER TABLE subjects ADD COLUMN service TEXT NOT NULL DEFAULT '';
ALTER TABLE subjects ADD COLUMN task_key TEXT;
DROP INDEX subjects_by_identity;
CREATE UNIQUE INDEX subjects_by_identity ON subjects(service, account, task_id, name);
CREATE INDEX subjects_by_task ON subjects(service, account, task_key);
DROP INDEX events_by_subject;
CREATE INDEX events_by_subject ON events(subject, kind);
)sql";

// When the history began: the time of its first row, which the pruning does not take away. An
// empty history gets it with its first row.
constexpr const char* kVersion4 = R"sql(
CREATE TABLE history(began INTEGER NOT NULL);
INSERT INTO history(began) SELECT time FROM events ORDER BY id LIMIT 1;
)sql";

constexpr std::array<const char*, kSchemaVersion> kUpgrades{kVersion1, kVersion2, kVersion3,
                                                            kVersion4};

// Version 3's keys of the tasks already there, by the program's rule.
Status FillTaskKeys(sqlite3* db, const TaskKeyRule& taskKey) {
    Statement subjects;
    Statement update;
    Status status = Statement::Prepare(
        db, "SELECT key, task_id, name FROM subjects WHERE task_id IS NOT NULL", subjects);
    if (status.ok()) {
        status = Statement::Prepare(db, "UPDATE subjects SET task_key = ?2 WHERE key = ?1", update);
    }
    if (!status.ok()) {
        return status;
    }
    // Read first, then written: the table is not changed under the reading statement.
    std::vector<std::pair<std::int64_t, std::string>> keys;
    int result = SQLITE_ROW;
    while ((result = subjects.step()) == SQLITE_ROW) {
        keys.emplace_back(subjects.integer(0), taskKey(subjects.text(1), subjects.text(2)));
    }
    if (result != SQLITE_DONE) {
        return StatusOf(result, db);
    }
    for (const auto& [key, taskKeyText] : keys) {
        update.bind(1, key);
        update.bind(2, std::string_view(taskKeyText));
        if (const int updated = update.run(); updated != SQLITE_DONE) {
            return StatusOf(updated, db);
        }
    }
    return Status::Ok();
}

Status SetVersion(sqlite3* db, int version) {
    // PRAGMA takes no bound parameters; the number is ours, never data.
    const std::string sql = "PRAGMA user_version = " + std::to_string(version);
    return Execute(db, sql.c_str());
}

Status RunUpgrade(sqlite3* db, int toVersion, const TaskKeyRule& taskKey) {
    if (Status begun = Execute(db, "BEGIN IMMEDIATE"); !begun.ok()) {
        return begun;
    }
    // Another program may have upgraded the file between our read and our lock.
    int current = 0;
    Status status = ReadSchemaVersion(db, current);
    if (status.ok() && current < toVersion) {
        status = Execute(db, kUpgrades[static_cast<std::size_t>(toVersion - 1)]);
        if (status.ok() && toVersion == 3) {
            status = FillTaskKeys(db, taskKey);
        }
        if (status.ok()) {
            status = SetVersion(db, toVersion);
        }
    }
    if (status.ok()) {
        status = Execute(db, "COMMIT");
    }
    if (!status.ok()) {
        Execute(db, "ROLLBACK");
    }
    return status;
}

}  // namespace

Status ReadSchemaVersion(sqlite3* db, int& version) {
    Statement query;
    if (Status prepared = Statement::Prepare(db, "PRAGMA user_version", query); !prepared.ok()) {
        return prepared;
    }
    const int result = query.step();
    if (result != SQLITE_ROW) {
        return StatusOf(result, db);
    }
    version = static_cast<int>(query.integer(0));
    return Status::Ok();
}

Status UpgradeSchema(sqlite3* db, const TaskKeyRule& taskKey, int target) {
    int version = 0;
    if (Status read = ReadSchemaVersion(db, version); !read.ok()) {
        return read;
    }
    if (version > kSchemaVersion) {
        return {.code = StatusCode::NewerSchema,
                .message = "schema version " + std::to_string(version) + " is newer than " +
                           std::to_string(kSchemaVersion)};
    }
    for (int next = version + 1; next <= target; ++next) {
        if (Status upgraded = RunUpgrade(db, next, taskKey); !upgraded.ok()) {
            return upgraded;
        }
    }
    return Status::Ok();
}

}  // namespace zarvo::history
