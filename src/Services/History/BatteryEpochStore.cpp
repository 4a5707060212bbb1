/*
 * Keeps battery epochs as rows of battery_epoch and treats the latest row as the current one. The
 * inserting calls also use readOnQueue, because they hand the new epoch back to their caller.
 * Reconciling reads the latest row and then leaves it alone, starts an empty table with an initial
 * row, or adds an automatic one; forcing inserts without reading first. All inserts go through
 * insertBatteryEpoch, which fits the values to the table's checks and returns them as stored.
 */
#include "Services/History/BatteryEpochStore.h"

#include <algorithm>

#include "Models/History/UnixTime.h"
#include "Services/History/PelmoxDatabase_p.h"
#include "Services/History/SqliteBinder.h"
#include "Services/History/SqliteRowReader.h"

namespace pelmox {
namespace {

// The id breaks ties: of two epochs with the same first_seen second, the one with the higher row
// id is current.
constexpr const char* kLatestEpochSql =
    "SELECT id, first_seen, serial, baseline_cycle_count, baseline_design_mah, "
    "baseline_nominal_mah, source FROM battery_epoch ORDER BY first_seen DESC, id DESC LIMIT 1";

constexpr const char* kInsertEpochSql =
    "INSERT INTO battery_epoch (first_seen, serial, baseline_cycle_count, baseline_design_mah, "
    "baseline_nominal_mah, source) VALUES (?, ?, ?, ?, ?, ?)";

// The values that the table's checks accept: no negative counts, no design capacity below 1,
// no empty serial.
std::optional<std::string> storedSerial(const std::optional<std::string>& serial) {
    if (!serial || serial->empty()) return std::nullopt;
    return serial;
}

std::optional<std::int64_t> nonNegative(std::optional<std::int64_t> value) {
    // Clamps where positive() drops: a count of -5 is stored as 0, while a design capacity of 0 or
    // -5 is stored as NULL. A missing value stays missing in both.
    if (!value) return std::nullopt;
    return std::max<std::int64_t>(*value, 0);
}

std::optional<std::int64_t> positive(std::optional<std::int64_t> value) {
    if (!value || *value < 1) return std::nullopt;
    return value;
}

BatteryEpoch decodeBatteryEpoch(sqlite3_stmt* statement) {
    const SqliteRowReader row(statement);
    BatteryEpoch epoch;
    epoch.id = row.integer(0);
    epoch.firstSeen = row.date(1);
    epoch.serial = row.optionalText(2);
    epoch.baselineCycleCount = row.optionalInteger(3);
    epoch.baselineDesign_mAh = row.optionalInteger(4);
    epoch.baselineNominal_mAh = row.optionalInteger(5);
    // A source text that matches no known value is read as initial, so one odd row does not make
    // the whole read fail.
    epoch.source = fromRawValue<BatteryEpochSource>(row.textView(6))
                       .value_or(BatteryEpochSource::initial);
    return epoch;
}

struct EpochRead {
    bool failed = false;  // the read failed: "no epoch" is not known
    std::optional<BatteryEpoch> epoch;
};

EpochRead latestBatteryEpoch(PelmoxDatabasePrivate& d) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kLatestEpochSql, rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), "latestBatteryEpoch prepare");
        return EpochRead{true, std::nullopt};
    }
    rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) return EpochRead{false, decodeBatteryEpoch(statement.get())};
    // No row and no error means an empty table: failed stays false, and reconcileBatteryEpoch may
    // then store the initial epoch.
    if (rc == SQLITE_DONE) return EpochRead{};
    d.logSqliteError(rc, "latestBatteryEpoch step");
    return EpochRead{true, std::nullopt};
}

