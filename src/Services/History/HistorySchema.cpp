/*
 * Supplies the SQL of the history file as constant text: the creations of its tables and indexes,
 * and the statements that the store prepares once and reuses. Nothing here runs SQL; callers take
 * a text, prepare it and bind values by position, so the order of the columns in an insert is a
 * contract with the code that binds it. The set-up list puts the creations in the order they must
 * run. The two functions for cached statements switch over the same enum, so a new enumerator
 * needs a case in both.
 */
#include "Services/History/HistorySchema.h"

#include "Services/History/HistorySqlFragments.h"

// The two energy tables differ only in their identifier column.
#define ENERGY_TABLE(table, identifier)                                 \
    "CREATE TABLE IF NOT EXISTS " table " ("                            \
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "                            \
    "timestamp REAL NOT NULL, " identifier " TEXT NOT NULL, "           \
    "avg_cpu REAL NOT NULL, avg_watts REAL NOT NULL, peak_watts REAL, " \
    "sample_count INTEGER DEFAULT 1, "                                  \
    "observed_duration_s REAL NOT NULL DEFAULT 0, "                     \
    "missing_duration_s REAL NOT NULL DEFAULT 0, "                      \
    "energy_wh REAL NOT NULL DEFAULT 0, coverage_ratio REAL, "          \
    "quality TEXT NOT NULL DEFAULT 'legacy', "                          \
    "source TEXT NOT NULL DEFAULT 'legacy_sample_average')"

// Leaves out id, which SQLite assigns. Quality and source are in the column list, so the 'legacy'
// defaults of ENERGY_TABLE do not apply here: a NULL bound to either breaks its NOT NULL instead
// of taking the default.
#define ENERGY_INSERT(table, identifier)                                                    \
    "INSERT INTO " table " (timestamp, " identifier ", avg_cpu, avg_watts, peak_watts, "    \
    "sample_count, observed_duration_s, missing_duration_s, energy_wh, coverage_ratio, "    \
    "quality, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"

