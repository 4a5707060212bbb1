#include "Services/History/PelmoxDatabase_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// How long a statement waits out a lock that another process holds.
constexpr int kBusyTimeoutMilliseconds = 3000;
// Writes that fail in a row before the store says it cannot record: about five minutes of
// samples and energy flushes.
constexpr int kUnwritableAfterFailedWrites = 10;

}  // namespace

PelmoxDatabasePrivate::PelmoxDatabasePrivate(NotificationCenter& notifications, Options options)
    : notifications_(notifications), options_(std::move(options)) {}

int PelmoxDatabasePrivate::busyTimeoutMilliseconds() const {
    return options_.busyTimeoutMilliseconds.value_or(kBusyTimeoutMilliseconds);
}

void PelmoxDatabasePrivate::open(const Paths& paths) {
    if (paths.dataHome.empty()) {
        log_.fault("cannot locate Application Support directory");
        signalCorruption();
        return;
    }
    directory_ = paths.userDataDir();
    file_ = paths.databaseFile();

    // A link in the folder's place points somewhere the person chose, often a folder others may
    // read: it is neither made private nor written into, as the config folder is not.
    struct stat link {};
    if (::lstat(directory_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        folderIsLink_ = true;
        return reportUnwritableFolder(directory_.string() + " is a symbolic link; the history is kept only in a "
                                                            "folder of Pelmox's own");
    }
    std::error_code error;
    if (!fs::exists(directory_, error)) {
        fs::create_directories(directory_, error);
        if (error) return reportUnwritableFolder(error.message());
    }
    // SQLite needs the folder itself for its write-ahead log, whatever the file allows.
    if (::access(directory_.c_str(), W_OK | X_OK) != 0) return reportUnwritableFolder(std::strerror(errno));

    configureSqliteLibrary();
    sqlite3* raw = nullptr;
    // Without SQLite's per-call mutex: one thread at a time owns the connection (the creating
    // thread, then the queue), which the queue's hand-offs already order.
    const int rc = sqlite3_open_v2(file_.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    SqliteConnection connection(raw);
    if (rc != SQLITE_OK) {
        const std::string message = raw != nullptr ? sqlite3_errmsg(raw) : "<no handle>";
        log_.fault("failed to open database at {} rc={} msg={}", file_, rc, message);
        signalCorruption();
        return;  // `connection` closes the handle
    }
    db_ = std::move(connection);
}

void PelmoxDatabasePrivate::close() {
    auto close = [this] {
        for (auto& statement : statements_) statement.reset();
        db_.reset();
    };
    try {
        queue_.sync(close);
    } catch (...) {
        close();  // the queue is shutting down: nothing else can use the connection now
    }
}

void PelmoxDatabasePrivate::deferSetUp(std::function<bool()> setUpAgain) {
    setUpAgain_ = std::move(setUpAgain);
}

bool PelmoxDatabasePrivate::ensureSetUp() {
    if (!setUpAgain_) return true;
    if (!setUpAgain_()) return false;
    setUpAgain_ = nullptr;
    return true;
}

PelmoxDatabasePrivate::WriteResult PelmoxDatabasePrivate::noteWrite(bool stored) {
    if (!stored && lastFailureCode_ == SQLITE_CONSTRAINT) return WriteResult::refused;
    if (stored) {
        if (unwritableReported_) {
            log_.notice("history store writable again after {} failed writes", failedWritesInARow_);
        }
        failedWritesInARow_ = 0;
        unwritableReported_ = false;
        return WriteResult::stored;
    }
    ++failedWritesInARow_;
    if (failedWritesInARow_ >= kUnwritableAfterFailedWrites && !unwritableReported_) {
        unwritableReported_ = true;
        const std::string reason = setUpAgain_ ? "the file is locked by another process"
                                   : lastFailureCode_ != SQLITE_OK ? sqlite3_errstr(lastFailureCode_)
                                                                   : "unknown";
        log_.error("history store unwritable: the last {} writes failed ({}) — readings are not recorded "
                   "until it can be written again",
                   failedWritesInARow_, reason);
    }
    return WriteResult::failed;
}

void PelmoxDatabasePrivate::noteLock(int rc) {
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) lockMet_ = true;
}

void PelmoxDatabasePrivate::prepareCachedStatements() {
    for (CachedStatement which : kCachedStatements) cachedStatement(which);
}

// A statement whose preparation failed (a lock held elsewhere, a damaged schema page) is
// prepared again the next time it is needed, so a passing failure never stops a writer for good.
sqlite3_stmt* PelmoxDatabasePrivate::cachedStatement(CachedStatement which) {
    auto& statement = statements_[static_cast<std::size_t>(which)];
    if (statement || !db_) return statement.get();
    int rc = SQLITE_OK;
    statement = prepareStatement(db_.get(), cachedStatementText(which), rc);
    if (!statement) logSqliteError(sqlite3_errcode(db_.get()), cachedStatementPrepareContext(which));
    return statement.get();
}

bool PelmoxDatabasePrivate::requireConnection(std::string_view step) const {
    if (db_) return true;
    log_.error("{} skipped: no database connection", step);
    return false;
}

void PelmoxDatabasePrivate::execute(const char* sql) {
    if (!db_) {
        log_.error("SQL error: {}", "<no db>");
        return;
    }
    const SqliteExecResult result = executeSql(db_.get(), sql);
    if (result.ok()) return;
    noteLock(result.rc);
    log_.error("SQL error: {}", result.message.value_or("unknown error"));
}

bool PelmoxDatabasePrivate::columnExists(HistoryTable table, std::string_view column) {
    if (!db_) return false;
    const std::string sql = std::string("PRAGMA table_info(") + historyTableName(table) + ")";
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), sql, rc);
    if (!statement) return false;
    bool found = false;
    forEachRow(statement.get(), "columnExists", [&] {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        found = name != nullptr && column == name;
        return !found;
    });
    return found;
}