std::optional<BatteryEpoch> insertBatteryEpoch(
    PelmoxDatabasePrivate& d, WallTime firstSeen, const std::optional<std::string>& serial,
    std::optional<std::int64_t> cycleCount, std::optional<std::int64_t> design,
    std::optional<std::int64_t> nominal, BatteryEpochSource source) {
    int rc = SQLITE_OK;
    const auto statement = prepareStatement(d.db(), kInsertEpochSql, rc);
    if (!statement) {
        d.logSqliteError(d.lastErrorCode(), "insertBatteryEpoch prepare");
        return std::nullopt;
    }
    BatteryEpoch epoch;
    // As stored (seconds), so that the result equals the row read back.
    epoch.firstSeen = dateFromUnixSeconds(unixSeconds(firstSeen)).value_or(firstSeen);
    epoch.serial = storedSerial(serial);
    epoch.baselineCycleCount = nonNegative(cycleCount);
    epoch.baselineDesign_mAh = positive(design);
    epoch.baselineNominal_mAh = nonNegative(nominal);
    epoch.source = source;
    // The binds follow the order of the columns in kInsertEpochSql, and they take the adjusted
    // values from the epoch, not the raw arguments, so that the row and the returned record agree.
    SqliteBinder(statement.get())
        .date(epoch.firstSeen)
        .optionalText(epoch.serial)
        .optionalInteger(epoch.baselineCycleCount)
        .optionalInteger(epoch.baselineDesign_mAh)
        .optionalInteger(epoch.baselineNominal_mAh)
        .text(rawValue(source));
    rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE) {
        d.logSqliteError(rc, "insertBatteryEpoch step");
        return std::nullopt;
    }
    // SQLite keeps this id per connection, so it has to be read before anything else is inserted
    // through the same one.
    epoch.id = sqlite3_last_insert_rowid(d.db());
    return epoch;
}

}  // namespace

std::optional<BatteryEpoch> BatteryEpochStore::currentBatteryEpoch() {
    // The failed flag is dropped here: a caller gets none both for an empty table and for a failed
    // read.
    return d_.readOnQueue(std::optional<BatteryEpoch>{}, [&] { return latestBatteryEpoch(d_).epoch; });
}

std::optional<BatteryEpoch> BatteryEpochStore::reconcileBatteryEpoch(const std::string& serial,
                                                                     std::int64_t cycleCount,
                                                                     std::int64_t designCapacity,
                                                                     std::int64_t nominalCapacity, WallTime at) {
    return d_.readOnQueue(std::optional<BatteryEpoch>{}, [&]() -> std::optional<BatteryEpoch> {
        // The read and the insert that depends on it share one trip to the queue, so no other
        // queued write can change the current epoch between them.
        const EpochRead current = latestBatteryEpoch(d_);
        // An unreadable table is not an empty one: an "initial" row now would restart the
        // trends' baselines.
        if (current.failed) return std::nullopt;
        if (!current.epoch) {
            // The first battery the store sees is not a replacement.
            insertBatteryEpoch(d_, at, serial, cycleCount, designCapacity, nominalCapacity,
                               BatteryEpochSource::initial);
            return std::nullopt;
        }
        const auto& currentSerial = current.epoch->serial;
        // An epoch stored without a serial matches every battery, since there is nothing to
        // compare. It stays current until a forced epoch replaces it.
        if (!currentSerial || *currentSerial == serial) return std::nullopt;
        // With "A" stored and "B" given, a row for "B" is added and returned. Once that row is the
        // latest, further calls with "B" return none. A failed insert also returns none.
        return insertBatteryEpoch(d_, at, serial, cycleCount, designCapacity, nominalCapacity,
                                  BatteryEpochSource::automatic);
    });
}

std::optional<BatteryEpoch> BatteryEpochStore::forceNewBatteryEpoch(
    const std::optional<std::string>& serial, std::int64_t cycleCount,
    std::optional<std::int64_t> designCapacity, std::optional<std::int64_t> nominalCapacity,
    WallTime at) {
    return d_.readOnQueue(std::optional<BatteryEpoch>{}, [&] {
        return insertBatteryEpoch(d_, at, serial, cycleCount, designCapacity, nominalCapacity,
                                  BatteryEpochSource::manual);
    });
}

}  // namespace pelmox
