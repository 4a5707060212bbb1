#include "Services/History/EnergyStore.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "Models/History/UnixTime.h"
#include "Models/RawValueEnum.h"
#include "Services/History/EnergyRollup.h"
#include "Services/History/EnergySummaryRow.h"
#include "Services/History/EnergyTable.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

// Series buckets at least this wide (s) are built from the hourly rollup.
constexpr double kRolledUpBucketWidth = 7200;

// The bounds of a summaries limit and of a series' number of identifiers.
constexpr int kMaxSummaryLimit = 10000;

// What the energy-history cache keeps of a window.
constexpr int kCachedSeriesPoints = 200;
constexpr int kCachedSeriesTop = 6;
constexpr int kCachedSummaryLimit = 500;

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void bindTime(sqlite3_stmt* statement, int index, WallTime time) {
    sqlite3_bind_double(statement, index, unixSeconds(time));
}

std::optional<std::string> columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::string topIdentifiersSql(const EnergyTable& table) {
    const std::string id = table.identifierColumn;
    return "SELECT " + id + " FROM " + historyTableName(table.table) +
           "\nWHERE timestamp BETWEEN ? AND ?\nGROUP BY " + id +
           "\nORDER BY SUM(energy_wh) DESC\nLIMIT ?";
}

// One point per (identifier, bucket): duration-weighted means of time and watts, plain means
// where no row of the bucket has observed time.
std::string seriesSql(const EnergyTable& table, std::size_t identifierCount) {
    const std::string id = table.identifierColumn;
    const std::string placeholders = sqlPlaceholders(identifierCount);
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

// Runs `body` on the queue (inline when already there); its default value when the queue is
// shutting down.
template <typename Body>
auto readEnergy(PelmoxDatabasePrivate& d, Body&& body) -> std::invoke_result_t<Body&> {
    if (d.energyQueueKey()) return body();
    try {
        return d.sync(std::forward<Body>(body));
    } catch (...) {
        return {};
    }
}

bool bindAndStepEnergyRecord(PelmoxDatabasePrivate& d, const EnergyTable& table, sqlite3_stmt* statement,
                             const TrackedEnergyRecord& record) {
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
    if (record.coverageRatio > 0) {
        sqlite3_bind_double(statement, 10, std::min(record.coverageRatio, 1.0));
    }  // else stays NULL after clearing the bindings
    bindText(statement, 11, rawValue(record.quality));
    bindText(statement, 12, record.source);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return true;
    d.logSqliteError(rc, std::string(table.insertName) + " step");
    return false;
}

std::vector<std::string> queryTopIdentifiers(PelmoxDatabasePrivate& d, const EnergyTable& table, WallTime from,
                                             WallTime to, int topN) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), topIdentifiersSql(table), rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), std::string(table.queryName) + " top prepare");
        return {};
    }
    bindTime(statement.get(), 1, from);
    bindTime(statement.get(), 2, to);
    // Bounded like the summaries: a negative limit would read every identifier.
    sqlite3_bind_int(statement.get(), 3, std::clamp(topN, 1, kMaxSummaryLimit));
    std::vector<std::string> identifiers;
    d.forEachRow(statement.get(), std::string(table.queryName) + " top", [&] {
        if (auto identifier = columnText(statement.get(), 0)) identifiers.push_back(std::move(*identifier));
    });
    return identifiers;
}

}  // namespace

void EnergyStore::insertProcessEnergy(std::vector<TrackedEnergyRecord> records) {
    d_.writeOnQueue([this, records = std::move(records)] {
        return insertBatch(EnergyHistoryKind::processes, records);
    });
}

void EnergyStore::insertAIAgentEnergy(std::vector<TrackedEnergyRecord> records) {
    d_.writeOnQueue([this, records = std::move(records)] {
        return insertBatch(EnergyHistoryKind::agents, records);
    });
}

std::uint64_t EnergyStore::energyRevision(EnergyHistoryKind kind) const {
    return energyRevision_[static_cast<std::size_t>(kind)];
}

