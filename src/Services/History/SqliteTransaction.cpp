#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

// Steps a statement that gives no rows, with the outcome in the form of the execute call.
SqliteExecResult stepOnce(sqlite3* db, sqlite3_stmt* statement) {
    SqliteExecResult result;
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) {
        result.rc = rc;
        result.message = sqlite3_errmsg(db);
    }
    sqlite3_reset(statement);
    return result;
}

}  // namespace

SqliteTransaction::SqliteTransaction(sqlite3* db, const char* beginSql)
    : db_(db), begin_(executeSql(db, beginSql)) {
    finished_ = !begin_.ok();
}

SqliteTransaction::SqliteTransaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit)
    : db_(db), commit_(commit), begin_(stepOnce(db, begin)) {
    finished_ = !begin_.ok();
}

SqliteTransaction::~SqliteTransaction() {
    rollBack();
}

bool SqliteTransaction::active() const {
    return !finished_ && sqlite3_get_autocommit(db_) == 0;
}

SqliteExecResult SqliteTransaction::commit() {
    if (finished_) return SqliteExecResult{SQLITE_MISUSE, "no transaction to commit"};
    SqliteExecResult result = commit_ != nullptr ? stepOnce(db_, commit_) : executeSql(db_, "COMMIT");
    if (result.ok() || !active()) {
        finished_ = true;
        return result;
    }
    // A commit that fails (busy, for one) keeps the transaction open: end it here.
    rollBack();
    return result;
}

SqliteExecResult SqliteTransaction::rollBack() {
    if (!active()) {
        finished_ = true;
        return {};
    }
    SqliteExecResult result = executeSql(db_, "ROLLBACK");
    finished_ = true;
    return result;
}

}  // namespace pelmox
