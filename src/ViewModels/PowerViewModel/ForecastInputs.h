#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Models/History/CapacityLogEntry.h"
#include "Models/History/ForecastSeries.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/History/PowerSample.h"
#include "Platform/Concurrency/Clock.h"
#include "Services/History/EnergyHistorySnapshot.h"
#include "ViewModels/PowerViewModel/PowerHistoryCache.h"

namespace pelmox {

// A cheap fingerprint of a series: its length and its last instant. Equal fingerprints stand for
// unchanged input, so a memoised forecast is returned without recomputing.
struct SeriesSignature {
    std::size_t count = 0;
    std::optional<WallTime> lastTimestamp;

    bool operator==(const SeriesSignature&) const = default;
};

// The current local calendar day (23 or 25 hours long across a clock change) and the start of
// the day before it.
struct DayPeriod {
    WallTime start;
    WallTime end;
    WallTime priorStart;
};

// The pure steps that gather the inputs of the view model's forecasts. Safe from any thread
// (the calendar reads the process's time zone).
namespace ForecastInputs {

SeriesSignature seriesSignature(const PowerSampleList& samples);
SeriesSignature capacitySignature(std::span<const CapacityLogEntry> entries);
// Points over all identifiers and the latest last point.
SeriesSignature processCacheSignature(const EnergySeries& series);

// The local day of `now`: from its start to the start of the next day (or to `now` when the
// calendar cannot form it), with the previous day's start (or the day's own start).
DayPeriod calendarDayPeriod(WallTime now);

// The raw samples of the last load when there are any; else the cached list of the first of
// today, seven days, twelve hours, one hour and ten minutes that is present (even when empty).
PowerSampleList scaleSamples(const PowerSampleList& raw, const PowerHistoryCache& cache);

using SampleValue = std::function<std::optional<double>(const PowerSample&)>;

// The samples at or after the day's start that have a value, as points in list order.
std::vector<ForecastPoint> daySamples(const PowerSampleList& samples, const DayPeriod& period,
                                      const SampleValue& value);
// Wh of the previous day's points; absent with fewer than 2.
std::optional<double> priorDayTotal(const PowerSampleList& samples, const DayPeriod& period,
                                    const SampleValue& value);

}  // namespace ForecastInputs
}  // namespace pelmox
