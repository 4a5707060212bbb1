/*
 * Turns the day's stored power samples into grams of CO2. Each sample becomes a consumption in
 * watts, the watts are integrated over time into kWh, and the kWh are multiplied by the region's
 * intensity. The samples are read on every call, since they supply the cache key; a hit saves the
 * integration.
 */
#include "Services/Insights/CarbonFootprintService.h"

#include <limits>
#include <utility>
#include <vector>

#include "Models/LocalCalendar.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"
#include "Services/HistoryMath/HistoricalEnergyMath.h"

namespace pelmox {

CarbonFootprintService::CarbonFootprintService(std::shared_ptr<PelmoxDatabase> database)
    : database_(std::move(database)) {}

double CarbonFootprintService::todayCO2Grams(CarbonRegion region, WallTime now) {
    const WallTime start = LocalCalendar::startOfDay(now);
    // Every sample of the day: no point budget, so the integral sees each one.
    const std::vector<PowerSample> samples =
        database_ ? database_->samples().queryPowerSamples(start, now, std::numeric_limits<std::int64_t>::max())
                  : std::vector<PowerSample>{};
    Signature signature{start, static_cast<std::int64_t>(samples.size()), std::nullopt};
    if (!samples.empty()) signature.lastTimestamp = samples.back().timestamp;

    std::optional<double> cached;
    {
        std::lock_guard lock(cacheLock_);
        // An empty optional equals no signature, so the first call integrates.
        if (cachedSignature_ == signature) cached = cachedKWh_;
    }
    double kWh = 0;
    if (cached) {
        kWh = *cached;
    } else {
        kWh = integratedKWh(samples);
        // Signature and kWh change under one lock, so a reader never pairs one day's key with
        // another's energy.
        std::lock_guard lock(cacheLock_);
        cachedSignature_ = signature;
        cachedKWh_ = kWh;
    }
    return kWh * gCO2perKWh(region);
}

std::optional<double> CarbonFootprintService::consumptionWatts(const PowerSample& sample) {
    // Wattage is positive while charging: 60 W in with 20 W charging leaves 40 W, and with -10 W
    // (discharging) gives 70 W.
    if (sample.powerInW) return std::max(*sample.powerInW - sample.wattage, 0.0);
    if (sample.externalConnected) return std::nullopt;
    return sample.wattage <= 0 ? -sample.wattage : 0.0;
}

double CarbonFootprintService::integratedKWh(std::span<const PowerSample> samples) {
    std::vector<std::pair<WallTime, double>> points;
    points.reserve(samples.size());
    for (const auto& sample : samples) {
        // A negative power makes the integration reject every interval touching the point.
        points.emplace_back(sample.timestamp, consumptionWatts(sample).value_or(-1));
    }
    return HistoricalEnergyMath::integrate(points, kHistoryGapSeconds).wattHours / 1000;
}

}  // namespace pelmox
