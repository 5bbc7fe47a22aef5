// Owning handles over the SQLite C API: a connection and its prepared statements, each closed by
// its destructor, and the result of a call as a code with SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo::history {

// How a call into the database ended, by what the caller does about it.
enum class StatusCode {
    Ok,
    Busy,         // another connection holds the lock: try again later
    Corrupt,      // the file is no database, or a damaged one
    Unwritable,   // the file or its folder cannot be created or written (read-only, full, I/O)
    NewerSchema,  // written by a newer program: left as it is
    Failed,       // anything else
};

struct Status {
    StatusCode code = StatusCode::Ok;
    std::string message;  // SQLite's explanation, empty when Ok

    bool ok() const { return code == StatusCode::Ok; }
    static Status Ok() { return {}; }
};

// The status of SQLite result code `result` of a call on `db` (which may be null).
Status StatusOf(int result, sqlite3* db);

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// One prepared statement; bind, step, read columns, reset for the next use.
class Statement {
public:
    Statement() = default;
    // Prepares fixed SQL text; the text never carries data, only placeholders.
    static Status Prepare(sqlite3* db, std::string_view sql, Statement& out);

    explicit operator bool() const { return m_handle != nullptr; }

    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<std::int64_t>& value);
    void bind(int index, const std::optional<std::string>& text);
    void bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps a statement that returns no rows, then resets it.
    int run();
    // Clears the bindings and makes the statement ready again.
    void reset();

    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

    sqlite3_stmt* get() const { return m_handle.get(); }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> m_handle;
};

// Runs SQL text without results (pragmas, schema, transaction control).
Status Execute(sqlite3* db, const char* sql);

}  // namespace zarvo::history