bool PelmoxDatabasePrivate::stepRow(sqlite3_stmt* statement, std::string_view context) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) logSqliteError(rc, std::string(context) + " step");
    return false;
}

bool PelmoxDatabasePrivate::commit(SqliteTransaction& transaction, std::string_view operation) {
    const auto commit = transaction.commit();
    if (commit.ok()) return true;
    logSqliteError(commit.rc, std::string(operation) + " COMMIT");
    return false;
}

void PelmoxDatabasePrivate::rollBack(SqliteTransaction& transaction, std::string_view operation) {
    // SQLite ends the transaction itself after some errors; only one still open is rolled back.
    const auto rollback = transaction.rollBack();
    if (!rollback.ok()) logSqliteError(rollback.rc, std::string(operation) + " ROLLBACK");
}

void PelmoxDatabasePrivate::logSqliteError(int rc, std::string_view context) {
    const std::string message = db_ ? sqlite3_errmsg(db_.get()) : "<no db>";
    lastFailureCode_ = rc;
    noteLock(rc);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        log_.notice("{} transient: rc={} msg={}", context, rc, message);
        return;
    }
    log_.error("{} failed: rc={} msg={}", context, rc, message);
    if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) signalCorruption();
}

void PelmoxDatabasePrivate::reportUnwritableFolder(const std::string& reason) {
    folderUnwritable_ = true;
    log_.fault("cannot write the data folder {} ({}): no history is recorded until this user can write it "
               "(or XDG_DATA_HOME names another folder)",
               directory_, reason);
}

void PelmoxDatabasePrivate::signalCorruption() {
    if (corruptionSignaled_.exchange(true)) return;
    if (directory_.empty()) {
        log_.fault("database corruption detected — no history is kept: there is no data folder (set HOME or "
                   "XDG_DATA_HOME)");
    } else {
        // Nothing in Pelmox removes the history; the alert's "Show Database Folder" opens the folder.
        log_.fault("database corruption detected — to start a fresh history, quit Pelmox and remove pelmox.db, "
                   "pelmox.db-wal and pelmox.db-shm in {} (the alert's \"Show Database Folder\" opens it)",
                   directory_);
    }
    notifications_.post(pelmoxDatabaseCorruption);
}

}  // namespace pelmox
