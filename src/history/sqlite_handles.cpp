/*
 * Wraps the SQLite C calls for preparing, binding, stepping and reading statements. A Statement is
 * prepared, bound, stepped, read while a row is current, then reset for its next use. `step` and
 * `run` hand back raw result codes, which StatusOf can turn into a Status, while Prepare and
 * Execute do so themselves.
 */
#include "history/sqlite_handles.h"

namespace zarvo::history {

Status StatusOf(int result, sqlite3* db) {
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, becomes
    // 517 & 0xff = 5, SQLITE_BUSY.
    const int primary = result & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) {
        return Status::Ok();
    }
    // The connection's message describes its most recent call, so the status must be taken before
    // `db` is used again.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    StatusCode code = StatusCode::Failed;
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            code = StatusCode::Busy;
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            code = StatusCode::Corrupt;
            break;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_PERM:
            code = StatusCode::Unwritable;
            break;
        default:
            break;
    }
    return {.code = code, .message = std::move(message)};
}

Status Statement::Prepare(sqlite3* db, std::string_view sql, Statement& out) {
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    // On failure SQLite leaves `raw` null, so `out` ends up empty. A statement it held before is
    // finalized either way.
    out.m_handle.reset(raw);
    return StatusOf(result, db);
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(get(), index, value);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
void Statement::bind(int index, std::string_view text) {
    // An empty view may have no data pointer, which SQLite would bind as NULL.
    sqlite3_bind_text(get(), index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) {
        bind(index, *value);
    } else {
        bindNull(index);
    }
}

void Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        bindNull(index);
    }
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(get(), index);
}

int Statement::step() {
    return sqlite3_step(get());
}

// The result is kept before the reset, and a row counts as done, so success is the single value
// SQLITE_DONE.
int Statement::run() {
    const int result = step();
    reset();
    return result == SQLITE_ROW ? SQLITE_DONE : result;
}

// sqlite3_reset keeps the bound values, so without the second call a placeholder left unbound next
// time would reuse the old one.
void Statement::reset() {
    sqlite3_reset(get());
    sqlite3_clear_bindings(get());
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(get(), column);
}

// SQLite reads NULL as the integer 0, so the type has to be asked first to tell the two apart.
std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

std::string Statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(get(), column));
    // The size is asked after the text, since fetching the text may convert the value and change
    // its length.
    const int size = sqlite3_column_bytes(get(), column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(get(), column) == SQLITE_NULL;
}

Status Execute(sqlite3* db, const char* sql) {
    return StatusOf(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

}  // namespace zarvo::history
