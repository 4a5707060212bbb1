#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Settles the process-wide SQLite options; call before opening a connection. Its memory
// statistics go off: nothing here reads them, and they take a global mutex on every allocation.
// The first call decides; when the library was already initialised (by another user in the
// process) it is left as it is.
void configureSqliteLibrary();

// Owning handles for the SQLite C interface. Neither is thread-safe: the history store uses
// them on one thread at a time (its constructing thread, then its queue).

struct SqliteConnectionCloser {
    // close_v2 defers the close until every statement of the connection is finalized.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;

struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// Prepares the whole of `sql` (one statement). On failure returns null and `rc` holds the
// connection's error code; on success `rc` is SQLITE_OK. `db` must not be null.
SqliteStatement prepareStatement(sqlite3* db, std::string_view sql, int& rc);

// The outcome of the one-shot execute call. `message` is SQLite's own text, absent when it
// gave none (the caller picks the stand-in text that its log line needs).
struct SqliteExecResult {
    int rc = SQLITE_OK;
    std::optional<std::string> message;

    bool ok() const { return rc == SQLITE_OK; }
};

// Runs one or more statements separated by semicolons, stopping at the first that fails,
// without a row callback. `db` must not be null.
SqliteExecResult executeSql(sqlite3* db, const char* sql);

}  // namespace pelmox
