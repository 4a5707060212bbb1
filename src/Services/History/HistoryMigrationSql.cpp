/*
 * Holds the SQL that lifts an older history file to the current schema, as one text or ordered
 * list per version step. HistoryMigrator runs the steps in rising order inside one transaction, so
 * a text may rely on what earlier ones left: the v7 fixes need the v7 columns, and v8 reads the
 * component_quality that v7 added and graded. Conditions shared by several statements are macros
 * pasted into the literals, so a change to one changes each statement that uses it. Whole rows are
 * deleted only by the v2 rebuild and for implausible capacities; other suspect readings are set to
 * NULL or graded, and their rows stay.
 */
#include "Services/History/HistoryMigrationSql.h"

#include "Services/History/HistorySqlFragments.h"

// Serves as both the INSERT list and the SELECT list of the v2 rebuild, so values pair up by name
// whatever the column order of the old table. A column left out here is lost in the rebuild;
// temperature_c is one, which is why HistoryMigrator::tablesAheadOfVersion keeps v2 away from
// tables that already hold such data.
#define SAMPLE_CORE_NAMES                                                                     \
    "id, timestamp, wattage, battery_pct, ecpu_w, pcpu_w, gpu_w, ane_w, dram_w, system_load_w, " \
    "power_in_w, wall_power_w, thermal_state, is_charging, external_connected"
#define SESSION_CORE_NAMES \
    "id, start_time, end_time, start_pct, end_pct, is_charging, avg_wattage, total_wh"
// The argument must be a string literal, since it is joined to its neighbours at compile time. The
// lower bound is included and the upper one is not. A NULL time makes the test NULL, which WHERE
// treats as a miss, so nullable columns need their own IS NULL branch.
#define TIME_IN_RANGE(column) \
    "(" column " >= 0 AND " column " < " PELMOX_HISTORY_TIME_LIMIT ")"

// A reading of 0 counts as present; only a row with all five values NULL has no component reading.
#define ANY_COMPONENT_PRESENT \
    "(ecpu_w IS NOT NULL OR pcpu_w IS NOT NULL OR gpu_w IS NOT NULL OR ane_w IS NOT NULL " \
    "OR dram_w IS NOT NULL)"
// A missing component counts as 0, because a single NULL would otherwise turn the whole sum into
// NULL: 5, 20, NULL, NULL and 3 W give 28 W. A row without any component sums to 0.
#define COMPONENT_SUM                                                                \
    "(COALESCE(ecpu_w, 0) + COALESCE(pcpu_w, 0) + COALESCE(gpu_w, 0) + COALESCE(ane_w, 0) " \
    "+ COALESCE(dram_w, 0))"
// Legacy component readings outside what the rails can physically carry: a negative value,
// one above its rail's cap, or more than 150 W together.
#define COMPONENTS_REJECTED                                                                 \
    "(COALESCE(ecpu_w, 0) < 0 OR COALESCE(pcpu_w, 0) < 0 OR COALESCE(gpu_w, 0) < 0 "        \
    "OR COALESCE(ane_w, 0) < 0 OR COALESCE(dram_w, 0) < 0 "                                 \
    "OR COALESCE(ecpu_w, 0) > 30 OR COALESCE(pcpu_w, 0) > 60 OR COALESCE(gpu_w, 0) > 90 "  \
    "OR COALESCE(ane_w, 0) > 20 OR COALESCE(dram_w, 0) > 35 OR " COMPONENT_SUM " > 150)"

