// The energy-history cache: answers a window's energy charts from an earlier build while the
// kind's revision, the file's data version and the records at both ends of the range prove
// that the stored rows behind it are the same; otherwise builds afresh in one read transaction.

#include <string>

#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

constexpr int kCachedSeriesPoints = 200;
constexpr int kCachedSeriesTop = 6;
constexpr int kCachedSummaryLimit = 500;

}  // namespace

EnergyHistorySnapshot PelmoxDatabase::cachedEnergyHistory(EnergyHistoryKind kind,
                                                          EnergyHistoryWindow window,
                                                          WallTime from, WallTime to) {
    try {
        return queue_.sync([&] { return energyHistoryJob(kind, window, from, to); });
    } catch (...) {
        return {};  // the queue is shutting down
    }
}

EnergyHistorySnapshot PelmoxDatabase::energyHistoryJob(EnergyHistoryKind kind,
                                                       EnergyHistoryWindow window, WallTime from,
                                                       WallTime to) {
    if (!ready() || from > to) return {};
    const EnergyHistoryKey key{kind, window};
    const std::uint64_t revision = energyRevision(kind);
    const std::int32_t dataVersion = readDataVersion();

    if (const auto* entry = energyHistoryCache_.find(key);
        entry != nullptr && entry->answers(revision, dataVersion, from, to)) {
        return entry->snapshot;
    }

    // Ended on every way out, an exception included: a read transaction left open would pin
    // the write-ahead log and swallow every later write.
    SqliteTransaction transaction(db_.get(), "BEGIN DEFERRED TRANSACTION");
    if (!transaction.began().ok()) {
        logSqliteError(transaction.began().rc, "cachedEnergyHistory BEGIN");
        return {};
    }
    EnergyHistoryEntry entry = buildEnergyHistoryEntry(kind, from, to);
    entry.revision = revision;
    entry.dataVersion = dataVersion;
    ++energyHistoryBuilds_;
    // The reads are done either way.
    commit(transaction, "cachedEnergyHistory");
    EnergyHistorySnapshot snapshot = entry.snapshot;
    energyHistoryCache_.store(key, std::move(entry));
    return snapshot;
}

EnergyHistoryEntry PelmoxDatabase::buildEnergyHistoryEntry(EnergyHistoryKind kind, WallTime from,
                                                           WallTime to) {
    EnergyHistoryEntry entry;
    entry.from = from;
    entry.to = to;
    // Already on the queue: the reads run in place, inside this transaction. The summaries come
    // most energy first, so their head is the series' top list: no scan of its own.
    auto summaries = queryTrackedEnergySummaries(kind, from, to, kCachedSummaryLimit);
    std::vector<std::string> top;
    for (const auto& summary : summaries) {
        if (top.size() == static_cast<std::size_t>(kCachedSeriesTop)) break;
        top.push_back(summary.identifier);
    }
    entry.snapshot.series = queryEnergySeriesOf(kind, from, to, kCachedSeriesPoints, top);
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

std::int32_t PelmoxDatabase::readDataVersion() {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), "PRAGMA data_version", rc);
    if (!statement || !stepRow(statement.get(), "cachedEnergyHistory data_version")) return -1;
    return sqlite3_column_int(statement.get(), 0);
}

// Failures give no time (a failed step is reported): a missing first time only loosens the
// range test on that side, a missing next time lets the entry answer later ends.
std::optional<WallTime> PelmoxDatabase::firstTimestamp(const std::string& sql,
                                                       std::initializer_list<WallTime> args) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), sql, rc);
    if (!statement) return std::nullopt;
    int index = 1;
    for (WallTime arg : args) sqlite3_bind_double(statement.get(), index++, unixSeconds(arg));
    if (!stepRow(statement.get(), "cachedEnergyHistory firstTimestamp")) return std::nullopt;
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return std::nullopt;
    return dateFromUnixSeconds(sqlite3_column_double(statement.get(), 0));
}

}  // namespace pelmox
