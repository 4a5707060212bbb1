// Energy rows of processes and AI agents: batch inserts (one transaction per batch, with the
// kind's revision advanced only by a committed batch), the bucketed series of the top
// consumers and the per-identifier summaries.

#include <algorithm>
#include <cstdint>
#include <string>

#include "Models/History/UnixTime.h"
#include "Models/RawValueEnum.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

// Series buckets at least this wide (s) are built from the hourly rollup.
constexpr double kRolledUpBucketWidth = 7200;

// The bounds of a summaries limit and of a series' number of identifiers.
constexpr int kMaxSummaryLimit = 10000;

// SQLITE_TRANSIENT makes SQLite take its own copy, so the view need not outlive the call, and the
// explicit size means no terminator is needed. A view with a null data pointer binds NULL rather
// than an empty string.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Times are stored as REAL Unix seconds, so the SQL here can compare, average and bucket them as
// plain numbers.
void bindTime(sqlite3_stmt* statement, int index, WallTime time) {
    sqlite3_bind_double(statement, index, unixSeconds(time));
}

// Keeps NULL (no value) apart from an empty string. The result is a copy because SQLite's pointer
// is valid only until the statement is stepped or reset.
std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return std::nullopt;
    // The byte count is asked for after sqlite3_column_text(), which may convert the value: only
    // then does the count belong to the UTF-8 text that was returned.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Parameters: range start, range end (both inclusive), limit. The table and column names come from
// the EnergyTable, since SQL cannot bind names.
std::string topIdentifiersSql(const EnergyTable& table) {
    const std::string id = table.identifierColumn;
    return "SELECT " + id + " FROM " + historyTableName(table.table) +
           "\nWHERE timestamp BETWEEN ? AND ?\nGROUP BY " + id +
           "\nORDER BY SUM(energy_wh) DESC\nLIMIT ?";
}

// One point per (identifier, bucket): duration-weighted means of time and watts, plain means
// where no row of the bucket has observed time.
std::string seriesSql(const EnergyTable& table, std::size_t identifierCount) {
    // Parameters in order: the identifiers, from, to, from again as the origin of the buckets, and
    // the bucket width. With from = 1000 and width 60, a row at 1130 gives 130 / 60 = 2.17, so
    // bucket 2. A row exactly at the end of the range can open one bucket more than the number
    // asked for.
    const std::string id = table.identifierColumn;
    const std::string placeholders = sqlPlaceholders(identifierCount);
    // Weighting keeps short rows from counting as much as long ones: 10 W over 30 s and 40 W over
    // 10 s give (300 + 400) / 40 = 17.5 W, where a plain mean gives 25 W.
    return "SELECT " + id +
           ",\n       CASE WHEN SUM(observed_duration_s)>0\n"
           "         THEN SUM(timestamp*observed_duration_s)/SUM(observed_duration_s)\n"
           "         ELSE AVG(timestamp) END,\n"
           "       CASE WHEN SUM(observed_duration_s)>0\n"
           "         THEN SUM(avg_watts*observed_duration_s)/SUM(observed_duration_s)\n"
           "         ELSE AVG(avg_watts) END\nFROM " +
           historyTableName(table.table) + "\nWHERE " + id + " IN (" + placeholders +
           ")\n  AND timestamp BETWEEN ? AND ?\nGROUP BY " + id +
           ", CAST((timestamp - ?) / ? AS INTEGER)\nORDER BY " + id + ", AVG(timestamp)";
}

// The quality column is the worst grade present, in the order of summarizedQuality().
std::string summariesSql(const EnergyTable& table) {
    // Average watts come from energy over observed time: 2 Wh in 1800 s is 2 * 3600 / 1800 = 4 W.
    // Rows without a coverage ratio are left out of both sums of that mean: 0.5 over 60 s beside a
    // NULL over 60 s stays 30 / 60 = 0.5. The eight columns must keep the order that
    // readEnergySummary() reads.
    const std::string id = table.identifierColumn;
    return "SELECT " + id +
           ", SUM(energy_wh),\n       SUM(observed_duration_s), SUM(missing_duration_s),\n"
           "       CASE WHEN SUM(observed_duration_s)>0\n"
           "         THEN SUM(energy_wh)*3600.0/SUM(observed_duration_s) ELSE 0 END,\n"
           "       MAX(peak_watts),\n"
           "       CASE WHEN SUM(CASE WHEN coverage_ratio IS NOT NULL THEN observed_duration_s "
           "ELSE 0 END)>0\n"
           "         THEN SUM(COALESCE(coverage_ratio,0)*observed_duration_s)\n"
           "              /SUM(CASE WHEN coverage_ratio IS NOT NULL THEN observed_duration_s "
           "ELSE 0 END)\n"
           "         ELSE NULL END,\n"
           "       CASE\n"
           "         WHEN SUM(quality='rejected')>0 THEN 'rejected'\n"
           "         WHEN SUM(quality='legacy')>0 THEN 'legacy'\n"
           "         WHEN SUM(quality='estimated')>0 THEN 'estimated'\n"
           "         WHEN SUM(quality='inferred')>0 THEN 'inferred'\n"
           "         WHEN SUM(quality='measured')>0 THEN 'measured'\n"
           "         ELSE 'unavailable' END\nFROM " +
           historyTableName(table.table) + "\nWHERE timestamp BETWEEN ? AND ?\nGROUP BY " + id +
           "\nORDER BY SUM(energy_wh) DESC\nLIMIT ?";
}

}  // namespace

