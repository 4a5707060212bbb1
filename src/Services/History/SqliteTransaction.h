#pragma once

#include <sqlite3.h>

#include "Services/History/SqliteHandle.h"

namespace pelmox {

// One transaction on a connection, ended on every way out of the scope that holds it: a
// transaction that was neither committed nor rolled back is rolled back by the destructor, so an
// exception or an early return never leaves it open to swallow the writes that follow.
//
// SQLite ends a transaction by itself after some errors (a full disk, an I/O error, a trigger's
// RAISE(ROLLBACK)); a loop of statements asks active() after each failure and stops, because
// anything stepped after that would commit on its own.
//
// Not thread-safe; use on the thread that owns the connection. `db` must not be null.
class SqliteTransaction {
public:
    // Runs `beginSql` ("BEGIN TRANSACTION", "BEGIN DEFERRED TRANSACTION", ...).
    SqliteTransaction(sqlite3* db, const char* beginSql);
    // Steps `begin`, a prepared BEGIN of `db`, and later commits by stepping `commit`, a prepared
    // "COMMIT" of `db`: for a transaction run so often that parsing the two each time counts.
    // Each is reset right after its step, so neither holds anything between transactions.
    // Neither may be null.
    SqliteTransaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // The outcome of the BEGIN statement.
    const SqliteExecResult& began() const { return begin_; }

    // True while the transaction began and SQLite still holds it open.
    bool active() const;

    // "COMMIT". When it fails and the transaction is still open, it is rolled back.
    SqliteExecResult commit();

    // "ROLLBACK" of a transaction that is still open; an ended one gives an ok result.
    SqliteExecResult rollBack();

private:
    sqlite3* db_;
    sqlite3_stmt* commit_ = nullptr;  // null: "COMMIT" runs as text
    SqliteExecResult begin_;
    bool finished_ = false;
};

}  // namespace pelmox
