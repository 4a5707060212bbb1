/*
 * Brings a history file from its stored user_version up to kHistorySchemaVersion, or leaves it
 * untouched when the version is unreadable, out of range or contradicted by the tables. run()
 * takes the version that currentVersion() reads, makes those checks, then runs each missing step
 * in one transaction; commit() writes the new version inside that same transaction, so data and
 * version change together. Steps report only success or failure and leave the cause on the SQLite
 * connection, where run() picks it up before abandon() rolls back.
 */
#include "Services/History/HistoryMigrator.h"

#include "Services/History/HistoryMigrationSql.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

// Fails with "no such function", leaving any open transaction open, as a failed COMMIT may.
constexpr const char* kInjectedFaultSql = "SELECT pelmox_injected_fault()";

constexpr const char* kSetUserVersionSql = "PRAGMA user_version = 8";
static_assert(kHistorySchemaVersion == 8, "kSetUserVersionSql writes the current version");

// Columns that a version added to a table the early steps rebuild or re-grade: a file that has
// one with rows in it is at least at that version, whatever its header says.
struct VersionMarker {
    HistoryTable table;
    const char* column;
    // The lowest version at which the column can exist; a stored version below it contradicts the
    // table.
    std::int32_t since;
};
// These are the columns whose data an early step would harm: the v2 rebuild does not copy
// temperature_c, and the v7 fixes overwrite component_quality in every sample.
constexpr VersionMarker kVersionMarkers[] = {
    {HistoryTable::powerSamples, "temperature_c", 3},
    {HistoryTable::powerSamples, "component_quality", 7},
    {HistoryTable::sessions, "mode", 7},
};

}  // namespace

std::optional<std::int32_t> HistoryMigrator::currentVersion() {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), "PRAGMA user_version", rc);
    if (!statement) {
        d_.logSqliteError(d_.lastErrorCode(), "currentDBSchemaVersion prepare");
        return std::nullopt;
    }
    if (!d_.stepRow(statement.get(), "currentDBSchemaVersion")) return std::nullopt;
    return sqlite3_column_int(statement.get(), 0);
}

// A stored version of 2 with samples in a table that has temperature_c gives true, as 2 is below
// 3. At version 5 that marker is passed over, and the two v7 markers decide.
bool HistoryMigrator::tablesAheadOfVersion(std::int32_t version) {
    for (const VersionMarker& marker : kVersionMarkers) {
        if (version >= marker.since || !d_.columnExists(marker.table, marker.column)) continue;
        // A new file's set-up tables have every column but no rows: those migrate as usual.
        if (!tableHoldsRows(marker.table)) continue;
        d_.log().fault("on-disk schema v{} disagrees with its tables: {}.{} of v{} already holds "
                   "data — no migration, the file stays as it is",
                   version, historyTableName(marker.table), marker.column, marker.since);
        return true;
    }
    return false;
}

// An unreadable table counts as holding rows: better no migration than one over data.
bool HistoryMigrator::tableHoldsRows(HistoryTable table) {
    // EXISTS stops at the first row, so the cost does not grow with the table, and it yields one
    // row holding 0 or 1. A table name cannot be a bound parameter, hence the joined text.
    const std::string sql =
        std::string("SELECT EXISTS (SELECT 1 FROM ") + historyTableName(table) + ")";
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), sql, rc);
    if (!statement) {
        d_.logSqliteError(d_.lastErrorCode(), "tableHoldsRows prepare");
        return true;
    }
    if (!d_.stepRow(statement.get(), "tableHoldsRows")) return true;
    return sqlite3_column_int(statement.get(), 0) != 0;
}

