#include "Services/History/SqliteTransaction.h"

namespace pelmox {

SqliteTransaction::SqliteTransaction(sqlite3* db, const char* beginSql)
    : db_(db), begin_(executeSql(db, beginSql)) {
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
    SqliteExecResult result = executeSql(db_, "COMMIT");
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
