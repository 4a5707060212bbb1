/*
 * Reduces sample lists, energy series and the current time to the small inputs a forecast needs.
 * The signatures stand in for whole series when a memo is checked. A day period is built first and
 * handed to the two filters, which split a sample list at the day's start: later samples become
 * points, those of the day before become one energy figure.
 */
#include "ViewModels/PowerViewModel/ForecastInputs.h"

#include <algorithm>

#include "Models/LocalCalendar.h"
#include "Models/LocalCalendarDays.h"
#include "Services/Insights/ForecastEngine.h"

namespace pelmox::ForecastInputs {

SeriesSignature seriesSignature(const PowerSampleList& samples) {
    if (samples.empty()) return {};
    return {samples.size(), samples.back().timestamp};
}

SeriesSignature capacitySignature(std::span<const CapacityLogEntry> entries) {
    if (entries.empty()) return {};
    return {entries.size(), entries.back().timestamp};
}

SeriesSignature processCacheSignature(const EnergySeries& series) {
    SeriesSignature signature;
    for (const auto& [identifier, points] : series) {
        signature.count += points.size();
        if (points.empty()) continue;
        // The first non-empty series sets the instant and later ones can only raise it: last
        // points at 10:00, 10:05 and 10:02 give 10:05.
        if (!signature.lastTimestamp || points.back().first > *signature.lastTimestamp) {
            signature.lastTimestamp = points.back().first;
        }
    }
    return signature;
}

DayPeriod calendarDayPeriod(WallTime now) {
    const WallTime start = LocalCalendar::startOfDay(now);
    // When the previous day falls back to the day's own start, its range is empty, so
    // priorDayTotal finds no points and returns nothing.
    return {
        .start = start,
        .end = LocalCalendar::addingDays(start, 1).value_or(now),
        .priorStart = LocalCalendar::addingDays(start, -1).value_or(start),
    };
}

PowerSampleList scaleSamples(const PowerSampleList& raw, const PowerHistoryCache& cache) {
    if (!raw.empty()) return raw;
    for (const HistoryTimeScale scale :
         {HistoryTimeScale::today, HistoryTimeScale::sevenDays, HistoryTimeScale::twelveHours,
          HistoryTimeScale::oneHour, HistoryTimeScale::tenMinutes}) {
        const auto found = cache.find(scale);
        if (found != cache.end()) return found->second;
    }
    return {};
}

std::vector<ForecastPoint> daySamples(const PowerSampleList& samples, const DayPeriod& period,
                                      const SampleValue& value) {
    std::vector<ForecastPoint> points;
    for (const PowerSample& sample : samples) {
        if (sample.timestamp < period.start) continue;
        if (auto v = value(sample)) points.push_back({sample.timestamp, *v});
    }
    return points;
}

std::optional<double> priorDayTotal(const PowerSampleList& samples, const DayPeriod& period,
                                    const SampleValue& value) {
    std::vector<ForecastPoint> points;
    for (const PowerSample& sample : samples) {
        // Half-open, so a sample exactly at the day's start counts in daySamples and not here as
        // well.
        if (sample.timestamp < period.priorStart || sample.timestamp >= period.start) continue;
        if (auto v = value(sample)) points.push_back({sample.timestamp, *v});
    }
    // Counts points, not samples: three samples of which two have no value give no total.
    if (points.size() < 2) return std::nullopt;
    return ForecastEngine::energyWh(points);
}

}  // namespace pelmox::ForecastInputs
