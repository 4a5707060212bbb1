#pragma once

// Private to the history store: the plumbing that its stores share. Included by the stores, the
// export reader and tests, never by the database's callers.

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Files/Paths.h"
#include "Platform/Logging/Logger.h"
#include "Services/History/HistorySchema.h"
#include "Services/History/HistoryWriteResult.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteHandle.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {

// The one SQLite connection to the history file, the serial queue "com.pelmox.database" on which
// every statement runs after construction, the cache of prepared write statements and the error
// policy. The stores hold it by reference and the database owns it, so it outlives them all.
//
// Before the database's construction ends, everything here runs on the constructing thread;
// afterwards, what touches the connection runs on the queue only.
class PelmoxDatabasePrivate {
public:
    using Options = PelmoxDatabase::Options;
    using WriteResult = HistoryWriteResult;

    PelmoxDatabasePrivate(NotificationCenter& notifications, Options options);
    PelmoxDatabasePrivate(const PelmoxDatabasePrivate&) = delete;
    PelmoxDatabasePrivate& operator=(const PelmoxDatabasePrivate&) = delete;

    static PelmoxDatabasePrivate& get(PelmoxDatabase& database) { return *database.d_; }

    // Makes the data folder (0700) and opens "pelmox.db" in it. A folder that cannot be made or
    // written, or a link in its place, is reported and leaves no connection; so does a file
    // that cannot be opened, which also sends the corruption signal.
    void open(const Paths& paths);
    // Finalizes the cached statements and closes the connection on the queue, after the work
    // queued before; waits for it.
    void close();

    sqlite3* db() const { return db_.get(); }
    bool hasConnection() const { return db_ != nullptr; }
    const std::filesystem::path& directory() const { return directory_; }  // empty without one
    const std::filesystem::path& file() const { return file_; }
    const Options& options() const { return options_; }
    // How long a statement waits for a lock that another connection holds.
    int busyTimeoutMilliseconds() const;
    const Logger& log() const { return log_; }

    // --- The queue.

    // Runs `work` on the database queue and returns its result; runs inline when already on it.
    template <typename Work>
    auto sync(Work&& work) {
        return queue_.sync(std::forward<Work>(work));
    }
    void async(std::function<void()> work) { queue_.async(std::move(work)); }
    SerialQueue& queue() { return queue_; }

    // True only for work running on the database queue: code reachable from both sides runs
    // inline there instead of dispatching synchronously onto its own queue.
    bool energyQueueKey() const { return queue_.isCurrent(); }

    // Runs `work` on the queue when there is a connection; otherwise, or when the queue takes
    // no more work, gives `fallback`.
    template <typename Result, typename Work>
    Result readOnQueue(Result fallback, Work&& work) {
        try {
            return queue_.sync([&]() -> Result {
                if (!ready()) return fallback;
                return work();
            });
        } catch (...) {
            return fallback;
        }
    }

    // Queues `work`, which returns whether it stored its record, to run on the queue when there
    // is a connection and a set-up schema by then; counts what became of it and tells `done`,
    // on the queue.
    template <typename Work>
    void writeOnQueue(Work work, std::function<void(WriteResult)> done = {}) {
        queue_.async([this, work = std::move(work), done = std::move(done)] {
            const WriteResult result = runWrite(work);
            if (done) done(result);
        });
    }

    // --- The set-up, which the maintenance runs at construction.

    // The set-up met a lock held elsewhere: `setUpAgain` runs before each later piece of work
    // until it returns true; meanwhile reads and writes do nothing. Call before construction
    // ends.
    void deferSetUp(std::function<bool()> setUpAgain);
    // Whether the queue's work may use the connection: there is one, and its set-up is done
    // (run again here while it waits for a lock).
    bool ready() { return db_ && ensureSetUp(); }

    // Whether a busy or locked result was met since resetLockMet().
    bool lockMet() const { return lockMet_; }
    void resetLockMet() { lockMet_ = false; }
    void noteLock(int rc);

    // --- Statement utilities. After construction, call only on the database queue.

    // Runs one or more statements (a constant text of the program). A failure is logged
    // ("SQL error: …") and not reported: callers for which failure matters run their own.
    void execute(const char* sql);

