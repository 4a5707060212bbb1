/*
 * Runs the reads of an export as jobs on the store's queue while the calling thread waits. Each
 * public read goes through onStoreQueue(), which turns a missing store or a queue that is shutting
 * down into a fallback value chosen by the caller. Row handlers run inside the job, so they may
 * use locals of the waiting caller by reference. Statements are prepared and finished within one
 * job, and no cursor stays open between windows.
 */
#include "Services/History/HistoryExportReader.h"

#include <future>
#include <stdexcept>
#include <string>

#include "Services/History/PelmoxDatabase_p.h"

namespace pelmox {
namespace {

// `work` on the store's queue with the store held on the calling thread for its duration, so the
// store is never released on its own queue; `gone` when the store is gone or shutting down.
template <typename Result, typename Work>
Result onStoreQueue(const std::weak_ptr<PelmoxDatabase>& weak, Result gone, Work&& work) {
    const std::shared_ptr<PelmoxDatabase> store = weak.lock();
    if (!store) return gone;
    PelmoxDatabasePrivate& d = PelmoxDatabasePrivate::get(*store);
    // A runtime_error that sync() passes on from the job is taken for a shutdown too, and
    // filesystem_error is one. Row handlers therefore have to keep write failures to themselves,
    // as ExportChunkBuffer::flushIfFull() does. future_error derives from logic_error and needs
    // its own handler.
    try {
        return d.sync([&]() -> Result { return work(d); });
    } catch (const std::runtime_error&) {
        return gone;  // the queue is shutting down with the store
    } catch (const std::future_error&) {
        return gone;
    }
}

}  // namespace

ExportWindowStatus HistoryExportReader::read(const SeriesQuery& query, const ExportWindow& window,
                                             std::string_view operation,
                                             const RowHandler& onRow) const {
    return onStoreQueue(store_, ExportWindowStatus::noStore, [&](PelmoxDatabasePrivate& store) {
        return readOnQueue(store, query, window, operation, onRow);
    });
}

std::optional<bool> HistoryExportReader::hasRow(const SeriesQuery& query, const ExportWindow& window,
                                                std::string_view operation) const {
    bool found = false;
    const auto status = read(query, window, operation, [&](sqlite3_stmt*) {
        found = true;
        return false;
    });
    // The handler stops at the first row, so a window with one row ends as complete and one with
    // more as moreRows; both are valid answers.
    if (status != ExportWindowStatus::complete && status != ExportWindowStatus::moreRows) {
        return std::nullopt;
    }
    return found;
}

std::optional<double> HistoryExportReader::firstRowTime(const SeriesQuery& query, double from, double to) const {
    return onStoreQueue(store_, std::optional<double>(from), [&](PelmoxDatabasePrivate& store) -> std::optional<double> {
        sqlite3* db = store.db();
        if (db == nullptr) return from;
        int rc = SQLITE_OK;
        const SqliteStatement statement = prepareStatement(db, exportFirstTimeStatement(query), rc);
        if (!statement) return from;
        sqlite3_bind_double(statement.get(), 1, from);
        sqlite3_bind_double(statement.get(), 2, to);
        if (sqlite3_step(statement.get()) != SQLITE_ROW) return from;
        // MIN over no rows still yields one row, holding NULL, so an empty range shows up here and
        // not as a missing row.
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(statement.get(), 0);
    });
}

ExportWindowStatus HistoryExportReader::readOnQueue(PelmoxDatabasePrivate& store, const SeriesQuery& query,
                                                    const ExportWindow& window,
                                                    std::string_view operation,
                                                    const RowHandler& onRow) {
    sqlite3* db = store.db();
    if (db == nullptr) return ExportWindowStatus::noStore;
    const std::string context = std::string(operation) + " " + query.tableName();
    int rc = SQLITE_OK;
    const SqliteStatement statement =
        prepareStatement(db, exportWindowStatement(query, window.isLast), rc);
    if (!statement) {
        store.logSqliteError(sqlite3_errcode(db), context + " prepare");
        return ExportWindowStatus::prepareFailed;
    }
    // Parameters count from 1 and follow the order of the two placeholders in
    // exportWindowStatement().
    sqlite3_bind_double(statement.get(), 1, window.start);
    sqlite3_bind_double(statement.get(), 2, window.end);
    bool stopped = false;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // After the handler stops, one more step is made just to learn whether a row follows; that
        // row is not handed over. Stopping at the tenth of ten rows gives complete, at the tenth
        // of eleven moreRows.
        if (stopped) return ExportWindowStatus::moreRows;
        stopped = !onRow(statement.get());
    }
    // A failure in that extra step counts as well, so hasRow() can give no value although its
    // handler saw a row.
    if (rc != SQLITE_DONE) {
        store.logSqliteError(rc, context + " step");
        return ExportWindowStatus::stepFailed;
    }
    return ExportWindowStatus::complete;
}

}  // namespace pelmox