bool EnergyStore::insertBatch(EnergyHistoryKind kind, const std::vector<TrackedEnergyRecord>& records) {
    const EnergyTable& table = energyTable(kind);
    sqlite3_stmt* statement = d_.cachedStatement(table.insertStatement);
    if (statement == nullptr) return false;
    SqliteTransaction transaction(d_.db(), "BEGIN TRANSACTION");
    if (!transaction.began().ok()) {
        d_.logSqliteError(transaction.began().rc, std::string(table.insertName) + " BEGIN");
        return false;
    }
    // Every record is attempted, so that each failing one is reported, as long as the batch's
    // transaction lasts: once SQLite has rolled it back itself, a further record would be
    // committed on its own.
    bool failed = false;
    for (const auto& record : records) {
        if (bindAndStepEnergyRecord(d_, table, statement, record)) continue;
        failed = true;
        if (!transaction.active()) break;
    }
    sqlite3_reset(statement);
    if (failed) {
        d_.rollBack(transaction, table.insertName);
        return false;
    }
    if (!d_.commit(transaction, table.insertName)) return false;
    ++energyRevision_[static_cast<std::size_t>(kind)];  // wraps
    return true;
}

EnergySeries EnergyStore::queryProcessEnergy(WallTime from, WallTime to, int maxPoints, int topN) {
    return readEnergy(d_, [&] { return querySeries(EnergyHistoryKind::processes, from, to, maxPoints, topN); });
}

EnergySeries EnergyStore::queryAIAgentEnergy(WallTime from, WallTime to, int maxPoints, int topN) {
    return readEnergy(d_, [&] { return querySeries(EnergyHistoryKind::agents, from, to, maxPoints, topN); });
}

EnergySeries EnergyStore::querySeries(EnergyHistoryKind kind, WallTime from, WallTime to, int maxPoints,
                                      int topN) {
    if (!d_.ready()) return {};
    return querySeriesOf(kind, from, to, maxPoints, queryTopIdentifiers(d_, energyTable(kind), from, to, topN));
}

EnergySeries EnergyStore::querySeriesOf(EnergyHistoryKind kind, WallTime from, WallTime to, int maxPoints,
                                        const std::vector<std::string>& identifiers) {
    if (identifiers.empty()) return {};
    const EnergyTable& table = energyTable(kind);

    // A 10 s range in 200 buckets uses 1 s buckets, not 0.05 s.
    const int buckets = std::max(maxPoints, 1);
    const double width = std::max(std::max(secondsBetween(from, to), 1.0) / buckets, 1.0);
    // Buckets of two hours or more hold whole hours that the rollup has summed already.
    if (width >= kRolledUpBucketWidth && rollup_.covers(kind, from, to)) {
        return rollup_.series(kind, from, to, width, identifiers);
    }

    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), seriesSql(table, identifiers.size()), rc);
    if (!statement) {
        d_.logSqliteError(d_.lastErrorCode(), std::string(table.queryName) + " series prepare");
        return {};
    }
    int index = 1;
    for (const auto& identifier : identifiers) bindText(statement.get(), index++, identifier);
    bindTime(statement.get(), index++, from);
    bindTime(statement.get(), index++, to);
    bindTime(statement.get(), index++, from);  // origin of the buckets
    sqlite3_bind_double(statement.get(), index, width);

    EnergySeries series;
    d_.forEachRow(statement.get(), std::string(table.queryName) + " series", [&] {
        auto identifier = columnText(statement.get(), 0);
        const auto date = dateFromUnixSeconds(sqlite3_column_double(statement.get(), 1));
        if (!identifier || !date) return;
        series[*identifier].emplace_back(*date, sqlite3_column_double(statement.get(), 2));
    });
    return series;
}

std::vector<TrackedEnergySummary> EnergyStore::queryProcessEnergySummaries(WallTime from, WallTime to, int limit) {
    return readEnergy(d_, [&] { return querySummaries(EnergyHistoryKind::processes, from, to, limit); });
}

std::vector<TrackedEnergySummary> EnergyStore::queryAIAgentEnergySummaries(WallTime from, WallTime to, int limit) {
    return readEnergy(d_, [&] { return querySummaries(EnergyHistoryKind::agents, from, to, limit); });
}

std::vector<TrackedEnergySummary> EnergyStore::querySummaries(EnergyHistoryKind kind, WallTime from, WallTime to,
                                                              int limit) {
    if (!d_.ready()) return {};
    if (rollup_.covers(kind, from, to)) {
        return rollup_.summaries(kind, from, to, std::clamp(limit, 1, kMaxSummaryLimit));
    }
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), summariesSql(energyTable(kind)), rc);
    if (!statement) {
        d_.logSqliteError(d_.lastErrorCode(), "queryTrackedEnergySummaries prepare");
        return {};
    }
    bindTime(statement.get(), 1, from);
    bindTime(statement.get(), 2, to);
    sqlite3_bind_int(statement.get(), 3, std::clamp(limit, 1, kMaxSummaryLimit));

    std::vector<TrackedEnergySummary> summaries;
    d_.forEachRow(statement.get(), "queryTrackedEnergySummaries", [&] {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return;
        summaries.push_back(readEnergySummary(statement.get()));
    });
    return summaries;
}