// Reads the current row by column position. summariesSql() and rolledUpSummariesSql() both feed
// it, so a change to the columns has to be made in all three places.
TrackedEnergySummary PelmoxDatabase::readEnergySummary(sqlite3_stmt* statement) {
    TrackedEnergySummary summary;
    summary.identifier = columnText(statement, 0).value_or("");
    summary.energyWh = sqlite3_column_double(statement, 1);  // NULL reads as 0
    summary.observedDuration = sqlite3_column_double(statement, 2);
    summary.missingDuration = sqlite3_column_double(statement, 3);
    summary.averageWatts = sqlite3_column_double(statement, 4);
    summary.peakWatts = sqlite3_column_double(statement, 5);
    // The share of time observed, with 0 when there is no time at all to divide by: 90 s observed
    // and 30 s missing give 0.75.
    const double covered = summary.observedDuration + summary.missingDuration;
    summary.coverageRatio = covered > 0 ? summary.observedDuration / covered : 0;
    // NULL would read as 0 and pull the ratio down to nothing, so the type is tested first. A
    // stored ratio can only lower the result: 0.6 against 0.75 gives 0.6, while 0.9 leaves 0.75.
    if (sqlite3_column_type(statement, 6) != SQLITE_NULL) {
        summary.coverageRatio = std::min(summary.coverageRatio, sqlite3_column_double(statement, 6));
    }
    summary.quality = qualityFromStored(columnText(statement, 7).value_or(""));
    return summary;
}

// The records move into the queued work, which then owns them after this call has returned.
void PelmoxDatabase::insertProcessEnergy(std::vector<TrackedEnergyRecord> records) {
    writeOnQueue([this, records = std::move(records)] {
        return insertEnergyBatch(EnergyHistoryKind::processes, records);
    });
}

void PelmoxDatabase::insertAIAgentEnergy(std::vector<TrackedEnergyRecord> records) {
    writeOnQueue([this, records = std::move(records)] {
        return insertEnergyBatch(EnergyHistoryKind::agents, records);
    });
}

// energyHistoryJob() stores this number in each cache entry and passes the current one to the
// entry's test, to tell whether a batch was committed since the entry was built.
std::uint64_t PelmoxDatabase::energyRevision(EnergyHistoryKind kind) const {
    return energyRevision_[static_cast<std::size_t>(kind)];
}

// Stores the whole batch or none of it. The rollup's insert trigger runs inside the same
// transaction, so a rollback takes back its sums together with the rows. An empty batch still
// commits and advances the revision.
bool PelmoxDatabase::insertEnergyBatch(EnergyHistoryKind kind,
                                       const std::vector<TrackedEnergyRecord>& records) {
    const EnergyTable& table = energyTable(kind);
    sqlite3_stmt* statement = cachedStatement(table.insertStatement);
    if (statement == nullptr) return false;
    SqliteTransaction transaction(db_.get(), "BEGIN TRANSACTION");
    if (!transaction.began().ok()) {
        logSqliteError(transaction.began().rc, std::string(table.insertName) + " BEGIN");
        return false;
    }
    // Every record is attempted, so that each failing one is reported, as long as the batch's
    // transaction lasts: once SQLite has rolled it back itself, a further record would be
    // committed on its own.
    bool failed = false;
    for (const auto& record : records) {
        if (bindAndStepEnergyRecord(table, statement, record)) continue;
        failed = true;
        if (!transaction.active()) break;
    }
    // The cached statement outlives the batch, so its last execution is ended here, before the
    // transaction is. Reset leaves the bindings in place; the next record clears them.
    sqlite3_reset(statement);
    if (failed) {
        rollBack(transaction, table.insertName);
        return false;
    }
    if (!commit(transaction, table.insertName)) return false;
    ++energyRevision_[static_cast<std::size_t>(kind)];  // wraps
    return true;
}

