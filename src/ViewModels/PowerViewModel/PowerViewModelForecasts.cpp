/*
 * Turns capacity logs, power samples and per-app energy into projections by handing them to
 * ForecastEngine with the clock's current time. The five cached forecasts take one path: gather
 * the inputs, build a token, return the cached value if the token matches, otherwise compute,
 * store the value and then its token. The clock reading is in none of the tokens, so a cached
 * projection stays as computed until its inputs or, for the daily ones, the day changes. The
 * battery level forecast keeps no cache and is computed on each call.
 */
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "Services/Insights/ForecastEngine.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

// The chart forecasts of the view model, each memoised under a token of its inputs.
namespace pelmox {
namespace {

constexpr double kTargetHealthPct = 80;

// Pairs a key of the result map with the sample field it reads, so one loop can serve every
// component.
struct ComponentRow {
    const char* key;
    std::optional<double> PowerSample::*field;
};

// The size must match the number of rows: a larger one would add a row with a null key and a null
// field pointer, which componentPowerForecast() would then use.
constexpr std::array<ComponentRow, 5> kComponentRows{{
    {"ecpu", &PowerSample::ecpuW},
    {"pcpu", &PowerSample::pcpuW},
    {"gpu", &PowerSample::gpuW},
    {"ane", &PowerSample::aneW},
    {"dram", &PowerSample::dramW},
}};

// Any other alternative of the result becomes an empty optional, which the callers cache like a
// real series.
std::optional<ForecastSeries> seriesOf(const ForecastEngine::Result& result) {
    if (const auto* series = std::get_if<ForecastSeries>(&result)) return *series;
    return std::nullopt;
}

std::optional<ForecastReadout> readoutOf(const ForecastEngine::Result& result) {
    if (const auto* readout = std::get_if<ForecastReadout>(&result)) return *readout;
    return std::nullopt;
}

// Falls back to the magnitude of the battery wattage when no input power was measured: with
// powerInW empty and wattage -12.5 the value is 12.5.
std::optional<double> powerFlowValue(const PowerSample& sample) {
    return sample.powerInW ? *sample.powerInW : std::abs(sample.wattage);
}

// Takes the half-open range from `from` up to but not including `to`; a missing bound leaves that
// side open. A point exactly at midnight therefore counts for the new day and not for the old one
// as well.
std::vector<ForecastPoint> pointsBetween(const std::vector<EnergySeriesPoint>& series,
                                         std::optional<WallTime> from, std::optional<WallTime> to) {
    std::vector<ForecastPoint> points;
    for (const auto& [date, watts] : series) {
        if (from && date < *from) continue;
        if (to && date >= *to) continue;
        points.push_back({date, watts});
    }
    return points;
}

// An unknown app gives no value rather than 0, so the caller can tell it from an app that used
// nothing and try another source.
std::optional<double> summaryEnergy(const EnergySummaries& summaries, const std::string& app) {
    const auto found = summaries.find(app);
    if (found == summaries.end()) return std::nullopt;
    return found->second.energyWh;
}

}  // namespace

std::optional<ForecastSeries> PowerViewModel::healthForecast(
    std::span<const CapacityLogEntry> capacity) {
    const auto epoch = batteryEpoch.get();
    const std::optional<WallTime> epochStart =
        epoch ? std::optional<WallTime>(epoch->firstSeen) : std::nullopt;
    const HealthToken token{ForecastInputs::capacitySignature(capacity), epochStart};
    // An empty forecast is a valid cached answer too, so inputs that allow no fit are not fitted
    // again on each call.
    if (healthForecastToken_ == token) return healthForecastCache_;

    ++forecastComputations_;
    healthForecastCache_ = seriesOf(
        ForecastEngine::degradationFit(capacity, epochStart, kTargetHealthPct, clock_->now()));
    // Stored after the value: if the fit throws, the old token still describes the old cache.
    healthForecastToken_ = token;
    return healthForecastCache_;
}

std::optional<ForecastSeries> PowerViewModel::cycleForecast(
    std::span<const CapacityLogEntry> capacity) {
    const auto state = currentState.get();
    std::optional<std::int64_t> rated = displayedDesignCycleCount_;
    // The count reported by the current diagnostics wins; displayedDesignCycleCount_ serves while
    // there is no state or no reported count. The chosen value is part of the token, so a switch
    // between the two recomputes the projection.
    if (state && state->diagnostics && state->diagnostics->designCycleCount) {
        rated = state->diagnostics->designCycleCount;
    }
    const auto epoch = batteryEpoch.get();
    const std::optional<WallTime> epochStart =
        epoch ? std::optional<WallTime>(epoch->firstSeen) : std::nullopt;
    const CycleToken token{ForecastInputs::capacitySignature(capacity), epochStart, rated};
    if (cycleForecastToken_ == token) return cycleForecastCache_;

    ++forecastComputations_;
    cycleForecastCache_ =
        seriesOf(ForecastEngine::cycleProjection(capacity, epochStart, rated, clock_->now()));
    cycleForecastToken_ = token;
    return cycleForecastCache_;
}

// Projects the day's total for one quantity, chosen by `value`, from today's samples and the total
// of the day before. It passes no stored observation, unlike energyByAppForecast(), and touches no
// cache: its callers keep the tokens.
std::optional<ForecastReadout> PowerViewModel::paceReadout(
    const PowerSampleList& samples, const DayPeriod& period,
    const ForecastInputs::SampleValue& value) const {
    const auto points = ForecastInputs::daySamples(samples, period, value);
    const auto prior = ForecastInputs::priorDayTotal(samples, period, value);
    return readoutOf(ForecastEngine::paceProjection(points, period.start, period.end, prior,
                                                    std::nullopt, clock_->now()));
}

std::map<std::string, ForecastReadout> PowerViewModel::componentPowerForecast() {
    const auto samples =
        ForecastInputs::scaleSamples(forecastRawPowerSamples_, historicalCache.get());
    const DayPeriod period = ForecastInputs::calendarDayPeriod(clock_->now());
    // The start of the day is in the token so that the forecast is computed anew after midnight
    // even when no sample has been added.
    const PaceToken token{ForecastInputs::seriesSignature(samples), period.start};
    if (componentPowerForecastToken_ == token) return componentPowerForecastCache_;

    ++forecastComputations_;
    std::map<std::string, ForecastReadout> readouts;
    for (const ComponentRow& row : kComponentRows) {
        const auto value = [field = row.field](const PowerSample& s) { return s.*field; };
        // A component without a readout gets no entry, so callers must expect missing keys.
        if (auto readout = paceReadout(samples, period, value)) readouts[row.key] = *readout;
    }
    componentPowerForecastCache_ = std::move(readouts);
    componentPowerForecastToken_ = token;
    return componentPowerForecastCache_;
}

// Same steps as componentPowerForecast() with a token and cache of its own, reading each sample
// through powerFlowValue.
std::optional<ForecastReadout> PowerViewModel::powerFlowForecast() {
    const auto samples =
        ForecastInputs::scaleSamples(forecastRawPowerSamples_, historicalCache.get());
    const DayPeriod period = ForecastInputs::calendarDayPeriod(clock_->now());
    const PaceToken token{ForecastInputs::seriesSignature(samples), period.start};
    if (powerFlowForecastToken_ == token) return powerFlowForecastCache_;

    ++forecastComputations_;
    powerFlowForecastCache_ = paceReadout(samples, period, powerFlowValue);
    powerFlowForecastToken_ = token;
    return powerFlowForecastCache_;
}

std::map<std::string, ForecastReadout> PowerViewModel::energyByAppForecast() {
    const HistoryTimeScale scale = settingsManager_.settings.snapshot()->historyTimeScale;
    EnergySeries data = forecastProcessEnergy_;
    if (data.empty()) {
        const auto cache = processEnergyCache.get();
        // The first scale present in the cache wins, even if its series is empty. With sevenDays
        // and a shorter selected scale cached, sevenDays is used.
        for (const HistoryTimeScale candidate :
             {HistoryTimeScale::thirtyDays, HistoryTimeScale::sevenDays, scale}) {
            const auto found = cache.find(candidate);
            if (found == cache.end()) continue;
            data = found->second;
            break;
        }
    }
    const DayPeriod period = ForecastInputs::calendarDayPeriod(clock_->now());
    const SeriesSignature signature = ForecastInputs::processCacheSignature(data);
    // The token does not cover the stored summaries read below; finishEnergyLoad() resets
    // energyByAppForecastToken_ when it replaces them.
    const EnergyByAppToken token{scale, signature, signature, period.start};
    if (energyByAppForecastToken_ == token) return energyByAppForecastCache_;

    ++forecastComputations_;
    // Read once for the loop, so every app is projected from the same instant.
    const WallTime now = clock_->now();
    std::map<std::string, ForecastReadout> readouts;
    for (const auto& [app, series] : data) {
        const auto dayPoints = pointsBetween(series, period.start, std::nullopt);
        const auto priorPoints = pointsBetween(series, period.priorStart, period.start);
        std::optional<double> prior = summaryEnergy(priorDayProcessEnergySummaries_, app);
        // Integrating needs two points, as a single one spans no time. When the series covers
        // today only, this range is empty and just the stored summary can supply the prior total.
        if (!prior && priorPoints.size() >= 2) prior = ForecastEngine::energyWh(priorPoints);
        const auto observed = summaryEnergy(todayProcessEnergySummaries_, app);
        // The same rules as every pace readout, with the app's stored energy as the observation.
        if (auto readout = readoutOf(ForecastEngine::paceProjection(
                dayPoints, period.start, period.end, prior, observed, now))) {
            readouts[app] = *readout;
        }
    }
    energyByAppForecastCache_ = std::move(readouts);
    energyByAppForecastToken_ = token;
    return energyByAppForecastCache_;
}

// Gives an empty forecast without a state, or in a phase that is neither a charge nor a discharge.
BatteryLevelForecast PowerViewModel::batteryLevelForecast() const {
    const auto state = currentState.get();
    if (!state) return {};
    bool charging = false;
    switch (state->phase) {
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
            charging = true;
            break;
        case PowerPhase::draining:
        // Supplementing counts as a discharge, like draining.
        case PowerPhase::supplementing:
            charging = false;
            break;
        default:
            return {};
    }
    std::vector<ForecastPoint> soc;
    const PowerHistoryCache cache = historicalCache.get();
    // Uses one scale and never mixes them: the ten-minute samples if cached, otherwise those of
    // the hour.
    for (const HistoryTimeScale scale : {HistoryTimeScale::tenMinutes, HistoryTimeScale::oneHour}) {
        const auto found = cache.find(scale);
        if (found == cache.end()) continue;
        for (const PowerSample& s : found->second) soc.push_back({s.timestamp, s.batteryPct});
        break;
    }
    std::optional<std::int64_t> pelmoxMinutes;
    // `charging` already carries the direction, so the sign is dropped: -95 minutes becomes 95.
    if (const auto minutes = state->calculatedTimeRemaining_min) {
        // The lowest value has no positive counterpart; it is no estimate anyway.
        if (*minutes != std::numeric_limits<std::int64_t>::min())
            pelmoxMinutes = std::abs(*minutes);
    }
    return ForecastEngine::batteryLevelDual(soc, charging, pelmoxMinutes, state->timeRemaining_min,
                                            clock_->now());
}

}  // namespace pelmox
