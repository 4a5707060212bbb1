/*
 * Describes each export series as a constant list of columns with the column that holds its time,
 * builds the SELECT texts from that and cuts a time range into windows. Statements and windows
 * share one rule: a window leaves out its end unless it is the last, so a row on a boundary is
 * read once. Names in the SQL come from these constants, while the time bounds are placeholders
 * for the reader to bind. ExportWindowSequence hands out windows one at a time and can jump over
 * an empty stretch.
 */
#include "Services/History/HistoryExportSeries.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pelmox {
namespace {

using ColumnKind = ExportColumnKind;

// For a column exported under its stored name; the first field is what SQL selects, the second
// what the export calls it.
constexpr ExportColumn col(const char* name, ColumnKind kind = ColumnKind::plain) { return {name, name, kind}; }

// The order of entries is that of the SELECT list and of the CSV cells, so moving one changes the
// file layout. A time column needs the date kind; left plain, it would come out as a bare number
// of seconds.
constexpr ExportColumn kPowerColumns[] = {
    col("timestamp", ColumnKind::date),
    col("wattage"),
    col("battery_pct"),
    col("ecpu_w"),
    col("pcpu_w"),
    col("gpu_w"),
    col("ane_w"),
    col("dram_w"),
    col("system_load_w"),
    col("power_in_w"),
    // The stored name predates the wall estimate's meaning; exports use the meaningful one.
    {"apple_wall_energy_estimate_raw_w", "wall_power_w", ColumnKind::plain},
    col("thermal_state"),
    col("is_charging", ColumnKind::flag),
    col("external_connected", ColumnKind::flag),
    col("temperature_c"),
    col("observed_duration_s"),
    col("component_quality"),
    col("system_power_quality"),
    col("wall_estimate_quality"),
    col("component_rejection_reason"),
    col("system_total_w"),
    col("battery_rail_w"),
    col("dc_in_w"),
    col("thunderbolt_left_w"),
    col("thunderbolt_right_w"),
    col("pd_brightness_w"),
};

constexpr ExportColumn kBatteryColumns[] = {
    col("timestamp", ColumnKind::date), col("nominal_capacity_mah"), col("design_capacity_mah"),
    col("cycle_count"),        col("health_pct"),           col("max_temperature_c"),
};

// Windows select on start_time, so a session that began before the range is left out even when it
// ends inside it.
constexpr ExportColumn kSessionColumns[] = {
    col("id"),
    col("start_time", ColumnKind::date),
    col("end_time", ColumnKind::date),
    col("start_pct"),
    col("end_pct"),
    col("is_charging", ColumnKind::flag),
    col("avg_wattage"),
    col("total_wh"),
    col("mode"),
    col("collected_duration_s"),
    col("missing_duration_s"),
    col("quality"),
    col("confidence"),
};

// One list for both energy series, which differ only in the identifier column, so their exports
// keep the same columns in the same order.
#define PELMOX_ENERGY_COLUMNS(identifier)                                                    \
    col("timestamp", ColumnKind::date), col(identifier), col("avg_cpu"), col("avg_watts"),            \
        col("peak_watts"), col("sample_count"), col("observed_duration_s"),                 \
        col("missing_duration_s"), col("energy_wh"), col("coverage_ratio"), col("quality"), \
        col("source")

constexpr ExportColumn kProcessEnergyColumns[] = {PELMOX_ENERGY_COLUMNS("process_name")};
constexpr ExportColumn kAIEnergyColumns[] = {PELMOX_ENERGY_COLUMNS("agent_id")};

#undef PELMOX_ENERGY_COLUMNS

constexpr ExportColumn kDailyMetricColumns[] = {
    col("day_key"),
    col("day_start", ColumnKind::date),
    col("nominal_capacity_mah"),
    col("design_capacity_mah"),
    col("cycle_count"),
    col("health_pct"),
    col("capacity_sample_count"),
    col("avg_temperature_c"),
    col("max_temperature_c"),
    col("temperature_observed_s"),
    col("temperature_sample_count"),
    col("quality"),
};

// As with sessions, an interval belongs to the window in which it starts.
constexpr ExportColumn kCollectionColumns[] = {
    col("id"), col("start_time", ColumnKind::date), col("end_time", ColumnKind::date), col("status"), col("reason"),
};

constexpr ExportColumn kBatteryEpochColumns[] = {
    col("id"),
    col("first_seen", ColumnKind::date),
    col("serial"),
    col("baseline_cycle_count"),
    col("baseline_design_mah"),
    col("baseline_nominal_mah"),
    col("source"),
};

// The position of an entry must equal the numeric value of its ExportSeries, because seriesQuery()
// indexes with it. Adding or moving a series in one place only would pair names with the wrong
// table.
const SeriesQuery kQueries[] = {
    {HistoryTable::powerSamples, kPowerColumns, "timestamp"},
    {HistoryTable::capacityLog, kBatteryColumns, "timestamp"},
    {HistoryTable::sessions, kSessionColumns, "start_time"},
    {HistoryTable::processEnergy, kProcessEnergyColumns, "timestamp"},
    {HistoryTable::aiAgentEnergy, kAIEnergyColumns, "timestamp"},
    {HistoryTable::dailyBatteryMetrics, kDailyMetricColumns, "day_start"},
    {HistoryTable::collectionIntervals, kCollectionColumns, "start_time"},
    {HistoryTable::batteryEpoch, kBatteryEpochColumns, "first_seen"},
};

}  // namespace

