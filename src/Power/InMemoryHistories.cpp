/*
 * Keeps the chart series as separate rings that are filled together but may differ in length.
 * append() adds live readings at the pace set by the cadence, seed() adds stored samples without
 * consulting it, and snapshot() copies everything out for the owner. A missing measurement adds no
 * point, which is why every series carries its own timestamps.
 */
#include "Power/InMemoryHistories.h"

#include "Models/History/PowerSample.h"
#include "Services/History/PelmoxDatabase.h"
#include "Services/History/SampleStore.h"

namespace pelmox {
namespace {

// An absent value leaves a gap instead of a zero, which a chart would show as a real reading.
void appendIfPresent(PowerHistory& ring, const std::optional<double>& value, WallTime at) {
    if (value) ring.append(*value, at);
}

}  // namespace

const InMemoryHistories::Snapshot InMemoryHistories::Snapshot::empty{};

void InMemoryHistories::append(WallTime now, double pollingInterval, double smoothed,
                               const PowerSnapshot& snapshot, const ComponentReading& reading) {
    // One gate serves all rings, so the points added by one tick share the same time.
    if (!historyCadence_.pass(now, pollingInterval)) return;
    history_.append(smoothed, now);
    if (auto powerIn = snapshot.systemPowerIn_W()) systemPowerInHistory_.append(*powerIn, now);
    if (auto load = snapshot.systemLoad_W()) systemLoadHistory_.append(*load, now);
    const auto& component = reading.validation.value;
    // A stale component reading is not appended again, since that would draw an old measurement as
    // a new one. The battery and system rings have already taken their points by then.
    if (!component || !reading.fresh) return;
    if (auto watts = component->measuredECPUWatts()) ecpuHistory_.append(*watts, now);
    if (auto watts = component->measuredPCPUWatts()) pcpuHistory_.append(*watts, now);
    gpuHistory_.append(component->gpuWatts, now);
    aneHistory_.append(component->aneWatts, now);
    if (auto watts = component->measuredDRAMWatts()) dramHistory_.append(*watts, now);
}

void InMemoryHistories::seed(PelmoxDatabase& database, WallTime now) {
    // The window is a floating-point number of seconds, so it is cast to the clock's own duration
    // before subtraction.
    const WallTime from = now - std::chrono::duration_cast<WallTime::duration>(
                                    std::chrono::duration<double>(seedWindow));
    const auto samples = database.samples().queryPowerSamples(from, now, seedMaxPoints);
    for (const PowerSample& sample : samples) {
        history_.append(sample.wattage, sample.timestamp);
        appendIfPresent(systemPowerInHistory_, sample.powerInW, sample.timestamp);
        appendIfPresent(systemLoadHistory_, sample.systemLoadW, sample.timestamp);
        appendIfPresent(ecpuHistory_, sample.ecpuW, sample.timestamp);
        appendIfPresent(pcpuHistory_, sample.pcpuW, sample.timestamp);
        appendIfPresent(gpuHistory_, sample.gpuW, sample.timestamp);
        appendIfPresent(aneHistory_, sample.aneW, sample.timestamp);
        appendIfPresent(dramHistory_, sample.dramW, sample.timestamp);
    }
}

void InMemoryHistories::clear() {
    // Each ring is replaced by a new one of the same capacity. A ring added to the class must be
    // listed here too, or its old points would survive a clear.
    for (PowerHistory* ring :
         {&history_, &systemPowerInHistory_, &systemLoadHistory_, &ecpuHistory_, &pcpuHistory_,
          &gpuHistory_, &aneHistory_, &dramHistory_}) {
        *ring = PowerHistory(historyCapacity);
    }
    historyCadence_.reset();
}

InMemoryHistories::Snapshot InMemoryHistories::snapshot() const {
    Snapshot snapshot;
    history_.fillSamples(snapshot.wattageValues, snapshot.wattageTimestamps);
    systemPowerInHistory_.fillSamples(snapshot.systemPowerInValues,
                                      snapshot.systemPowerInTimestamps);
    systemLoadHistory_.fillSamples(snapshot.systemLoadValues, snapshot.systemLoadTimestamps);

    const std::pair<const char*, const PowerHistory*> components[] = {
        {"ECPU", &ecpuHistory_}, {"PCPU", &pcpuHistory_}, {"GPU", &gpuHistory_},
        {"ANE", &aneHistory_},   {"DRAM", &dramHistory_},
    };
    std::vector<double> values;
    std::vector<WallTime> timestamps;
    for (const auto& [key, ring] : components) {
        // fillSamples() empties both vectors first, so they can be reused from ring to ring; the
        // maps receive copies.
        ring->fillSamples(values, timestamps);
        if (values.empty()) continue;
        snapshot.componentData.emplace(key, values);
        snapshot.componentTimestamps.emplace(key, timestamps);
    }
    return snapshot;
}

}  // namespace pelmox