// Binds one record and runs the insert inside the caller's transaction. The positions 1 to 12 must
// match the placeholders of the table's insert statement. The statement is left stepped: the next
// call or the end of the batch resets it.
bool PelmoxDatabase::bindAndStepEnergyRecord(const EnergyTable& table, sqlite3_stmt* statement,
                                             const TrackedEnergyRecord& record) {
    // Reset comes first because SQLite refuses to bind to a statement that was stepped and not
    // reset. Reset alone keeps the old values, so without the clearing a record with no coverage
    // ratio would inherit the previous record's.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    bindTime(statement, 1, record.timestamp);
    bindText(statement, 2, record.identifier);
    sqlite3_bind_double(statement, 3, record.averageCPU);
    sqlite3_bind_double(statement, 4, nonNegativeColumn(record.averageWatts));
    sqlite3_bind_double(statement, 5, record.peakWatts);
    sqlite3_bind_int(statement, 6, int32Column(record.sampleCount));
    sqlite3_bind_double(statement, 7, nonNegativeColumn(record.observedDuration));
    sqlite3_bind_double(statement, 8, nonNegativeColumn(record.missingDuration));
    sqlite3_bind_double(statement, 9, nonNegativeColumn(record.energyWh));
    // Zero, negative and NaN ratios all fail this test and are stored as NULL, which the summaries
    // leave out of their coverage mean. A ratio of 1.2 is stored as 1.
    if (record.coverageRatio > 0) {
        sqlite3_bind_double(statement, 10, std::min(record.coverageRatio, 1.0));
    }  // else stays NULL after clearing the bindings
    bindText(statement, 11, rawValue(record.quality));
    bindText(statement, 12, record.source);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return true;
    logSqliteError(rc, std::string(table.insertName) + " step");
    return false;
}

EnergySeries PelmoxDatabase::queryProcessEnergy(WallTime from, WallTime to, int maxPoints,
                                                int topN) {
    // The lambda captures the arguments by reference, which needs the read to finish before this
    // function returns.
    return readEnergy([&] {
        return queryEnergySeries(EnergyHistoryKind::processes, from, to, maxPoints, topN);
    });
}

EnergySeries PelmoxDatabase::queryAIAgentEnergy(WallTime from, WallTime to, int maxPoints,
                                                int topN) {
    return readEnergy(
        [&] { return queryEnergySeries(EnergyHistoryKind::agents, from, to, maxPoints, topN); });
}

// Identifiers by total energy, highest first. It uses the connection without testing it, so
// callers check ready() beforehand. A failed preparation gives an empty list, which ends in an
// empty series.
std::vector<std::string> PelmoxDatabase::queryTopIdentifiers(const EnergyTable& table,
                                                             WallTime from, WallTime to, int topN) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), topIdentifiersSql(table), rc);
    if (!statement) {
        logSqliteError(sqlite3_errcode(db_.get()), std::string(table.queryName) + " top prepare");
        return {};
    }
    bindTime(statement.get(), 1, from);
    bindTime(statement.get(), 2, to);
    // Bounded like the summaries: a negative limit would read every identifier.
    sqlite3_bind_int(statement.get(), 3, std::clamp(topN, 1, kMaxSummaryLimit));
    std::vector<std::string> identifiers;
    forEachRow(statement.get(), std::string(table.queryName) + " top", [&] {
        // A NULL identifier is dropped after the limit was applied, so the list can be one shorter
        // than asked.
        if (auto identifier = columnText(statement.get(), 0)) identifiers.push_back(std::move(*identifier));
    });
    return identifiers;
}

// The ranking is summed from the rows even when the series itself is then read from the rollup.
EnergySeries PelmoxDatabase::queryEnergySeries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                               int maxPoints, int topN) {
    if (!ready()) return {};
    return queryEnergySeriesOf(kind, from, to, maxPoints,
                               queryTopIdentifiers(energyTable(kind), from, to, topN));
}

