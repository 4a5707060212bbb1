#pragma once

#include <sqlite3.h>

#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <memory>
#include <string_view>

#include "Services/History/HistoryExportSeries.h"

namespace pelmox {

class PelmoxDatabase;
class PelmoxDatabasePrivate;

// How reading one export window ended.
enum class ExportWindowStatus {
    complete,       // every row of the window was handed over
    moreRows,       // the row handler stopped and at least one further row exists
    prepareFailed,  // reported as "<operation> <table> prepare"; no rows
    stepFailed,     // reported as "<operation> <table> step"; the rows before it were handed over
    noStore,        // the store is gone or has no connection; no rows
};

// Reads export windows as short synchronous jobs on the history store's queue, so recording
// and the charts' reads run between the windows of a long export. Holds the store weakly:
// a strong reference is taken only for the duration of one window, on the calling thread.
class HistoryExportReader {
public:
    // Called on the database queue for each row, with the statement standing on it. Returns
    // false to stop reading the window.
    using RowHandler = std::function<bool(sqlite3_stmt*)>;

    explicit HistoryExportReader(std::weak_ptr<PelmoxDatabase> store) : store_(std::move(store)) {}

    // Must not be called on the database queue. `operation` ("exportCSV", "exportJSON") starts
    // the context of reported failures.
    ExportWindowStatus read(const SeriesQuery& query, const ExportWindow& window,
                            std::string_view operation, const RowHandler& onRow) const;

    // Whether the window holds at least one row; no value when it cannot be read.
    std::optional<bool> hasRow(const SeriesQuery& query, const ExportWindow& window,
                               std::string_view operation) const;

    // Where the rows of [from, to] begin: the time of the first, none when there is none, and
    // `from` when that cannot be read (the windows read from there meet the failure and report
    // it). Reports nothing itself.
    std::optional<double> firstRowTime(const SeriesQuery& query, double from, double to) const;

private:
    static ExportWindowStatus readOnQueue(PelmoxDatabasePrivate& store, const SeriesQuery& query,
                                          const ExportWindow& window, std::string_view operation,
                                          const RowHandler& onRow);

    std::weak_ptr<PelmoxDatabase> store_;
};

}  // namespace pelmox
