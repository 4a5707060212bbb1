#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "Models/History/PowerSample.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class PelmoxDatabase;

// Grams of CO2 caused by the Mac's electricity use since local midnight, for a grid region:
// today's stored power samples integrated into kWh, times the region's intensity. Keeps no
// history of its own; caches the day's kWh by (day start, sample count, last sample time), so
// a change of region alone never integrates again. Thread-safe: only the cache is shared, and
// its lock is never held during the read or the integration. Never call on the database queue.
class CarbonFootprintService {
public:
    explicit CarbonFootprintService(std::shared_ptr<PelmoxDatabase> database);

    // Today's emissions in grams; 0 when nothing can be integrated.
    double todayCO2Grams(CarbonRegion region, WallTime now);

    // Whole-system consumption of one sample in W: input minus what goes into the battery
    // (never below 0) when the input is known; none on external power without a known input;
    // the discharge power on battery.
    static std::optional<double> consumptionWatts(const PowerSample& sample);
    // kWh of the samples by the history's gap-aware trapezoid rule (intervals over 300 s and
    // intervals touching a sample without a consumption add nothing).
    static double integratedKWh(std::span<const PowerSample> samples);

private:
    struct Signature {
        WallTime startOfDay;
        std::int64_t count = 0;
        std::optional<WallTime> lastTimestamp;

        bool operator==(const Signature&) const = default;
    };

    std::shared_ptr<PelmoxDatabase> database_;
    std::mutex cacheLock_;
    std::optional<Signature> cachedSignature_;
    double cachedKWh_ = 0;
};

}  // namespace pelmox