// Takes the identifiers from the caller, so that buildEnergyHistoryEntry() can reuse the head of
// its summaries instead of ranking again. Callers have checked ready().
EnergySeries PelmoxDatabase::queryEnergySeriesOf(EnergyHistoryKind kind, WallTime from, WallTime to,
                                                 int maxPoints,
                                                 const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return {};
    const EnergyTable& table = energyTable(kind);

    // A 10 s range in 200 buckets uses 1 s buckets, not 0.05 s.
    const int buckets = std::max(maxPoints, 1);
    // The inner bound treats an empty range as 1 s. With 200 buckets, a day gives 86400 / 200 =
    // 432 s and is read from rows; 30 days give 12960 s, above the two-hour threshold, and can use
    // the rollup.
    const double width = std::max(std::max(secondsBetween(from, to), 1.0) / buckets, 1.0);
    // Buckets of two hours or more hold whole hours that the rollup has summed already.
    if (width >= kRolledUpBucketWidth && rollupCovers(kind, from, to)) {
        // The same start and width are handed on, so the bucket boundaries are those of the query
        // below.
        return queryRolledUpSeries(kind, from, to, width, identifiers);
    }

    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), seriesSql(table, identifiers.size()), rc);
    if (!statement) {
        logSqliteError(sqlite3_errcode(db_.get()), std::string(table.queryName) + " series prepare");
        return {};
    }
    int index = 1;
    // The index runs on through all the parameters: two identifiers take 1 and 2, then from, to,
    // the origin and the width take 3 to 6.
    for (const auto& identifier : identifiers) bindText(statement.get(), index++, identifier);
    bindTime(statement.get(), index++, from);
    bindTime(statement.get(), index++, to);
    bindTime(statement.get(), index++, from);  // origin of the buckets
    sqlite3_bind_double(statement.get(), index, width);

    EnergySeries series;
    forEachRow(statement.get(), std::string(table.queryName) + " series", [&] {
        auto identifier = columnText(statement.get(), 0);
        const auto date = dateFromUnixSeconds(sqlite3_column_double(statement.get(), 1));
        // A row without an identifier or with a time that has no date gives no point; the rest of
        // the series is kept.
        if (!identifier || !date) return;
        series[*identifier].emplace_back(*date, sqlite3_column_double(statement.get(), 2));
    });
    return series;
}

std::vector<TrackedEnergySummary> PelmoxDatabase::queryProcessEnergySummaries(WallTime from,
                                                                              WallTime to,
                                                                              int limit) {
    return readEnergy([&] {
        return queryTrackedEnergySummaries(EnergyHistoryKind::processes, from, to, limit);
    });
}

std::vector<TrackedEnergySummary> PelmoxDatabase::queryAIAgentEnergySummaries(WallTime from,
                                                                              WallTime to,
                                                                              int limit) {
    return readEnergy(
        [&] { return queryTrackedEnergySummaries(EnergyHistoryKind::agents, from, to, limit); });
}

// Results come most energy first, an order that buildEnergyHistoryEntry() relies on to take its
// top consumers from the front.
std::vector<TrackedEnergySummary> PelmoxDatabase::queryTrackedEnergySummaries(
    EnergyHistoryKind kind, WallTime from, WallTime to, int limit) {
    if (!ready()) return {};
    // One whole UTC hour in the range is enough: 10:20 to 12:10 takes 11:00 to 12:00 from the
    // rollup and both ends from rows, while 10:20 to 11:50 holds none and is read from rows.
    // Summaries have no buckets, so no width is tested as for the series.
    if (rollupCovers(kind, from, to)) {
        return queryRolledUpSummaries(kind, from, to, std::clamp(limit, 1, kMaxSummaryLimit));
    }
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), summariesSql(energyTable(kind)), rc);
    if (!statement) {
        logSqliteError(sqlite3_errcode(db_.get()), "queryTrackedEnergySummaries prepare");
        return {};
    }
    bindTime(statement.get(), 1, from);
    bindTime(statement.get(), 2, to);
    sqlite3_bind_int(statement.get(), 3, std::clamp(limit, 1, kMaxSummaryLimit));

    std::vector<TrackedEnergySummary> summaries;
    forEachRow(statement.get(), "queryTrackedEnergySummaries", [&] {
        // Skipped here because readEnergySummary() would turn a NULL identifier into an empty one.
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return;
        summaries.push_back(readEnergySummary(statement.get()));
    });
    return summaries;
}

// Logs a failure under the operation's name and reports it. insertEnergyBatch() needs the result
// to decide on the revision; energyHistoryJob() ignores it, having already read its rows.
bool PelmoxDatabase::commit(SqliteTransaction& transaction, std::string_view operation) {
    const auto commit = transaction.commit();
    if (commit.ok()) return true;
    logSqliteError(commit.rc, std::string(operation) + " COMMIT");
    return false;
}

// Returns nothing, since the caller is already reporting a failure; an error of the rollback
// itself is only logged.
void PelmoxDatabase::rollBack(SqliteTransaction& transaction, std::string_view operation) {
    // SQLite ends the transaction itself after some errors; only one still open is rolled back.
    const auto rollback = transaction.rollBack();
    if (!rollback.ok()) logSqliteError(rollback.rc, std::string(operation) + " ROLLBACK");
}

}  // namespace pelmox