// Average watts held for 60 s make watts * 60 / 3600 = watts / 60 Wh, so 12 W becomes 0.2 Wh; a
// negative average is clamped to 0. The WHERE picks rows still at the 0 that v7AddedColumns gives
// observed_duration_s by default, so rows with a recorded duration keep their figures.
#define LEGACY_FLUSH_ESTIMATE(table)                                                 \
    "UPDATE " table " SET "                                                          \
    "observed_duration_s = CASE WHEN sample_count > 0 THEN 60.0 ELSE 0 END, "        \
    "energy_wh = CASE WHEN sample_count > 0 THEN MAX(0, avg_watts) / 60.0 ELSE 0 END, " \
    "missing_duration_s = 0, coverage_ratio = NULL, quality = 'legacy', "           \
    "source = 'legacy_60s_flush_estimate' WHERE observed_duration_s = 0"

// Reads the timestamp as Unix seconds and gives the calendar day in the machine's time zone when
// the migration runs: 23:30 UTC falls on the next day at UTC+2.
#define LOCAL_DAY_KEY "strftime('%Y-%m-%d', timestamp, 'unixepoch', 'localtime')"

namespace pelmox {

// Each table goes through the same five steps: create the new one, copy the rows that pass, drop
// the old one, rename, index. The WHERE has to filter at least as strictly as the CHECKs, because
// one violating row would fail the whole INSERT and with it the migration. A sample with
// battery_pct 101 is left behind, while one with NULL is copied. The index comes last because
// dropping the old table also drops its indexes.
std::span<const char* const> HistoryMigrationSql::v2RebuildWithChecks() {
    static const char* const statements[] = {
        "CREATE TABLE power_samples_v2 (" PELMOX_SQL_SAMPLE_CORE_COLUMNS ")",
        "INSERT INTO power_samples_v2 (" SAMPLE_CORE_NAMES ") SELECT " SAMPLE_CORE_NAMES
        " FROM power_samples WHERE " TIME_IN_RANGE("timestamp")
        " AND (battery_pct IS NULL OR (battery_pct BETWEEN 0 AND 100))",
        "DROP TABLE power_samples",
        "ALTER TABLE power_samples_v2 RENAME TO power_samples",
        HistorySchema::createPowerSamplesTimestampIndex,

        "CREATE TABLE capacity_log_v2 (" PELMOX_SQL_CAPACITY_LOG_COLUMNS ")",
        "INSERT INTO capacity_log_v2 (id, timestamp, nominal_capacity_mah, design_capacity_mah, "
        "cycle_count, health_pct, max_temperature_c) SELECT id, timestamp, nominal_capacity_mah, "
        "design_capacity_mah, cycle_count, health_pct, max_temperature_c FROM capacity_log WHERE "
        TIME_IN_RANGE("timestamp")
        " AND (nominal_capacity_mah IS NULL OR nominal_capacity_mah >= 0)"
        " AND (design_capacity_mah IS NULL OR design_capacity_mah > 0)"
        " AND (cycle_count IS NULL OR cycle_count >= 0)",
        "DROP TABLE capacity_log",
        "ALTER TABLE capacity_log_v2 RENAME TO capacity_log",
        HistorySchema::createCapacityLogTimestampIndex,

        "CREATE TABLE sessions_v2 (" PELMOX_SQL_SESSION_CORE_COLUMNS ", "
        PELMOX_SQL_SESSION_ORDER_CHECK ")",
        "INSERT INTO sessions_v2 (" SESSION_CORE_NAMES ") SELECT " SESSION_CORE_NAMES
        " FROM sessions WHERE (start_time IS NULL OR " TIME_IN_RANGE("start_time") ")"
        " AND (end_time IS NULL OR " TIME_IN_RANGE("end_time") ")"
        " AND (start_pct IS NULL OR (start_pct BETWEEN 0 AND 100))"
        " AND (end_pct IS NULL OR (end_pct BETWEEN 0 AND 100))"
        " AND (end_time IS NULL OR start_time IS NULL OR end_time >= start_time)",
        "DROP TABLE sessions",
        "ALTER TABLE sessions_v2 RENAME TO sessions",
        HistorySchema::createSessionsStartIndex,
    };
    // The array is static, so the returned span stays valid after the call.
    return statements;
}

// The column is nullable without a default, so existing samples read NULL, and the v7 temperature
// means skip them.
const ColumnAddition HistoryMigrationSql::v3TemperatureColumn{HistoryTable::powerSamples,
                                                              "temperature_c", "REAL"};

// Touches only the row with id 1; where that row is absent the statement changes nothing and still
// succeeds.
const char* const HistoryMigrationSql::v4ResetLifetimeEnergy =
    "UPDATE lifetime_energy_state SET last_ts = 0, last_total_w = 0, accumulated_wh = 0 "
    "WHERE id = 1";

// Rows with a component reading, in time order; a row opens a run when any of its five values
// differs from the previous such row (IS NOT compares NULL as equal to NULL). Runs are numbered
// by the running count of openings.
const char* const HistoryMigrationSql::v6HealStaleComponentPower =
    "WITH readings AS ("
    " SELECT id, ecpu_w, pcpu_w, gpu_w, ane_w, dram_w,"
    " ROW_NUMBER() OVER w AS position,"
    " LAG(ecpu_w) OVER w AS prev_ecpu, LAG(pcpu_w) OVER w AS prev_pcpu,"
    " LAG(gpu_w) OVER w AS prev_gpu, LAG(ane_w) OVER w AS prev_ane, LAG(dram_w) OVER w AS prev_dram"
    " FROM power_samples WHERE " ANY_COMPONENT_PRESENT
    " WINDOW w AS (ORDER BY timestamp, id)),"
    " openings AS ("
    " SELECT id, position, CASE WHEN position = 1 OR ecpu_w IS NOT prev_ecpu"
    " OR pcpu_w IS NOT prev_pcpu OR gpu_w IS NOT prev_gpu OR ane_w IS NOT prev_ane"
    " OR dram_w IS NOT prev_dram THEN 1 ELSE 0 END AS opens FROM readings),"
    " numbered AS ("
    " SELECT id, SUM(opens) OVER (ORDER BY position"
    " ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS run FROM openings),"
    " runs AS (SELECT run, COUNT(*) AS length, MIN(id) AS first_id FROM numbered GROUP BY run)"
    " UPDATE power_samples SET ecpu_w = NULL, pcpu_w = NULL, gpu_w = NULL, ane_w = NULL,"
    " dram_w = NULL WHERE id IN (SELECT numbered.id FROM numbered JOIN runs"
    " ON runs.run = numbered.run WHERE runs.length >= 3 AND numbered.id <> runs.first_id)";

// SQLite accepts a NOT NULL column on an existing table only with a non-NULL default, so each of
// those has one. Two defaults also steer the v7 data fixes: observed_duration_s = 0 marks energy
// rows for the flush estimate, and quality = 'legacy' marks sessions to recompute. Changing either
// default would make those fixes skip the old rows.
std::span<const ColumnAddition> HistoryMigrationSql::v7AddedColumns() {
    static constexpr ColumnAddition columns[] = {
        {HistoryTable::powerSamples, "observed_duration_s", "REAL"},
        {HistoryTable::powerSamples, "component_quality", "TEXT NOT NULL DEFAULT 'unavailable'"},
        {HistoryTable::powerSamples, "system_power_quality", "TEXT NOT NULL DEFAULT 'unavailable'"},
        {HistoryTable::powerSamples, "wall_estimate_quality", "TEXT NOT NULL DEFAULT 'unavailable'"},
        {HistoryTable::powerSamples, "component_rejection_reason", "TEXT"},
        {HistoryTable::powerSamples, "system_total_w", "REAL"},
        {HistoryTable::powerSamples, "battery_rail_w", "REAL"},
        {HistoryTable::powerSamples, "dc_in_w", "REAL"},
        {HistoryTable::powerSamples, "thunderbolt_left_w", "REAL"},
        {HistoryTable::powerSamples, "thunderbolt_right_w", "REAL"},
        {HistoryTable::powerSamples, "pd_brightness_w", "REAL"},
        {HistoryTable::sessions, "mode", "TEXT NOT NULL DEFAULT 'legacy'"},
        {HistoryTable::sessions, "collected_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::sessions, "missing_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::sessions, "quality", "TEXT NOT NULL DEFAULT 'legacy'"},
        {HistoryTable::sessions, "confidence", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::processEnergy, "observed_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::processEnergy, "missing_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::processEnergy, "energy_wh", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::processEnergy, "coverage_ratio", "REAL"},
        {HistoryTable::processEnergy, "quality", "TEXT NOT NULL DEFAULT 'legacy'"},
        {HistoryTable::processEnergy, "source", "TEXT NOT NULL DEFAULT 'legacy_sample_average'"},
        {HistoryTable::aiAgentEnergy, "observed_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::aiAgentEnergy, "missing_duration_s", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::aiAgentEnergy, "energy_wh", "REAL NOT NULL DEFAULT 0"},
        {HistoryTable::aiAgentEnergy, "coverage_ratio", "REAL"},
        {HistoryTable::aiAgentEnergy, "quality", "TEXT NOT NULL DEFAULT 'legacy'"},
        {HistoryTable::aiAgentEnergy, "source", "TEXT NOT NULL DEFAULT 'legacy_sample_average'"},
    };
    return columns;
}

// The order matters. Grading comes before the rejected values are cleared, since a cleared row no
// longer meets COMPONENTS_REJECTED and would be graded 'unavailable' instead. The wall check comes
// after the clearing, so rejected components do not count in its sum, and after the grading, which
// would overwrite its result. The temperature insert follows the capacity one and, on a day that
// already has a row, updates only the temperature columns.
std::span<const char* const> HistoryMigrationSql::v7HistoricalDataFixes() {
    // Session energy is the mean of two neighbouring power magnitudes times the time between them.
    // With 10 W at 0 s and 20 W at 60 s, a session that starts at 30 s gets 15 * 30 / 3600 = 0.125
    // Wh. The 300 s limit applies to the full distance between the samples, not to the part inside
    // the session. A 600 s session with 300 s collected ends up with 300 s missing and a
    // confidence of 0.5.
    static const char* const statements[] = {
        // 1. Grade every stored sample.
        "UPDATE power_samples SET"
        " component_quality = CASE WHEN " COMPONENTS_REJECTED " THEN 'rejected'"
        " WHEN " ANY_COMPONENT_PRESENT " THEN 'legacy' ELSE 'unavailable' END,"
        " component_rejection_reason = CASE WHEN " COMPONENTS_REJECTED
        " THEN 'legacy component aggregate exceeded physical rail bounds' ELSE NULL END,"
        " system_power_quality = CASE WHEN power_in_w IS NOT NULL OR external_connected = 0"
        " OR external_connected IS NULL THEN 'inferred' ELSE 'unavailable' END,"
        " wall_estimate_quality = CASE WHEN wall_power_w IS NULL THEN 'unavailable'"
        " ELSE 'legacy' END",
        // 2. Drop the rejected component values.
        "UPDATE power_samples SET ecpu_w = NULL, pcpu_w = NULL, gpu_w = NULL, ane_w = NULL,"
        " dram_w = NULL WHERE " COMPONENTS_REJECTED,
        // 3. A wall estimate below what was measured to flow cannot be right.
        "UPDATE power_samples SET wall_estimate_quality = 'rejected' WHERE wall_power_w IS NOT NULL"
        " AND (wall_power_w < COALESCE(power_in_w, 0) OR wall_power_w < " COMPONENT_SUM ")",
        // 4, 5. Legacy energy rows stood for one 60 s flush each.
        LEGACY_FLUSH_ESTIMATE("process_energy"),
        LEGACY_FLUSH_ESTIMATE("ai_agent_energy"),
        // 6. Per-day capacity means from the capacity log, where the day has no row yet.
        "INSERT INTO daily_battery_metrics (day_key, day_start, nominal_capacity_mah,"
        " design_capacity_mah, cycle_count, health_pct, capacity_sample_count, quality)"
        " SELECT " LOCAL_DAY_KEY " AS day, MIN(timestamp), AVG(nominal_capacity_mah),"
        " AVG(design_capacity_mah), MAX(cycle_count), AVG(health_pct), COUNT(*), 'legacy'"
        " FROM capacity_log WHERE design_capacity_mah > 0 GROUP BY day"
        " ON CONFLICT(day_key) DO NOTHING",
        // 7. Per-day temperatures from the samples, each sample standing for 30 s.
        "INSERT INTO daily_battery_metrics (day_key, day_start, avg_temperature_c,"
        " max_temperature_c, temperature_observed_s, temperature_sample_count, quality)"
        " SELECT " LOCAL_DAY_KEY " AS day, MIN(timestamp), AVG(temperature_c), MAX(temperature_c),"
        " COUNT(*) * 30.0, COUNT(*), 'legacy' FROM power_samples"
        " WHERE temperature_c IS NOT NULL AND temperature_c > 0 GROUP BY day"
        " ON CONFLICT(day_key) DO UPDATE SET avg_temperature_c = excluded.avg_temperature_c,"
        " max_temperature_c = excluded.max_temperature_c,"
        " temperature_observed_s = excluded.temperature_observed_s,"
        " temperature_sample_count = excluded.temperature_sample_count",
        // 8-12. Recompute legacy sessions from the samples they span.
        "DROP TABLE IF EXISTS temp.session_v7_recalc",
        "CREATE TEMP TABLE session_v7_recalc (id TEXT PRIMARY KEY, wh REAL, collected REAL)",
        // Each sample inside a session pairs with the sample before it in the whole table
        // (time order, id breaking ties), found through the timestamp index, so the work grows
        // with the samples inside sessions rather than with samples times sessions. Only the
        // part of a step after the session's start counts; steps over 300 s are gaps.
        "WITH steps AS ("
        " SELECT s.id AS session_id, p.timestamp AS ts, p.wattage AS watts,"
        " q.timestamp AS prev_ts, q.wattage AS prev_watts,"
        " p.timestamp - MAX(q.timestamp, s.start_time) AS span"
        " FROM sessions s JOIN power_samples p"
        " ON p.timestamp > s.start_time AND p.timestamp <= s.end_time"
        " JOIN power_samples q ON q.id = (SELECT r.id FROM power_samples r"
        " WHERE r.timestamp <= p.timestamp AND (r.timestamp < p.timestamp OR r.id < p.id)"
        " ORDER BY r.timestamp DESC, r.id DESC LIMIT 1)),"
        " counted AS (SELECT session_id, (ABS(watts) + ABS(prev_watts)) * 0.5 * span / 3600.0 AS wh,"
        " span FROM steps WHERE ts - prev_ts > 0 AND ts - prev_ts <= 300)"
        " INSERT INTO session_v7_recalc (id, wh, collected)"
        " SELECT s.id, COALESCE(SUM(c.wh), 0), COALESCE(SUM(c.span), 0)"
        " FROM sessions s LEFT JOIN counted c ON c.session_id = s.id GROUP BY s.id",
        // A session without a start or an end spans no known time: nothing is missing from it
        // and nothing vouches for it.
        "UPDATE sessions SET"
        " total_wh = x.e,"
        " collected_duration_s = x.c,"
        " missing_duration_s = COALESCE(MAX(0, (end_time - start_time) - x.c), 0),"
        " avg_wattage = CASE WHEN x.c > 0 THEN x.e * 3600.0 / x.c ELSE 0 END,"
        " mode = CASE WHEN is_charging = 1 THEN 'charging' ELSE 'battery' END,"
        " quality = CASE WHEN x.c > 0 THEN 'inferred' ELSE 'unavailable' END,"
        " confidence = CASE WHEN end_time > start_time"
        " THEN MIN(1.0, x.c / (end_time - start_time)) ELSE 0 END"
        " FROM (SELECT s.rowid AS row, COALESCE(r.wh, 0) AS e, COALESCE(r.collected, 0) AS c"
        " FROM sessions s LEFT JOIN temp.session_v7_recalc r ON r.id = s.id) AS x"
        " WHERE sessions.rowid = x.row AND sessions.quality = 'legacy'",
        "DROP TABLE IF EXISTS temp.session_v7_recalc",
    };
    return statements;
}

// A row is frozen when the CPU and DRAM counters read exactly 0 while the Mac clearly drew
// power. Frozen rows form a run while each follows a frozen row within 300 s; a run of 10 or
// more rows spanning 300 s or more is a stalled counter, not an idle machine. Only frozen rows
// and their predecessors (found through the timestamp index) are looked at, so the work grows
// with the frozen rows, not with the table.
#define FROZEN(row)                                                                            \
    "(" row ".ecpu_w = 0 AND " row ".pcpu_w = 0 AND " row ".dram_w = 0"                        \
    " AND " row ".component_quality IN ('measured', 'legacy')"                                 \
    " AND (ABS(" row ".wattage) >= 1 OR " row ".system_total_w >= 1 OR " row ".power_in_w >= 1))"
// A predecessor is looked up among all samples, so one row that is not frozen, or has a NULL
// counter, breaks a run. Both limits must hold: ten frozen rows 30 s apart span only 270 s and
// stay, while an eleventh brings the span to 300 s and all eleven are cleared, the first included,
// unlike in v6. GPU and ANE values are kept. The text needs the columns that v7 adds.
const char* const HistoryMigrationSql::v8StalledCounters =
    "WITH frozen AS (SELECT id, timestamp FROM power_samples p WHERE " FROZEN("p") "),"
    " linked AS ("
    " SELECT f.id, f.timestamp, CASE WHEN q.id IS NOT NULL AND " FROZEN("q")
    " AND f.timestamp - q.timestamp BETWEEN 0 AND 300 THEN 0 ELSE 1 END AS opens"
    " FROM frozen f LEFT JOIN power_samples q ON q.id = (SELECT r.id FROM power_samples r"
    " WHERE r.timestamp <= f.timestamp AND (r.timestamp < f.timestamp OR r.id < f.id)"
    " ORDER BY r.timestamp DESC, r.id DESC LIMIT 1)),"
    " numbered AS ("
    " SELECT id, timestamp, SUM(opens) OVER (ORDER BY timestamp, id"
    " ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS run FROM linked),"
    " stalled AS (SELECT run FROM numbered GROUP BY run"
    " HAVING COUNT(*) >= 10 AND MAX(timestamp) - MIN(timestamp) >= 300)"
    " UPDATE power_samples SET ecpu_w = NULL, pcpu_w = NULL, dram_w = NULL,"
    " component_quality = 'unavailable',"
    " component_rejection_reason = 'CPU and DRAM energy counters stalled'"
    " WHERE id IN (SELECT id FROM numbered WHERE run IN (SELECT run FROM stalled))";

// BETWEEN includes both ends, so 1 and 100 mAh match while 0, NULL and 101 do not. Log rows are
// deleted, but a daily row loses only its capacity figures, because it may also carry that day's
// temperatures.
const char* const HistoryMigrationSql::v8ImplausibleCapacities =
    "DELETE FROM capacity_log WHERE design_capacity_mah BETWEEN 1 AND 100; "
    "UPDATE daily_battery_metrics SET nominal_capacity_mah = NULL, design_capacity_mah = NULL,"
    " health_pct = NULL, capacity_sample_count = 0, quality = 'unavailable'"
    " WHERE design_capacity_mah BETWEEN 1 AND 100";

}  // namespace pelmox
