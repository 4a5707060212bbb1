/*
 * Keeps each time scale's sample list current from two sources. liveSample turns a reading into
 * one sample, and appendLive offers it to every scale, thinning by the scale's spacing and
 * trimming its window; mergeFetched joins a load's result to what was appended meanwhile. No state
 * is held here: the cache and the set of pending gaps belong to the caller, and appendLive changes
 * both.
 */
#include "ViewModels/PowerViewModel/PowerHistoryCache.h"

#include <algorithm>
#include <utility>

#include "Models/RawValueEnum.h"

namespace pelmox::PowerHistoryCaches {
namespace {

bool measuredCPU(const std::optional<ComponentPower>& power) {
    return power && power->cpuAndMemoryAvailable;
}

}  // namespace

std::int64_t pointBudget(HistoryTimeScale scale) {
    switch (scale) {
        case HistoryTimeScale::tenMinutes:
            return 120;
        case HistoryTimeScale::oneHour:
            return 180;
        case HistoryTimeScale::twelveHours:
        case HistoryTimeScale::today:
        case HistoryTimeScale::sevenDays:
        case HistoryTimeScale::thirtyDays:
            return 240;
    }
    return 240;
}

// appendLive compares with `<`, so a spacing of 0 s still rejects an older reading but accepts one
// with the same timestamp.
std::chrono::seconds liveSpacing(HistoryTimeScale scale) {
    switch (scale) {
        case HistoryTimeScale::tenMinutes:
            return std::chrono::seconds(0);
        case HistoryTimeScale::oneHour:
            return std::chrono::seconds(5);
        case HistoryTimeScale::twelveHours:
            return std::chrono::seconds(30);
        case HistoryTimeScale::today:
            return std::chrono::seconds(60);
        case HistoryTimeScale::sevenDays:
            return std::chrono::seconds(600);
        case HistoryTimeScale::thirtyDays:
            return std::chrono::seconds(1800);
    }
    return std::chrono::seconds(0);
}

PowerSample liveSample(const PowerState& state,
                       const std::optional<ComponentPower>& componentPower) {
    // Without this flag the ecpu, pcpu and dram watts are absent rather than zero, while gpu and
    // ane are kept whenever there is component power at all.
    const bool cpu = measuredCPU(componentPower);
    const auto cpuWatts = [&](double ComponentPower::*field) -> std::optional<double> {
        if (!cpu) return std::nullopt;
        return (*componentPower).*field;
    };
    const auto anyWatts = [&](double ComponentPower::*field) -> std::optional<double> {
        if (!componentPower) return std::nullopt;
        return (*componentPower).*field;
    };
    const bool charging =
        state.phase == PowerPhase::charging || state.phase == PowerPhase::trickleCharge;
    // Zero or below counts as no reading, so the sample stores no temperature.
    const std::optional<double> temperature =
        state.temperature_C > 0 ? std::optional<double>(state.temperature_C) : std::nullopt;
    return PowerSample(state.timestamp, state.smoothedWattage, state.batteryPercentage,
                       cpuWatts(&ComponentPower::ecpuWatts), cpuWatts(&ComponentPower::pcpuWatts),
                       anyWatts(&ComponentPower::gpuWatts), anyWatts(&ComponentPower::aneWatts),
                       cpuWatts(&ComponentPower::dramWatts), state.systemLoad_W,
                       state.systemPowerIn_W, state.wallPowerEstimate_W, 0, charging,
                       state.externalConnected, temperature);
}

bool appendLive(PowerHistoryCache& cache, const PowerSample& sample,
                std::set<HistoryTimeScale>& gapPending) {
    bool received = false;
    for (const HistoryTimeScale scale : allCases<HistoryTimeScale>()) {
        // Creates the entry when the scale has none; an empty list takes the sample whatever the
        // spacing.
        PowerSampleList& list = cache[scale];
        // Also skips a reading older than the scale's last sample: the list stays in order.
        if (!list.empty() && sample.timestamp - list.back().timestamp < liveSpacing(scale)) {
            continue;
        }
        PowerSample stamped = sample;
        // Erased only after the spacing check has passed, so a sparse scale keeps its mark until
        // its next sample: after a 400 s gap the ten-minute scale is marked at once, while the
        // thirty-day one waits until 1800 s have passed since its last sample.
        stamped.precededByGap = gapPending.erase(scale) > 0;
        list = list.appending(stamped, sample.timestamp - window(scale));
        received = true;
    }
    return received;
}

PowerSampleList mergeFetched(const PowerSampleList& cached, std::vector<PowerSample> fetched) {
    if (fetched.empty()) return cached;
    // Read before the loop, because push_back moves the end of `fetched`. The strict comparison
    // keeps a shared sample from being doubled: fetched up to 100 s, with 95, 100 and 105 s
    // cached, gains only 105.
    const WallTime lastFetched = fetched.back().timestamp;
    for (const PowerSample& sample : cached) {
        if (sample.timestamp > lastFetched) fetched.push_back(sample);
    }
    return PowerSampleList(fetched);
}

}  // namespace pelmox::PowerHistoryCaches