namespace pelmox {

// The switch has no default label, so a compiler that checks enum switches can warn when a new
// table has no case.
const char* historyTableName(HistoryTable table) {
    switch (table) {
        case HistoryTable::powerSamples: return "power_samples";
        case HistoryTable::capacityLog: return "capacity_log";
        case HistoryTable::sessions: return "sessions";
        case HistoryTable::processEnergy: return "process_energy";
        case HistoryTable::aiAgentEnergy: return "ai_agent_energy";
        case HistoryTable::lifetimeEnergyState: return "lifetime_energy_state";
        case HistoryTable::batteryEpoch: return "battery_epoch";
        case HistoryTable::dailyBatteryMetrics: return "daily_battery_metrics";
        case HistoryTable::collectionIntervals: return "collection_intervals";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; without it the
    // function would run off its end, which is undefined behaviour.
    return "power_samples";
}

// The core columns are shared with the version 2 rebuild, so a new column belongs in the list
// after them, not in the fragment. It also needs a migration, because IF NOT EXISTS skips a table
// that is already there and never alters its columns. The quality columns are NOT NULL with a
// default, so an insert that omits them reads as 'unavailable'.
const char* const HistorySchema::createPowerSamples =
    "CREATE TABLE IF NOT EXISTS power_samples (" PELMOX_SQL_SAMPLE_CORE_COLUMNS ", "
    "temperature_c REAL, observed_duration_s REAL, "
    "component_quality TEXT NOT NULL DEFAULT 'unavailable', "
    "system_power_quality TEXT NOT NULL DEFAULT 'unavailable', "
    "wall_estimate_quality TEXT NOT NULL DEFAULT 'unavailable', "
    "component_rejection_reason TEXT, "
    "system_total_w REAL, battery_rail_w REAL, dc_in_w REAL, "
    "thunderbolt_left_w REAL, thunderbolt_right_w REAL, pd_brightness_w REAL)";

// Lets a read such as "timestamp > ? ORDER BY timestamp", used for the lifetime energy, start at
// the right sample and follow the index instead of scanning and sorting the table.
const char* const HistorySchema::createPowerSamplesTimestampIndex =
    "CREATE INDEX IF NOT EXISTS idx_power_samples_ts ON power_samples(timestamp)";

const char* const HistorySchema::createCapacityLog =
    "CREATE TABLE IF NOT EXISTS capacity_log (" PELMOX_SQL_CAPACITY_LOG_COLUMNS ")";

const char* const HistorySchema::createCapacityLogTimestampIndex =
    "CREATE INDEX IF NOT EXISTS idx_capacity_log_ts ON capacity_log(timestamp)";

// The order check compares two columns and stands last because SQLite wants table constraints
// after all column definitions. A session from 100 to 90 is refused, one from 100 to 100 is
// accepted, and so is one with no end yet.
const char* const HistorySchema::createSessions =
    "CREATE TABLE IF NOT EXISTS sessions (" PELMOX_SQL_SESSION_CORE_COLUMNS ", "
    "mode TEXT NOT NULL DEFAULT 'legacy', "
    "collected_duration_s REAL NOT NULL DEFAULT 0, "
    "missing_duration_s REAL NOT NULL DEFAULT 0, "
    "quality TEXT NOT NULL DEFAULT 'legacy', "
    "confidence REAL NOT NULL DEFAULT 0, " PELMOX_SQL_SESSION_ORDER_CHECK ")";

// Serves the recentSessions query: SQLite can read the index from its newest end and stop at the
// limit.
const char* const HistorySchema::createSessionsStartIndex =
    "CREATE INDEX IF NOT EXISTS idx_sessions_start_time ON sessions(start_time)";

// Unknown baselines are stored as NULL, not 0: a design capacity of 0 is refused, while 0 is a
// valid cycle count or nominal capacity.
const char* const HistorySchema::createBatteryEpoch =
    "CREATE TABLE IF NOT EXISTS battery_epoch ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "first_seen REAL NOT NULL " PELMOX_SQL_TIME_CHECK("first_seen") ", "
    "serial TEXT, "
    "baseline_cycle_count INTEGER CHECK (baseline_cycle_count IS NULL OR baseline_cycle_count >= 0), "
    "baseline_design_mah INTEGER CHECK (baseline_design_mah IS NULL OR baseline_design_mah > 0), "
    "baseline_nominal_mah INTEGER CHECK (baseline_nominal_mah IS NULL OR baseline_nominal_mah >= 0), "
    "source TEXT NOT NULL DEFAULT 'initial')";

const char* const HistorySchema::createBatteryEpochFirstSeenIndex =
    "CREATE INDEX IF NOT EXISTS idx_battery_epoch_first_seen ON battery_epoch(first_seen)";

// One row per day, filled by two separate upserts that meet on day_key, its primary key. Either
// may come first, so the measured values can be NULL, while the counts and observed seconds start
// at 0: they are weights in the running means, and a NULL weight would turn the whole mean into
// NULL.
const char* const HistorySchema::createDailyBatteryMetrics =
    "CREATE TABLE IF NOT EXISTS daily_battery_metrics ("
    "day_key TEXT PRIMARY KEY, day_start REAL NOT NULL, "
    "nominal_capacity_mah REAL, design_capacity_mah REAL, cycle_count INTEGER, health_pct REAL, "
    "capacity_sample_count INTEGER NOT NULL DEFAULT 0, "
    "avg_temperature_c REAL, max_temperature_c REAL, "
    "temperature_observed_s REAL NOT NULL DEFAULT 0, "
    "temperature_sample_count INTEGER NOT NULL DEFAULT 0, "
    "quality TEXT NOT NULL DEFAULT 'measured')";

const char* const HistorySchema::createDailyBatteryMetricsStartIndex =
    "CREATE INDEX IF NOT EXISTS idx_daily_battery_metrics_start ON daily_battery_metrics(day_start)";

// The end needs no check against 0, since it may not precede a start that is itself at least 0. An
// interval of zero length passes. SQLite cannot alter a CHECK in place, so a new status means
// rebuilding the table in existing files as well as changing this text.
const char* const HistorySchema::createCollectionIntervals =
    "CREATE TABLE IF NOT EXISTS collection_intervals ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "start_time REAL NOT NULL " PELMOX_SQL_TIME_CHECK("start_time") ", "
    "end_time REAL NOT NULL CHECK (end_time >= start_time AND end_time < " PELMOX_HISTORY_TIME_LIMIT "), "
    "status TEXT NOT NULL CHECK (status IN ('collected','sleep','missing','rejected')), "
    "reason TEXT)";

const char* const HistorySchema::createCollectionIntervalsStartIndex =
    "CREATE INDEX IF NOT EXISTS idx_collection_intervals_start ON collection_intervals(start_time)";

// Finding the intervals that end after a given time can use this index; the one on start_time
// cannot narrow that search.
const char* const HistorySchema::createCollectionIntervalsEndIndex =
    "CREATE INDEX IF NOT EXISTS idx_collection_intervals_end ON collection_intervals(end_time)";

// Each index must follow its table, and the lifetime row its table: IF NOT EXISTS on an index does
// not excuse a missing table, and the statement would fail.
std::span<const char* const> HistorySchema::setUpStatements() {
    // The lifetime row is inserted with OR IGNORE, so a later set-up collides with id 1 and leaves
    // the accumulated energy alone. The row has to exist because the lifetime store only updates
    // it, and an UPDATE without a matching row changes nothing. In the energy tables, the index on
    // name and time serves one name's history, the index on time alone a period across all names.
    static const char* const statements[] = {
        createPowerSamples,
        createPowerSamplesTimestampIndex,
        createCapacityLog,
        createCapacityLogTimestampIndex,
        createSessions,
        createSessionsStartIndex,
        ENERGY_TABLE("process_energy", "process_name"),
        "CREATE INDEX IF NOT EXISTS idx_process_energy_ts ON process_energy(timestamp)",
        "CREATE INDEX IF NOT EXISTS idx_process_energy_name_ts ON process_energy(process_name, timestamp)",
        ENERGY_TABLE("ai_agent_energy", "agent_id"),
        "CREATE INDEX IF NOT EXISTS idx_ai_agent_energy_ts ON ai_agent_energy(timestamp)",
        "CREATE INDEX IF NOT EXISTS idx_ai_agent_energy_agent_ts ON ai_agent_energy(agent_id, timestamp)",
        "CREATE TABLE IF NOT EXISTS lifetime_energy_state ("
        "id INTEGER PRIMARY KEY CHECK (id = 1), "
        "last_ts REAL NOT NULL DEFAULT 0, last_total_w REAL NOT NULL DEFAULT 0, "
        "accumulated_wh REAL NOT NULL DEFAULT 0)",
        "INSERT OR IGNORE INTO lifetime_energy_state (id, last_ts, last_total_w, accumulated_wh) "
        "VALUES (1, 0, 0, 0)",
        createBatteryEpoch,
        createBatteryEpochFirstSeenIndex,
        createDailyBatteryMetrics,
        createDailyBatteryMetricsStartIndex,
        createCollectionIntervals,
        createCollectionIntervalsStartIndex,
        createCollectionIntervalsEndIndex,
    };
    // The span views a static array, so it stays valid after the call.
    return statements;
}

const char* cachedStatementText(CachedStatement statement) {
    switch (statement) {
        // A column added here needs its placeholder too. SQLite refuses to prepare the text when
        // the two counts differ, but it cannot notice values bound in the wrong order.
        case CachedStatement::insertPowerSample:
            return "INSERT INTO power_samples (timestamp, wattage, battery_pct, ecpu_w, pcpu_w, "
                   "gpu_w, ane_w, dram_w, system_load_w, power_in_w, wall_power_w, thermal_state, "
                   "is_charging, external_connected, temperature_c, observed_duration_s, "
                   "component_quality, system_power_quality, wall_estimate_quality, "
                   "component_rejection_reason, system_total_w, battery_rail_w, dc_in_w, "
                   "thunderbolt_left_w, thunderbolt_right_w, pd_brightness_w) VALUES "
                   "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        case CachedStatement::insertCapacityLog:
            return "INSERT INTO capacity_log (timestamp, nominal_capacity_mah, design_capacity_mah, "
                   "cycle_count, health_pct, max_temperature_c) VALUES (?, ?, ?, ?, ?, ?)";
        // A plain INSERT: an id that is already stored breaks the primary key, so the earlier
        // session is kept rather than replaced.
        case CachedStatement::insertSession:
            return "INSERT INTO sessions (id, start_time, end_time, start_pct, end_pct, is_charging, "
                   "avg_wattage, total_wh, mode, collected_duration_s, missing_duration_s, quality, "
                   "confidence) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        case CachedStatement::insertProcessEnergy:
            return ENERGY_INSERT("process_energy", "process_name");
        case CachedStatement::insertAIAgentEnergy:
            return ENERGY_INSERT("ai_agent_energy", "agent_id");
        // Bare column names mean the stored row and excluded the new one. Every right-hand side
        // sees the values from before the update, so raising the count in the same statement does
        // not disturb the means. With 5000 mAh stored from 2 entries, a new 5030 gives (5000 * 2 +
        // 5030) / 3 = 5010, and the count becomes 3.
        case CachedStatement::upsertDailyCapacity:
            // A day row made by a temperature upsert, or cleared by a migration, has no capacity
            // values yet: the first entry's values then stand alone.
            return "INSERT INTO daily_battery_metrics (day_key, day_start, nominal_capacity_mah, "
                   "design_capacity_mah, cycle_count, health_pct, capacity_sample_count, quality) "
                   "VALUES (?, ?, ?, ?, ?, ?, 1, 'measured') "
                   "ON CONFLICT(day_key) DO UPDATE SET "
                   "day_start = MIN(day_start, excluded.day_start), "
                   "nominal_capacity_mah = CASE WHEN nominal_capacity_mah IS NULL "
                   "THEN excluded.nominal_capacity_mah ELSE (nominal_capacity_mah * capacity_sample_count"
                   " + excluded.nominal_capacity_mah) / (capacity_sample_count + 1) END, "
                   "design_capacity_mah = CASE WHEN design_capacity_mah IS NULL "
                   "THEN excluded.design_capacity_mah ELSE (design_capacity_mah * capacity_sample_count"
                   " + excluded.design_capacity_mah) / (capacity_sample_count + 1) END, "
                   "cycle_count = CASE WHEN cycle_count IS NULL THEN excluded.cycle_count "
                   "ELSE MAX(cycle_count, excluded.cycle_count) END, "
                   "health_pct = CASE WHEN health_pct IS NULL THEN excluded.health_pct "
                   "ELSE (health_pct * capacity_sample_count + excluded.health_pct) "
                   "/ (capacity_sample_count + 1) END, "
                   "capacity_sample_count = capacity_sample_count + 1, "
                   "quality = 'measured'";
        // A stored mean of 30 over 60 s and a new 36 over 30 s give (1800 + 1080) / 90 = 32. A
        // reading of zero seconds leaves the mean as it is but still counts and can raise the
        // maximum; the test also keeps the divisor above 0, as SQLite yields NULL for a division
        // by zero. COALESCE covers a day that so far has only capacity values.
        case CachedStatement::upsertDailyTemperature:
            // The mean is weighted by the seconds each reading stands for. The day's start is
            // left to lowerDailyStart: setting it here, even to the same value, would rewrite
            // its index on every sample.
            return "INSERT INTO daily_battery_metrics (day_key, day_start, avg_temperature_c, "
                   "max_temperature_c, temperature_observed_s, temperature_sample_count, quality) "
                   "VALUES (?, ?, ?, ?, ?, 1, 'measured') "
                   "ON CONFLICT(day_key) DO UPDATE SET "
                   "avg_temperature_c = CASE WHEN excluded.temperature_observed_s > 0 "
                   "THEN (COALESCE(avg_temperature_c, 0) * temperature_observed_s "
                   "+ excluded.avg_temperature_c * excluded.temperature_observed_s) "
                   "/ (temperature_observed_s + excluded.temperature_observed_s) "
                   "ELSE avg_temperature_c END, "
                   "max_temperature_c = MAX(COALESCE(max_temperature_c, excluded.max_temperature_c), "
                   "excluded.max_temperature_c), "
                   "temperature_observed_s = temperature_observed_s + excluded.temperature_observed_s, "
                   "temperature_sample_count = temperature_sample_count + 1";
        // The numbered placeholders let the new start be bound once, as the second value, and used
        // twice.
        case CachedStatement::lowerDailyStart:
            // A change of time zone can start the same calendar day earlier; the day keeps the
            // earliest start. Writes nothing in the usual case.
            return "UPDATE daily_battery_metrics SET day_start = ?2 "
                   "WHERE day_key = ?1 AND day_start > ?2";
        // A plain BEGIN is deferred: SQLite takes no lock until the first read or write, so a
        // locked file shows up there and not here.
        case CachedStatement::beginTransaction: return "BEGIN";
        case CachedStatement::commitTransaction: return "COMMIT";
        // SELECT * returns the columns in table order, so reading them by position depends on the
        // order in createSessions. Sessions without a start sort last, and a negative limit means
        // no limit in SQLite.
        case CachedStatement::recentSessions:
            return "SELECT * FROM sessions ORDER BY start_time DESC LIMIT ?";
    }
    return "";
}

const char* cachedStatementPrepareContext(CachedStatement statement) {
    switch (statement) {
        case CachedStatement::insertPowerSample: return "prepare insertPowerSample";
        case CachedStatement::insertCapacityLog: return "prepare insertCapacityLog";
        case CachedStatement::insertSession: return "prepare insertSession";
        case CachedStatement::insertProcessEnergy: return "prepare insertProcessEnergy";
        case CachedStatement::insertAIAgentEnergy: return "prepare insertAIAgentEnergy";
        case CachedStatement::upsertDailyCapacity: return "prepare upsertDailyCapacity";
        case CachedStatement::upsertDailyTemperature: return "prepare upsertDailyTemperature";
        case CachedStatement::lowerDailyStart: return "prepare lowerDailyStart";
        case CachedStatement::beginTransaction: return "prepare beginTransaction";
        case CachedStatement::commitTransaction: return "prepare commitTransaction";
        // Unlike the others, this text begins with the query's name, so a log search by the prefix
        // "prepare" does not find it.
        case CachedStatement::recentSessions: return "queryRecentSessions prepare";
    }
    return "prepare";
}

}  // namespace pelmox