// The energy-history cache: answers a window's energy charts from an earlier build while the
// kind's revision, the file's data version and the records at both ends of the range prove
// that the stored rows behind it are the same; otherwise builds afresh in one read transaction.

EnergyHistorySnapshot EnergyStore::cachedEnergyHistory(EnergyHistoryKind kind, EnergyHistoryWindow window,
                                                       WallTime from, WallTime to) {
    try {
        return d_.sync([&] { return energyHistoryJob(kind, window, from, to); });
    } catch (...) {
        return {};  // the queue is shutting down
    }
}

EnergyHistorySnapshot EnergyStore::energyHistoryJob(EnergyHistoryKind kind, EnergyHistoryWindow window,
                                                    WallTime from, WallTime to) {
    if (!d_.ready() || from > to) return {};
    const EnergyHistoryKey key{kind, window};
    const std::uint64_t revision = energyRevision(kind);
    const std::int32_t dataVersion = readDataVersion();

    if (const auto* entry = energyHistoryCache_.find(key);
        entry != nullptr && entry->answers(revision, dataVersion, from, to)) {
        return entry->snapshot;
    }

    // Ended on every way out, an exception included: a read transaction left open would pin
    // the write-ahead log and swallow every later write.
    SqliteTransaction transaction(d_.db(), "BEGIN DEFERRED TRANSACTION");
    if (!transaction.began().ok()) {
        d_.logSqliteError(transaction.began().rc, "cachedEnergyHistory BEGIN");
        return {};
    }
    EnergyHistoryEntry entry = buildEnergyHistoryEntry(kind, from, to);
    entry.revision = revision;
    entry.dataVersion = dataVersion;
    ++energyHistoryBuilds_;
    // The reads are done either way.
    d_.commit(transaction, "cachedEnergyHistory");
    EnergyHistorySnapshot snapshot = entry.snapshot;
    energyHistoryCache_.store(key, std::move(entry));
    return snapshot;
}

EnergyHistoryEntry EnergyStore::buildEnergyHistoryEntry(EnergyHistoryKind kind, WallTime from, WallTime to) {
    EnergyHistoryEntry entry;
    entry.from = from;
    entry.to = to;
    // Already on the queue: the reads run in place, inside this transaction. The summaries come
    // most energy first, so their head is the series' top list: no scan of its own.
    auto summaries = querySummaries(kind, from, to, kCachedSummaryLimit);
    std::vector<std::string> top;
    for (const auto& summary : summaries) {
        if (top.size() == static_cast<std::size_t>(kCachedSeriesTop)) break;
        top.push_back(summary.identifier);
    }
    entry.snapshot.series = querySeriesOf(kind, from, to, kCachedSeriesPoints, top);
    for (auto& summary : summaries) {
        std::string identifier = summary.identifier;
        entry.snapshot.summaries.insert_or_assign(std::move(identifier), std::move(summary));
    }

    const std::string table = historyTableName(energyTable(kind).table);
    entry.firstTimestamp =
        firstTimestamp("SELECT MIN(timestamp) FROM " + table + " WHERE timestamp BETWEEN ? AND ?",
                       {from, to});
    entry.nextTimestamp =
        firstTimestamp("SELECT MIN(timestamp) FROM " + table + " WHERE timestamp > ?", {to});
    return entry;
}

std::int32_t EnergyStore::readDataVersion() {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), "PRAGMA data_version", rc);
    if (!statement || !d_.stepRow(statement.get(), "cachedEnergyHistory data_version")) return -1;
    return sqlite3_column_int(statement.get(), 0);
}

// Failures give no time (a failed step is reported): a missing first time only loosens the
// range test on that side, a missing next time lets the entry answer later ends.
std::optional<WallTime> EnergyStore::firstTimestamp(const std::string& sql,
                                                    std::initializer_list<WallTime> args) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), sql, rc);
    if (!statement) return std::nullopt;
    int index = 1;
    for (WallTime arg : args) sqlite3_bind_double(statement.get(), index++, unixSeconds(arg));
    if (!d_.stepRow(statement.get(), "cachedEnergyHistory firstTimestamp")) return std::nullopt;
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return std::nullopt;
    return dateFromUnixSeconds(sqlite3_column_double(statement.get(), 0));
}

}  // namespace pelmox