// True only when a migration was committed; false covers both a file that is already current and
// each refusal or failure.
bool HistoryMigrator::run(std::optional<std::int32_t> version) {
    if (!d_.requireConnection("migrations")) return false;
    if (!version) {
        // Behind a lock the whole set-up runs again once the lock is gone; anything else (a
        // damaged header) stays as it is for this run.
        if (d_.lockMet()) {
            d_.log().notice("schema version unreadable behind a lock — no schema work until it is free");
        } else {
            d_.log().error("schema version unreadable — no schema work at this start, tried again at "
                       "the next");
        }
        return false;
    }
    const std::int32_t stored = *version;
    // Steps only lead upwards, so a file from a newer version is left as it is.
    if (stored > kHistorySchemaVersion) {
        d_.log().fault("on-disk schema v{} is newer than app v{} — downgrade detected; running with "
                   "potential write skew",
                   stored, kHistorySchemaVersion);
        return false;
    }
    if (stored == kHistorySchemaVersion) return false;
    if (stored < 0) {
        // No version of ours ever wrote this: the header is damaged, and no step can repair it.
        d_.log().fault("on-disk schema v{} is not a version this app ever wrote", stored);
        d_.signalCorruption();
        return false;
    }
    // Has to come before the first step, because v2 drops and rebuilds the very tables this looks
    // at.
    if (tablesAheadOfVersion(stored)) return false;

    d_.log().info("migrating schema from v{} to v{}", stored, kHistorySchemaVersion);
    // A plain BEGIN takes no lock on the file yet. A lock held elsewhere may therefore show up
    // only inside a step or at COMMIT, which is why those failures are passed to noteLock as well.
    SqliteTransaction transaction(d_.db(), "BEGIN TRANSACTION");
    if (!transaction.began().ok()) {
        d_.noteLock(transaction.began().rc);
        d_.log().error("failed to BEGIN migration transaction");
        return false;
    }
    // A file at version 5 runs steps 6, 7 and 8; one at 0 runs all eight.
    for (int step = stored + 1; step <= kHistorySchemaVersion; ++step) {
        // The injected fault is tried only after the step has succeeded, so the rollback then has
        // real changes to undo.
        if (!runStep(step) || injectedFault(Fault::Stage::step, step)) {
            // The code and message are read before abandon() issues its ROLLBACK, which would
            // replace them on the connection.
            d_.noteLock(sqlite3_errcode(d_.db()));
            abandon(transaction, stored, "step " + std::to_string(step),
                             sqlite3_errmsg(d_.db()));
            return false;
        }
    }
    if (const auto failure = commit(transaction)) {
        d_.noteLock(sqlite3_errcode(d_.db()));
        abandon(transaction, stored, "commit", *failure);
        return false;
    }
    return true;
}

bool HistoryMigrator::runStep(int step) {
    switch (step) {
        // Version 1 changes nothing, but without this case a file at version 0 would fail in the
        // default branch.
        case 1:
            return true;
        case 2:
            return applyV2SchemaCHECKs();
        case 3:
            return addColumnIfMissing(HistoryMigrationSql::v3TemperatureColumn);
        case 4:
            return runChecked(HistoryMigrationSql::v4ResetLifetimeEnergy,
                              "v4 migration reset lifetime_energy_state");
        case 5:
            return runChecked(HistorySchema::createBatteryEpoch, "v5 migration create battery_epoch") &&
                   runChecked(HistorySchema::createBatteryEpochFirstSeenIndex,
                              "v5 migration create battery_epoch");
        case 6:
            return runChecked(HistoryMigrationSql::v6HealStaleComponentPower,
                              "v6 migration heal stale component power");
        case 7:
            return applyV7HistoricalQualitySchema();
        case 8:
            return executeSql(d_.db(), HistoryMigrationSql::v8StalledCounters).ok() &&
                   executeSql(d_.db(), HistoryMigrationSql::v8ImplausibleCapacities).ok();
        // Reached when the schema version is raised without a step for it; failing here keeps the
        // file from being stamped with a version whose changes never ran.
        default:
            d_.log().error("no migration defined for v{}", step);
            return false;
    }
}

bool HistoryMigrator::runChecked(const char* sql, std::string_view context) {
    if (executeSql(d_.db(), sql).ok()) return true;
    d_.logSqliteError(sqlite3_errcode(d_.db()), context);
    return false;
}

