#include "Services/History/HistoryMaintenance.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "Models/History/UnixTime.h"
#include "Services/History/EnergyRollup.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteTransaction.h"

namespace pelmox {
namespace {

namespace fs = std::filesystem;

// The files SQLite keeps for one database in write-ahead mode.
constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm"};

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

HistoryMaintenance::HistoryMaintenance(PelmoxDatabasePrivate& database, EnergyRollup& rollup,
                                       EnergyStore& energy)
    : d_(database),
      rollup_(rollup),
      energy_(energy),
      migrator_(database),
      integrityCheck_([&database] { database.signalCorruption(); }) {}

void HistoryMaintenance::start() {
    if (!d_.hasConnection()) {
        // Each step names itself instead of calling SQLite without a handle.
        for (const char* step : {"connection settings", "schema set-up", "migrations", "statement preparation"}) {
            d_.requireConnection(step);
        }
        return;
    }
    if (!setUp()) {
        d_.deferSetUp([this] { return setUpAgain(); });
        d_.log().notice("history file is locked by another process: its set-up and every write wait "
                        "until it is free, tried again at each write");
        return;
    }
    d_.prepareCachedStatements();
    queueQuickCheck();
}

// Launch never waits for a lock that another process holds, nor does a retry: the set-up gives
// up at once (busy timeout 0) and is run again before the next statement on the queue. Ordinary
// statements afterwards wait out a lock for the configured time.
bool HistoryMaintenance::setUp() {
    d_.resetLockMet();
    sqlite3_busy_timeout(d_.db(), 0);
    applyConnectionSettings();
    // After the settings, so that the write-ahead log and shared-memory files exist already.
    tightenFilePermissions();
    // One read for both: a version that cannot be read (a lock held elsewhere, a damaged
    // header) is never taken for 0, which would run every migration over a current file.
    const auto version = migrator_.currentVersion();
    createTables(version);
    const bool migrated = migrator_.run(version);
    const bool rolledUp = prepareRollups(version);
    // Large schema work leaves its pages in the write-ahead log, which would keep that size for
    // as long as the application runs: fold them into the file and truncate the log.
    if (migrated || rolledUp) d_.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    d_.execute(("PRAGMA busy_timeout = " + std::to_string(d_.busyTimeoutMilliseconds())).c_str());
    return !d_.lockMet();
}

bool HistoryMaintenance::setUpAgain() {
    if (!setUp()) return false;
    d_.log().notice("history file free again: set up, recording goes on");
    d_.prepareCachedStatements();
    queueQuickCheck();
    return true;
}

void HistoryMaintenance::applyConnectionSettings() {
    d_.execute("PRAGMA journal_mode = WAL");
    d_.execute("PRAGMA synchronous = NORMAL");
    d_.execute("PRAGMA wal_autocheckpoint = 1000");
    d_.execute("PRAGMA secure_delete = ON");
}

void HistoryMaintenance::tightenFilePermissions() {
    const fs::path& directory = d_.directory();
    if (directory.empty()) return;
    std::error_code error;
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) {
        d_.log().error("tightenFilePermissions: dir chmod 0700 failed at {} — {}", directory, error.message());
    }
    for (const char* suffix : kCompanionSuffixes) {
        fs::path path = d_.file();
        path += suffix;
        if (!fs::exists(path, error)) continue;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
        if (error) {
            d_.log().error("tightenFilePermissions: file chmod 0600 failed at {} — {}", path, error.message());
        }
    }
}

void HistoryMaintenance::createTables(std::optional<std::int32_t> version) {
    // An unreadable version means no schema work this start (the migrator says so), and a
    // newer version's file keeps the shape that version gave it.
    if (!version || *version > kHistorySchemaVersion) return;
    for (const char* statement : HistorySchema::setUpStatements()) d_.execute(statement);
}

// After the migrations. An unreadable version means no schema work this start, and a newer
// version's file (or one whose migration failed) keeps its shape. True when a rollup was created.
bool HistoryMaintenance::prepareRollups(std::optional<std::int32_t> version) {
    if (!d_.hasConnection() || !version || *version > kHistorySchemaVersion) return false;
    if (migrator_.currentVersion() != kHistorySchemaVersion) return false;
    return rollup_.prepare();
}

// Damage that no statement has met yet would otherwise stay silent until a read runs into
// it, while new rows go on being appended to the file. The scan runs beside the queue, so that
// neither construction nor the first reads wait for a scan of the whole file.
void HistoryMaintenance::queueQuickCheck() {
    if (!d_.hasConnection()) return;
    integrityCheck_.start(d_.file(), d_.busyTimeoutMilliseconds());
}

void HistoryMaintenance::pruneOldData(int retentionDays, int capacityRetentionDays,
                                      std::shared_ptr<const Clock> clock) {
    if (!clock) clock = Clock::system();
    d_.async([this, retentionDays, capacityRetentionDays, clock = std::move(clock)] {
        pruneOldDataNow(retentionDays, capacityRetentionDays, clock->now());
    });
}

void HistoryMaintenance::pruneOldDataNow(int retentionDays, int capacityRetentionDays, WallTime now) {
    if (!d_.ready()) return;
    // Emptied before anything is deleted: every entry is rebuilt on its next read.
    energy_.clearCachedHistory();
    const PruneCutoffs cutoffs = pruneCutoffs(retentionDays, capacityRetentionDays, now);

    SqliteTransaction transaction(d_.db(), "BEGIN TRANSACTION");
    if (!transaction.began().ok()) {
        d_.logSqliteError(transaction.began().rc, "pruneOldData BEGIN");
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
    if (!failed && !rollup_.trim()) failed = true;

    if (failed) {
        d_.rollBack(transaction, "pruneOldData");
        return;
    }
    if (!d_.commit(transaction, "pruneOldData")) return;
    // Shrinks the log after a big deletion; one that cannot finish now is tried after the next
    // run, so its result is not examined.
    d_.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool HistoryMaintenance::runPruneDeletion(const std::string& sql, const std::vector<double>& values) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d_.db(), sql, rc);
    if (!statement) {
        d_.logSqliteError(d_.lastErrorCode(), "prune prepare");
        return false;
    }
    int index = 1;
    for (double value : values) sqlite3_bind_double(statement.get(), index++, value);
    rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) return true;
    d_.logSqliteError(rc, "prune step");
    return false;
}

}  // namespace pelmox
