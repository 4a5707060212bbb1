/*
 * Answers the history and energy questions from stored records and shapes the results as JSON. A
 * call settles its date range first if it takes one, then fetches the database, then queries one
 * or more of its stores. The helpers turn one record into one object each and leave the handling
 * of absent figures to the shared value functions. A reversed range is returned as a tool error,
 * whereas a missing database is an ordinary answer carrying a reason. The methods write no
 * members, so no call depends on an earlier one.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Models/History/BatteryEpoch.h"
#include "Models/History/HistoricalValueQuality.h"
#include "Models/History/PowerSessionMode.h"
#include "Models/LocalCalendar.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/CoverageStore.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/LifetimeEnergyStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/History/SessionStore.h"
#include "Services/Insights/CarbonFootprintService.h"
#include "Services/MCP/PelmoxSnapshotProvider.h"
#include "Services/MCP/SnapshotValues.h"

namespace pelmox {

using namespace SnapshotValues;

namespace {

constexpr const char* kDatabaseNotReady = "database not ready";
constexpr std::int64_t kMaxListedItems = 500;
// An app's current power is its mean over the last stretch of the fetched series.
constexpr auto kCurrentPowerWindow = std::chrono::seconds(90);

// Clamping comes before the narrowing cast, so a limit too large for int cannot wrap: 0 and -5
// become 1, 20 stays 20, and 5,000,000,000 becomes 500.
int clampedCount(std::int64_t limit) {
    return static_cast<int>(std::clamp<std::int64_t>(limit, 1, kMaxListedItems));
}

// Keeps "nothing measured" apart from "measured zero": parts of 1.5, absent, 0.5, 0 and absent
// give 2.0, while five absent parts give null. The sum may therefore be partial; the separate
// component fields show which parts are missing.
JSONValue componentSum(const PowerSample& sample) {
    const std::optional<double> parts[] = {sample.ecpuW, sample.pcpuW, sample.gpuW, sample.aneW,
                                           sample.dramW};
    bool any = false;
    double sum = 0;
    for (const auto& part : parts) {
        if (!part) continue;
        any = true;
        sum += *part;
    }
    return any ? num(sum) : JSONValue(nullptr);
}

JSONValue sampleObject(const PowerSample& sample) {
    return JSONValue::object({
        {"t", iso(sample.timestamp)},
        {"watts", num(sample.wattage)},
        {"battery_pct", num(sample.batteryPct)},
        {"ecpu_w", num(sample.ecpuW)},
        {"pcpu_w", num(sample.pcpuW)},
        {"gpu_w", num(sample.gpuW)},
        {"ane_w", num(sample.aneW)},
        {"dram_w", num(sample.dramW)},
        {"component_sum_w", componentSum(sample)},
        {"component_quality", rawValue(sample.componentQuality)},
        {"component_rejection_reason", str(sample.componentRejectionReason)},
        {"power_in_w", num(sample.powerInW)},
        {"system_power_quality", rawValue(sample.systemPowerQuality)},
        {"apple_wall_energy_estimate_raw_w", num(sample.wallPowerW)},
        {"wall_estimate_quality", rawValue(sample.wallEstimateQuality)},
        {"observed_duration_s", num(sample.observedDurationS)},
        {"system_total_rail_w", num(sample.systemTotalW)},
        {"battery_rail_w", num(sample.batteryRailW)},
        {"dc_in_rail_w", num(sample.dcInW)},
        {"thunderbolt_left_rail_w", num(sample.thunderboltLeftW)},
        {"thunderbolt_right_rail_w", num(sample.thunderboltRightW)},
        {"pd_brightness_rail_w", num(sample.pdBrightnessW)},
        {"charging", sample.isCharging},
        {"external_connected", sample.externalConnected},
        {"temperature_c", num(sample.temperatureC)},
    });
}

// The energy figures cover the whole range and come from the summary, but `currentWatts` is worked
// out by the caller from a separate series query. An app without series points still shows its
// energy, with a current power of 0.
JSONValue appObject(const TrackedEnergySummary& summary, double currentWatts) {
    return JSONValue::object({
        {"app", summary.identifier},
        {"wh", num(summary.energyWh)},
        {"avg_w", num(summary.averageWatts)},
        {"peak_w", num(summary.peakWatts)},
        {"current_w", num(currentWatts)},
        {"observed_duration_s", num(summary.observedDuration)},
        {"missing_duration_s", num(summary.missingDuration)},
        {"coverage_ratio", num(summary.coverageRatio)},
        {"quality", rawValue(summary.quality)},
        {"source", "cpu_package_apportionment"},
    });
}

// The mean watts of the app's points at or after `since`; 0 without any.
double currentWatts(const EnergySeries& series, const std::string& app, WallTime since) {
    // The key is the summary's identifier, so both queries must name an app alike. With `since` at
    // 12:00:00, points of 9 W at 11:59:50, 4 W at 12:00:00 and 6 W at 12:01:00 give (4 + 6) / 2 =
    // 5 W; points are not weighted by time.
    const auto found = series.find(app);
    if (found == series.end()) return 0;
    double sum = 0;
    std::size_t count = 0;
    for (const auto& [time, watts] : found->second) {
        if (time < since) continue;
        sum += watts;
        ++count;
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

JSONValue sessionObject(const SessionRecord& session) {
    // The length in minutes comes from the start and end times: 5,430 s is 90.5 min, given as 91.
    // Coverage rests on the recorded durations instead, so 3,000 s collected and 600 s missing
    // give 3,000 / 3,600, about 0.83.
    const double seconds = std::chrono::duration<double>(session.endTime - session.startTime).count();
    const double observed = session.collectedDuration + session.missingDuration;
    // A session with neither collected nor missing time gets a ratio of 0 instead of a division by
    // zero.
    const double coverage = observed > 0 ? session.collectedDuration / observed : 0;
    return JSONValue::object({
        {"start", iso(session.startTime)},
        {"end", iso(session.endTime)},
        {"duration_min", num(std::round(seconds / 60))},
        {"start_pct", num(session.startPct)},
        {"end_pct", num(session.endPct)},
        {"charging", session.isCharging},
        {"mode", rawValue(session.mode)},
        {"avg_watts", num(session.avgWattage)},
        {"total_wh", num(session.totalWh)},
        {"battery_energy_wh", num(session.totalWh)},
        {"collected_duration_s", num(session.collectedDuration)},
        {"missing_duration_s", num(session.missingDuration)},
        {"coverage_ratio", num(coverage)},
        {"confidence", num(session.confidence)},
        {"quality", rawValue(session.quality)},
        {"energy_definition", "absolute battery-side energy over collected intervals"},
    });
}

JSONValue epochObject(const BatteryEpoch& epoch) {
    return JSONValue::object({
        {"first_seen", iso(epoch.firstSeen)},
        {"source", rawValue(epoch.source)},
        {"serial", str(epoch.serial)},
        {"baseline_cycle_count", num(epoch.baselineCycleCount)},
        {"baseline_design_mah", num(epoch.baselineDesign_mAh)},
        {"baseline_nominal_mah", num(epoch.baselineNominal_mAh)},
    });
}

// The sample counts and observed seconds go along so that a reader can judge how much data stands
// behind the day's capacity and temperature figures.
JSONValue trendObject(const DailyBatteryMetric& metric) {
    return JSONValue::object({
        {"t", iso(metric.dayStart)},
        {"nominal_mah", num(metric.nominalCapacity_mAh)},
        {"design_mah", num(metric.designCapacity_mAh)},
        {"cycle_count", num(metric.cycleCount)},
        {"health_pct", num(metric.healthPct)},
        {"average_temperature_c", num(metric.averageTemperature_C)},
        {"max_observed_temperature_c", num(metric.maxObservedTemperature_C)},
        {"capacity_sample_count", num(metric.capacitySampleCount)},
        {"temperature_observed_s", num(metric.temperatureObservedDuration)},
        {"temperature_sample_count", num(metric.temperatureSampleCount)},
        {"quality", rawValue(metric.quality)},
    });
}

}  // namespace

// Shared by the sample history, today's totals and the lifetime span, so renaming a key here
// changes all three answers.
JSONValue PelmoxSnapshotProvider::coverageJSON(const HistoricalCoverageSummary& coverage) {
    return JSONValue::object({
        {"ratio", num(coverage.coverageRatio())},
        {"confidence", num(coverage.confidence())},
        {"collected_s", num(coverage.collectedSeconds)},
        {"sleep_s", num(coverage.sleepingSeconds)},
        {"missing_s", num(coverage.missingSeconds)},
        {"rejected_values", num(coverage.rejectedCount)},
        {"estimated_values", num(coverage.estimatedCount)},
    });
}

std::variant<std::pair<WallTime, WallTime>, MCPToolError> PelmoxSnapshotProvider::range(
    const std::optional<std::string>& fromISO, const std::optional<std::string>& toISO, Duration span) const {
    // `to` is settled first because the default `from` is counted back from it: with a span of one
    // hour and only `to` given as 12:00, `from` becomes 11:00. parseISO has no value for malformed
    // text, so such text gets the same default as an absent argument.
    const WallTime to = parseISO(toISO).value_or(clock_->now());
    const WallTime from = parseISO(fromISO).value_or(to - span);
    // Equal ends pass. Without `to`, a `from` in the future is refused here, because `to` is then
    // the current time.
    if (from > to) {
        // iso wraps a string, so asString can be dereferenced without a check. The message shows
        // the dates as clamped and in UTC, which may differ from the text the caller sent.
        return MCPToolError::invalidParams("Invalid params: `from` (" + *iso(from).asString() + ") is after `to` (" +
                                           *iso(to).asString() + ").");
    }
    return std::pair(from, to);
}

MCPToolOutcome PelmoxSnapshotProvider::queryPowerHistory(const std::optional<std::string>& fromISO,
                                                         const std::optional<std::string>& toISO,
                                                         std::int64_t maxPoints) const {
    // The range is checked before the database is fetched, so a reversed range is refused even
    // while no database is ready.
    const auto bounds = range(fromISO, toISO, std::chrono::hours(1));
    if (const auto* refused = std::get_if<MCPToolError>(&bounds)) return *refused;
    const auto [from, to] = std::get<std::pair<WallTime, WallTime>>(bounds);
    const auto database = PelmoxDatabase::shared();
    if (!database) return unavailable(kDatabaseNotReady);
    const auto samples = database->samples().queryPowerSamples(from, to, maxPoints);
    // Coverage is asked for the whole range, not just the stretch the samples span, so an empty
    // sample list still comes with an account of its time.
    const auto coverage = database->coverage().historicalCoverage(from, to);
    JSONValue::Array sampleObjects;
    sampleObjects.reserve(samples.size());
    for (const PowerSample& sample : samples) sampleObjects.push_back(sampleObject(sample));
    // The cast in the count picks num's integer overload; a bare size_t would be ambiguous between
    // the double and the 64-bit integer one.
    return JSONValue::object({
        {"available", true},
        {"from", iso(from)},
        {"to", iso(to)},
        {"count", num(static_cast<std::int64_t>(samples.size()))},
        {"coverage", coverageJSON(coverage)},
        {"samples", JSONValue(std::move(sampleObjects))},
    });
}

MCPToolOutcome PelmoxSnapshotProvider::topEnergyApps(const std::optional<std::string>& fromISO,
                                                     const std::optional<std::string>& toISO,
                                                     std::int64_t limit) const {
    const auto bounds = range(fromISO, toISO, std::chrono::hours(24));
    if (const auto* refused = std::get_if<MCPToolError>(&bounds)) return *refused;
    const auto [from, to] = std::get<std::pair<WallTime, WallTime>>(bounds);
    const auto database = PelmoxDatabase::shared();
    if (!database) return unavailable(kDatabaseNotReady);
    // The clamped count limits the summaries, while the series query asks for at least six apps: a
    // limit of 3 asks for 3 summaries and 6 series, 7 for 7 of each, and 900 for 500 of each.
    const int count = clampedCount(limit);
    const auto summaries = database->energy().queryProcessEnergySummaries(from, to, count);
    // The series of at least the top six, so that a short list still sees the busy apps' end.
    const auto series = database->energy().queryProcessEnergy(from, to, 200, limit < 7 ? 6 : count);

    // The window is counted back from the newest point of any fetched app, not from `to`, so a
    // range running past the stored data still yields current figures. With the newest point at
    // 14:00:00 and `to` at 18:00:00, points from 13:58:30 on count, and an app that went quiet
    // before that shows 0.
    std::optional<WallTime> latest;
    for (const auto& [app, points] : series) {
        for (const auto& point : points) latest = latest ? std::max(*latest, point.first) : point.first;
    }
    const WallTime since = latest.value_or(to) - kCurrentPowerWindow;
    JSONValue::Array apps;
    apps.reserve(summaries.size());
    for (const TrackedEnergySummary& summary : summaries) {
        apps.push_back(appObject(summary, currentWatts(series, summary.identifier, since)));
    }
    return JSONValue::object({
        {"available", true},
        {"from", iso(from)},
        {"to", iso(to)},
        {"apps", JSONValue(std::move(apps))},
    });
}

JSONValue PelmoxSnapshotProvider::listSessions(std::int64_t limit) const {
    const auto database = PelmoxDatabase::shared();
    if (!database) return unavailable(kDatabaseNotReady);
    // The limit is clamped to 1...500, so a request for 0 sessions still asks the store for one.
    const auto sessions = database->sessions().queryRecentSessions(clampedCount(limit));
    JSONValue::Array objects;
    objects.reserve(sessions.size());
    for (const SessionRecord& session : sessions) objects.push_back(sessionObject(session));
    return JSONValue::object({
        {"available", true},
        {"count", num(static_cast<std::int64_t>(sessions.size()))},
        {"sessions", JSONValue(std::move(objects))},
    });
}

JSONValue PelmoxSnapshotProvider::batteryHealthTrend() const {
    const auto database = PelmoxDatabase::shared();
    if (!database) return unavailable(kDatabaseNotReady);
    const auto metrics = database->dailyMetrics().queryDailyBatteryMetrics();
    JSONValue::Array trend;
    trend.reserve(metrics.size());
    for (const DailyBatteryMetric& metric : metrics) trend.push_back(trendObject(metric));
    // The epoch is read independently of the metrics: a missing epoch becomes null and missing
    // metrics an empty list, and the answer stays available in both cases.
    const auto epoch = database->epochs().currentBatteryEpoch();
    return JSONValue::object({
        {"available", true},
        {"epoch", epoch ? epochObject(*epoch) : JSONValue(nullptr)},
        {"count", num(static_cast<std::int64_t>(metrics.size()))},
        {"trend", JSONValue(std::move(trend))},
    });
}

JSONValue PelmoxSnapshotProvider::energyTotals(CarbonRegion region) const {
    const auto database = PelmoxDatabase::shared();
    if (!database) return unavailable(kDatabaseNotReady);
    const double lifetime = database->lifetimeEnergy().totalComponentEnergy_Wh();
    // One clock reading serves the start of the day, the CO2 figure and today's coverage. Separate
    // readings could fall on either side of midnight and mix two days in one answer.
    const WallTime now = clock_->now();
    const WallTime dayStart = LocalCalendar::startOfDay(now);
    // Without a carbon service the figure is 0, not null.
    const double co2 = carbonService_ ? carbonService_->todayCO2Grams(region, now) : 0;
    const auto today = database->coverage().historicalCoverage(dayStart, now);
    // Lifetime coverage runs from the first to the last stored sample. Without samples the two
    // lifetime dates and the coverage become null, while the energy total is still reported.
    const auto span = database->samples().powerSampleDateRange();
    const JSONValue lifetimeCoverage =
        span ? coverageJSON(database->coverage().historicalCoverage(span->first, span->last)) : JSONValue(nullptr);
    return JSONValue::object({
        {"available", true},
        {"lifetime_wh", num(lifetime)},
        {"lifetime_system_consumption_wh", num(lifetime)},
        {"lifetime_definition",
         "gap-aware trapezoidal integral of inferred whole-system consumption; intervals over "
         "300 seconds and unavailable AC input are excluded"},
        {"lifetime_quality", "inferred"},
        {"lifetime_from", span ? iso(span->first) : JSONValue(nullptr)},
        {"lifetime_to", span ? iso(span->last) : JSONValue(nullptr)},
        {"lifetime_collection_coverage", lifetimeCoverage},
        {"co2_g_today", num(co2)},
        {"co2_quality", "inferred"},
        {"co2_definition",
         "today's gap-aware whole-system energy multiplied by configured regional grid intensity"},
        {"today_collection_coverage", coverageJSON(today)},
        {"carbon_region", rawValue(region)},
        {"carbon_intensity_g_per_kwh", num(gCO2perKWh(region))},
    });
}

}  // namespace pelmox
