#include "Services/History/HistoryExportReader.h"

#include <future>
#include <stdexcept>
#include <string>

#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

ExportWindowStatus HistoryExportReader::read(const SeriesQuery& query, const ExportWindow& window,
                                             std::string_view operation,
                                             const RowHandler& onRow) const {
    // Held here, not in the job, so the store is never released on its own queue.
    const std::shared_ptr<PelmoxDatabase> store = store_.lock();
    if (!store) return ExportWindowStatus::noStore;
    PelmoxDatabase* raw = store.get();
    try {
        return store->sync([&] { return readOnQueue(*raw, query, window, operation, onRow); });
    } catch (const std::runtime_error&) {
        return ExportWindowStatus::noStore;  // the queue is shutting down with the store
    } catch (const std::future_error&) {
        return ExportWindowStatus::noStore;
    }
}

std::optional<bool> HistoryExportReader::hasRow(const SeriesQuery& query, const ExportWindow& window,
                                                std::string_view operation) const {
    bool found = false;
    const auto status = read(query, window, operation, [&](sqlite3_stmt*) {
        found = true;
        return false;
    });
    if (status != ExportWindowStatus::complete && status != ExportWindowStatus::moreRows) {
        return std::nullopt;
    }
    return found;
}

ExportWindowStatus HistoryExportReader::readOnQueue(PelmoxDatabase& store, const SeriesQuery& query,
                                                    const ExportWindow& window,
                                                    std::string_view operation,
                                                    const RowHandler& onRow) {
    sqlite3* db = store.db_.get();
    if (db == nullptr) return ExportWindowStatus::noStore;
    const std::string context = std::string(operation) + " " + query.tableName();
    int rc = SQLITE_OK;
    const SqliteStatement statement =
        prepareStatement(db, exportWindowStatement(query, window.isLast), rc);
    if (!statement) {
        store.logSqliteError(sqlite3_errcode(db), context + " prepare");
        return ExportWindowStatus::prepareFailed;
    }
    sqlite3_bind_double(statement.get(), 1, window.start);
    sqlite3_bind_double(statement.get(), 2, window.end);
    bool stopped = false;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (stopped) return ExportWindowStatus::moreRows;
        stopped = !onRow(statement.get());
    }
    if (rc != SQLITE_DONE) {
        store.logSqliteError(rc, context + " step");
        return ExportWindowStatus::stepFailed;
    }
    return ExportWindowStatus::complete;
}

}  // namespace pelmox