std::string_view displayName(ExportSeries series) {
    // Without a default case a compiler can point out an enumerator that was forgotten here; the
    // return at the end serves values outside the enumeration.
    switch (series) {
        case ExportSeries::power: return "Power samples";
        case ExportSeries::battery: return "Battery health";
        case ExportSeries::sessions: return "Charge sessions";
        case ExportSeries::processEnergy: return "Per-app energy";
        case ExportSeries::aiEnergy: return "AI agent energy";
        case ExportSeries::dailyMetrics: return "Daily model inputs";
        case ExportSeries::collection: return "Collection quality";
        case ExportSeries::batteryEpochs: return "Battery epochs";
    }
    return {};
}

std::string_view fileSlug(ExportSeries series) {
    switch (series) {
        case ExportSeries::power: return "power";
        case ExportSeries::battery: return "battery-health";
        case ExportSeries::sessions: return "sessions";
        case ExportSeries::processEnergy: return "app-energy";
        case ExportSeries::aiEnergy: return "ai-energy";
        case ExportSeries::dailyMetrics: return "daily-model-inputs";
        case ExportSeries::collection: return "collection-quality";
        case ExportSeries::batteryEpochs: return "battery-epochs";
    }
    return {};
}

const SeriesQuery& seriesQuery(ExportSeries series) {
    // Precondition: the value is one of the enumerators, as the index is not checked.
    return kQueries[static_cast<std::size_t>(series)];
}

std::string exportWindowStatement(const SeriesQuery& query, bool isLast) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        if (i > 0) sql += ", ";
        // Selects the stored name; the exported one is applied only when the rows are written.
        sql += query.columns[i].select;
    }
    const std::string time = query.timeColumn;
    // A window that is not the last gives "WHERE start_time >= ? AND start_time < ? ORDER BY
    // start_time ASC" for sessions. Rows whose time is NULL match neither comparison and are not
    // exported.
    sql += std::string(" FROM ") + query.tableName() + " WHERE " + time + " >= ? AND " + time +
           (isLast ? " <= ? " : " < ? ") + "ORDER BY " + time + " ASC";
    return sql;
}

// Both ends are included, since this covers the whole range and not one window of it.
std::string exportFirstTimeStatement(const SeriesQuery& query) {
    const std::string time = query.timeColumn;
    return "SELECT MIN(" + time + ") FROM " + query.tableName() + " WHERE " + time + " >= ? AND " + time + " <= ?";
}

// A reversed or non-finite range yields no window. Equal ends yield one, marked last, which holds
// just that instant.
ExportWindowSequence::ExportWindowSequence(double from, double to)
    : start_(from), to_(to), finished_(!std::isfinite(from) || !std::isfinite(to) || from > to) {}

std::optional<ExportWindow> ExportWindowSequence::next() {
    if (finished_) return std::nullopt;
    // A range of two and a half window lengths gives [0, 1), [1, 2) and [2, 2.5]. With exactly two
    // lengths the second window already reaches the end and is the last, so no empty third one
    // follows.
    const double end = std::min(to_, start_ + kWindowSeconds);
    // Far from 1970 a day may no longer change the value; the window then runs to the end
    // instead of repeating forever.
    const bool isLast = to_ <= end || !(end > start_);
    ExportWindow window{start_, isLast ? to_ : end, isLast};
    finished_ = isLast;
    // The next window starts at the very same double this one ended on, so rounding can open no
    // gap between them.
    start_ = end;
    return window;
}

void ExportWindowSequence::skipTo(double time) {
    if (finished_) return;
    // Written as a negation so that NaN ends the sequence too, just as a time beyond the range
    // does.
    if (!(time <= to_)) {
        finished_ = true;
        return;
    }
    // Never moves back, so windows already handed out are not repeated. Later windows are measured
    // from the new start, not from the old boundaries.
    start_ = std::max(start_, time);
}

// Collects the whole sequence at once, so the list grows with the length of the range.
std::vector<ExportWindow> exportWindows(double from, double to) {
    std::vector<ExportWindow> windows;
    ExportWindowSequence sequence(from, to);
    while (auto window = sequence.next()) windows.push_back(*window);
    return windows;
}

}  // namespace pelmox
