// Retention: deletes what aged past the user's retention in one transaction, all or nothing,
// then truncates the write-ahead log. The only deletion of history by age.

#include <string>
#include <utility>
#include <vector>

#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

constexpr double kSecondsPerDay = 24 * 3600;
// Capacity rows without a design capacity are dropped once they are this old.
constexpr double kLegacyCapacityAge = 86400;

enum class Cutoff { retention, capacity };

// The deletions of a retention of one day or more, in order: each table's rows whose time
// column lies before the cutoff.
struct AgedDeletion {
    HistoryTable table;
    const char* timeColumn;
    Cutoff cutoff;
};
constexpr AgedDeletion kAgedDeletions[] = {
    {HistoryTable::powerSamples, "timestamp", Cutoff::retention},
    {HistoryTable::sessions, "start_time", Cutoff::retention},
    {HistoryTable::processEnergy, "timestamp", Cutoff::retention},
    {HistoryTable::aiAgentEnergy, "timestamp", Cutoff::retention},
    {HistoryTable::dailyBatteryMetrics, "day_start", Cutoff::capacity},
    {HistoryTable::collectionIntervals, "end_time", Cutoff::retention},
};

std::string agedDeletionSql(const AgedDeletion& deletion) {
    return std::string("DELETE FROM ") + historyTableName(deletion.table) + " WHERE " +
           deletion.timeColumn + " < ?";
}

// Always runs, last: aged capacity rows, and rows without a design capacity after a day.
std::string capacityDeletionSql() {
    return std::string("DELETE FROM ") + historyTableName(HistoryTable::capacityLog) +
           " WHERE timestamp < ? OR ((design_capacity_mah IS NULL OR design_capacity_mah = 0) "
           "AND timestamp < ?)";
}

struct PruneCutoffs {
    double retention = 0;
    double capacity = 0;
    double legacy = 0;
};

// Day counts are multiplied in double: an int product could overflow.
PruneCutoffs pruneCutoffs(int retentionDays, int capacityRetentionDays, WallTime now) {
    const double nowSeconds = unixSeconds(now);
    PruneCutoffs cutoffs;
    cutoffs.retention = nowSeconds - retentionDays * kSecondsPerDay;
    // Keeping forever applies to the capacity history too.
    cutoffs.capacity = retentionDays >= 1 ? nowSeconds - capacityRetentionDays * kSecondsPerDay : 0;
    cutoffs.legacy = nowSeconds - kLegacyCapacityAge;
    return cutoffs;
}

}  // namespace

void PelmoxDatabase::pruneOldData(int retentionDays, int capacityRetentionDays,
                                  std::shared_ptr<const Clock> clock) {
    if (!clock) clock = Clock::system();
    queue_.async([this, retentionDays, capacityRetentionDays, clock = std::move(clock)] {
        pruneOldDataNow(retentionDays, capacityRetentionDays, clock->now());
    });
}

void PelmoxDatabase::pruneOldDataNow(int retentionDays, int capacityRetentionDays, WallTime now) {
    if (!ready()) return;
    // Emptied before anything is deleted: every entry is rebuilt on its next read.
    energyHistoryCache_.clear();
    const PruneCutoffs cutoffs = pruneCutoffs(retentionDays, capacityRetentionDays, now);

    SqliteTransaction transaction(db_.get(), "BEGIN TRANSACTION");
    if (!transaction.began().ok()) {
        logSqliteError(transaction.began().rc, "pruneOldData BEGIN");
        return;
    }
    // Every deletion is attempted, so that each failing one is reported, as long as the run's
    // transaction lasts: once SQLite has rolled it back itself, a further deletion would be
    // committed on its own.
    std::vector<std::pair<std::string, std::vector<double>>> deletions;
    if (retentionDays >= 1) {
        for (const auto& deletion : kAgedDeletions) {
            const double cutoff =
                deletion.cutoff == Cutoff::retention ? cutoffs.retention : cutoffs.capacity;
            deletions.push_back({agedDeletionSql(deletion), {cutoff}});
        }
    }
    deletions.push_back({capacityDeletionSql(), {cutoffs.capacity, cutoffs.legacy}});
    bool failed = false;
    for (const auto& [sql, values] : deletions) {
        if (runPruneDeletion(sql, values)) continue;
        failed = true;
        if (!transaction.active()) break;
    }
    // The energy rollups lose the hours whose rows went.
    for (EnergyHistoryKind kind : {EnergyHistoryKind::processes, EnergyHistoryKind::agents}) {
        if (failed || !rollupReady_[static_cast<std::size_t>(kind)]) continue;
        if (!trimEnergyRollup(energyTable(kind))) failed = true;
    }

    if (failed) {
        rollBack(transaction, "pruneOldData");
        return;
    }
    if (!commit(transaction, "pruneOldData")) return;
    // Shrinks the log after a big deletion; one that cannot finish now is tried after the next
    // run, so its result is not examined.
    execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool PelmoxDatabase::runPruneDeletion(const std::string& sql, const std::vector<double>& values) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(db_.get(), sql, rc);
    if (!statement) {
        logSqliteError(sqlite3_errcode(db_.get()), "prune prepare");
        return false;
    }
    int index = 1;
    for (double value : values) sqlite3_bind_double(statement.get(), index++, value);
    rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) return true;
    logSqliteError(rc, "prune step");
    return false;
}

}  // namespace pelmox
