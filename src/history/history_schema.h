// The layout of the history database and its upgrades. The version is PRAGMA user_version; each
// upgrade runs in one transaction, so a file is always at one whole version.
#pragma once

#include "history/history_store.h"
#include "history/sqlite_handles.h"

namespace zarvo::history {

// Version 1: the events and what they are about (account, task id and name).
// Version 2: each task's last known state beside it (present, failing since when) and the
// account's open service outage, so that a restart carries on where the last run stopped even
// after the rows that told it were pruned.
// Version 3: the account's service address beside its user name, and each task's key (what tells
// it apart: its id, or its name where it has none) beside its id; the rows of a subject indexed
// in the order they were recorded.
// Version 4: when the history began (the time of its first row), kept when that row is pruned.
constexpr int kSchemaVersion = 4;

// The file's schema version; 0 for a new, empty database.
Status ReadSchemaVersion(sqlite3* db, int& version);

// Brings the database from its version up to `target` (at most kSchemaVersion), one version per
// transaction; `taskKey` gives the tasks already there their keys. A database of a newer version
// than kSchemaVersion is left alone (NewerSchema).
Status UpgradeSchema(sqlite3* db, const TaskKeyRule& taskKey, int target = kSchemaVersion);

}  // namespace zarvo::history