// SQLite has no IF NOT EXISTS for ADD COLUMN and rejects a duplicate name, so the column is looked
// up first. A column already there counts as success.
bool HistoryMigrator::addColumnIfMissing(const ColumnAddition& addition) {
    if (d_.columnExists(addition.table(), addition.column())) return true;
    const std::string table = historyTableName(addition.table());
    const std::string sql = "ALTER TABLE " + table + " ADD COLUMN " + addition.column() + " " +
                            addition.definition();
    if (executeSql(d_.db(), sql.c_str()).ok()) return true;
    d_.logSqliteError(sqlite3_errcode(d_.db()), "add column " + table + "." + addition.column());
    return false;
}

// Stops at the first failure: going on after a failed copy would run the DROP TABLE that removes
// the only full set of rows.
bool HistoryMigrator::applyV2SchemaCHECKs() {
    for (const char* statement : HistoryMigrationSql::v2RebuildWithChecks()) {
        const SqliteExecResult result = executeSql(d_.db(), statement);
        if (result.ok()) continue;
        d_.log().error("v2 migration step failed: {}", result.message.value_or("unknown"));
        return false;
    }
    return true;
}

// Columns and tables come first because the data fixes write to both.
bool HistoryMigrator::applyV7HistoricalQualitySchema() {
    for (const ColumnAddition& addition : HistoryMigrationSql::v7AddedColumns()) {
        if (!addColumnIfMissing(addition)) return false;
    }
    for (const char* statement : {HistorySchema::createDailyBatteryMetrics,
                                  HistorySchema::createDailyBatteryMetricsStartIndex,
                                  HistorySchema::createCollectionIntervals,
                                  HistorySchema::createCollectionIntervalsStartIndex,
                                  HistorySchema::createCollectionIntervalsEndIndex}) {
        if (!runChecked(statement, "v7 create quality tables")) return false;
    }
    for (const char* statement : HistoryMigrationSql::v7HistoricalDataFixes()) {
        if (!runChecked(statement, "v7 historical data fix")) return false;
    }
    return true;
}

// Returns the reason for a failure, or no value once the migration is committed.
std::optional<std::string> HistoryMigrator::commit(SqliteTransaction& transaction) {
    if (!executeSql(d_.db(), kSetUserVersionSql).ok() ||
        injectedFault(Fault::Stage::userVersion)) {
        // Copied before anything else runs, since SQLite may overwrite the message buffer on a
        // later call.
        const std::string reason = sqlite3_errmsg(d_.db());
        d_.logSqliteError(sqlite3_errcode(d_.db()), "migration set user_version");
        return reason;
    }
    // An injected fault stands in for COMMIT itself.
    if (injectedFault(Fault::Stage::commit)) {
        const std::string reason = sqlite3_errmsg(d_.db());
        d_.logSqliteError(sqlite3_errcode(d_.db()), "migration COMMIT");
        return reason;
    }
    const SqliteExecResult commit = transaction.commit();
    if (commit.ok()) return std::nullopt;
    d_.logSqliteError(commit.rc, "migration COMMIT");
    return commit.message.value_or("unknown");
}

void HistoryMigrator::abandon(SqliteTransaction& transaction, std::int32_t storedVersion,
                                      const std::string& stage, const std::string& reason) {
    // A failed COMMIT may leave the transaction open (busy) or may have ended it already (I/O
    // errors roll back by themselves); only an open one is rolled back here.
    const SqliteExecResult rollback = transaction.rollBack();
    if (!rollback.ok()) {
        d_.log().fault("migration ROLLBACK failed: {}", rollback.message.value_or("unknown"));
    }
    d_.log().error("migration from v{} to v{} failed at {} ({}); rolled back, schema stays at v{}",
               storedVersion, kHistorySchemaVersion, stage, reason, storedVersion);
}

// Runs a statement that fails on purpose, so callers find a genuine SQLite error code and message
// on the connection, as after a real failure. The step number is compared only for the step stage.
bool HistoryMigrator::injectedFault(Fault::Stage stage, int step) {
    const auto& fault = d_.options().migrationFault;
    if (!fault || fault->stage != stage) return false;
    if (stage == Fault::Stage::step && fault->step != step) return false;
    executeSql(d_.db(), kInjectedFaultSql);
    return true;
}

}  // namespace pelmox