    // Whether `table` has a column named exactly `column` (case-sensitive). False when the
    // table does not exist or cannot be read.
    bool columnExists(HistoryTable table, std::string_view column);

    // The one reporter of failed statements. 5 and 6 are transient (notice level); anything
    // else is an error, and 11 and 26 also send the corruption signal. `context` names the
    // operation and step, e.g. "insertPowerSample step".
    void logSqliteError(int rc, std::string_view context);

    // Steps `statement` through its rows, calling `onRow` for each (an `onRow` that returns
    // bool stops early with false). A final result other than done, such as a damaged page
    // met halfway, is reported under "<context> step" and gives false; the rows seen before
    // it were handed over.
    template <typename OnRow>
    bool forEachRow(sqlite3_stmt* statement, std::string_view context, OnRow&& onRow) {
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            if constexpr (std::is_same_v<std::invoke_result_t<OnRow&>, bool>) {
                if (!onRow()) return true;
            } else {
                onRow();
            }
        }
        if (rc == SQLITE_DONE) return true;
        logSqliteError(rc, std::string(context) + " step");
        return false;
    }

    // Steps once: true when a row came. Done gives false; any other result is reported under
    // "<context> step" and gives false too.
    bool stepRow(sqlite3_stmt* statement, std::string_view context);

    // Commits `transaction` (rolled back when that fails, so that it never stays open to swallow
    // the writes after it); a failure is reported under "<operation> COMMIT".
    bool commit(SqliteTransaction& transaction, std::string_view operation);
    // Rolls back `transaction` when SQLite has not already ended it; a failure is reported
    // under "<operation> ROLLBACK".
    void rollBack(SqliteTransaction& transaction, std::string_view operation);

    int lastErrorCode() const { return sqlite3_errcode(db_.get()); }

    // The prepared statement, prepared now when it is not yet (a failure is reported); null
    // when that fails.
    sqlite3_stmt* cachedStatement(CachedStatement which);
    void prepareCachedStatements();

    // False (with one log line naming `step`) when there is no connection.
    bool requireConnection(std::string_view step) const;

    // --- The error policy.

    // Posts the corruption notification, once per database. Any thread.
    void signalCorruption();
    bool corruptionSignaled() const { return corruptionSignaled_.load(); }
    bool folderUnwritable() const { return folderUnwritable_.load(); }
    bool folderIsLink() const { return folderIsLink_.load(); }

private:
    template <typename Work>
    WriteResult runWrite(Work& work) {
        lastFailureCode_ = SQLITE_OK;
        if (!db_) return WriteResult::failed;  // reported once already, as a damaged store
        if (!ensureSetUp()) return noteWrite(false);
        return noteWrite(work());
    }
    // Keeps the count of writes that failed in a row, reports an unwritable store once, and its
    // recovery; a write refused for its own record's sake counts as neither.
    WriteResult noteWrite(bool stored);
    // Runs the set-up again while it waits for a lock; whether it is done.
    bool ensureSetUp();
    void reportUnwritableFolder(const std::string& reason);

    Logger log_{"com.pelmox.app", "db"};
    NotificationCenter& notifications_;
    Options options_;
    std::filesystem::path directory_;  // empty without a data directory
    std::filesystem::path file_;
    SqliteConnection db_;
    std::array<SqliteStatement, kCachedStatements.size()> statements_;
    std::atomic<bool> corruptionSignaled_{false};
    std::atomic<bool> folderUnwritable_{false};
    std::atomic<bool> folderIsLink_{false};
    // On the queue after construction.
    std::function<bool()> setUpAgain_;  // set while the set-up waits for a lock
    bool lockMet_ = false;             // since the last reset, during a set-up
    int lastFailureCode_ = SQLITE_OK;  // of the last reported failure
    int failedWritesInARow_ = 0;
    bool unwritableReported_ = false;
    // Declared last, so destroyed first: its worker is joined before any member that queued
    // work uses goes away, and work still pending then is dropped unrun.
    SerialQueue queue_{"com.pelmox.database"};
};

}  // namespace pelmox
