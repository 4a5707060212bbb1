/*
 * Books the time between two consecutive samples as energy, CPU and coverage totals for each name,
 * or as missing time when the gap is too long. add() drives it: it walks the new and the previous
 * sample together, adds a point to each name's series, passes the pair to integrate(), then keeps
 * the new sample as the previous one and prunes old points. Totals pile up until
 * takeAccumulators() hands them out, and records() turns such a set into averages without touching
 * the integrator.
 */
#include "Services/Attribution/EnergyIntegrator.h"

#include <algorithm>
#include <utility>

namespace pelmox {
namespace {

double seconds(WallTime::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

EnergyIntegrator::EnergyIntegrator(std::optional<std::string> fullCoverageName)
    : fullCoverageName_(std::move(fullCoverageName)) {}

void EnergyIntegrator::add(EnergyBatch batch, double coverage, WallTime now) {
    const double dt = previousTime_ ? seconds(now - *previousTime_) : 0;
    // Both batches are sorted by name: one walk over the two visits every name of either once,
    // in order, without gathering them first (this runs for every sample).
    auto current = batch.begin();
    auto previous = previousBatch_.begin();
    while (current != batch.end() || previous != previousBatch_.end()) {
        // Equal names set both flags, so that name is handled once with both values. With current
        // {a, c} and previous {b, c}, the walk sees a as new, b as gone and c in both.
        const bool takeCurrent =
            current != batch.end() && (previous == previousBatch_.end() || current->first <= previous->first);
        const bool takePrevious =
            previous != previousBatch_.end() && (current == batch.end() || previous->first <= current->first);
        const std::string& name = takeCurrent ? current->first : previous->first;
        const EnergySampleValue* cur = takeCurrent ? &current->second : nullptr;
        const EnergySampleValue* prev = takePrevious ? &previous->second : nullptr;
        // A name that has just disappeared gets one 0 W point.
        series_[name].emplace_back(now, cur ? cur->watts : 0.0);
        // The first sample has no interval before it, so it only starts the series and the totals
        // stay untouched.
        if (previousTime_) integrate(name, cur, prev, dt, coverage);
        if (takeCurrent) ++current;
        if (takePrevious) ++previous;
    }
    // This must follow the walk: the name and value pointers used above refer into both maps.
    previousBatch_ = std::move(batch);
    previousTime_ = now;
    pruneIfDue(now);
}

void EnergyIntegrator::integrate(const std::string& name, const EnergySampleValue* current,
                                 const EnergySampleValue* previous, double dt, double coverage) {
    // The entry may be new although the name has just vanished: after a flush, the ramp down to 0
    // W still has to be booked. Such an entry keeps a count of 0 and takes the previous sample's
    // source.
    auto [entry, created] = accumulators_.try_emplace(name);
    EnergyAccumulator& total = entry->second;
    if (created) total.source = std::string(kProcessEnergySource);
    if (current) {
        total.count += 1;
        total.source = current->source;
    } else if (previous) {
        total.source = previous->source;
    }
    const double curW = current ? current->watts : 0;
    const double curCpu = current ? current->cpu : 0;
    const double prevW = previous ? previous->watts : 0;
    const double prevCpu = previous ? previous->cpu : 0;
    // Exactly 300 s is still integrated. A zero or negative step, as after the clock is set back,
    // adds neither observed nor missing time.
    if (dt > 0 && dt <= seconds(kMaxIntegratedInterval)) {
        total.energyWh += dt * (curW + prevW) / 2 / 3600;
        total.weightedCpuSeconds += dt * (prevCpu + curCpu) / 2;
        total.observedSeconds += dt;
        total.weightedCoverageSeconds += dt * (name == fullCoverageName_ ? 1.0 : coverage);
        total.peakWatts = std::max({total.peakWatts, curW, prevW});
    } else if (dt > seconds(kMaxIntegratedInterval)) {
        total.missingSeconds += dt;
    }
}

void EnergyIntegrator::pruneIfDue(WallTime now) {
    if (lastPrune_ && now - *lastPrune_ < kPruneInterval) return;
    const WallTime cutoff = now - kMaxSeriesAge;
    for (auto entry = series_.begin(); entry != series_.end();) {
        auto& points = entry->second;
        std::erase_if(points, [cutoff](const EnergySeriesPoint& point) { return point.first < cutoff; });
        // Dropping names without points keeps the map from growing with every process ever seen.
        entry = points.empty() ? series_.erase(entry) : std::next(entry);
    }
    lastPrune_ = now;
}

EnergyAccumulators EnergyIntegrator::takeAccumulators() { return std::exchange(accumulators_, {}); }

std::vector<TrackedEnergyRecord> EnergyIntegrator::records(const EnergyAccumulators& totals,
                                                           WallTime timestamp) {
    std::vector<TrackedEnergyRecord> records;
    for (const auto& [name, total] : totals) {
        // A name without integrated time gets no record, which also keeps the divisions below from
        // dividing by zero.
        if (total.observedSeconds <= 0) continue;
        TrackedEnergyRecord record;
        record.timestamp = timestamp;
        record.identifier = name;
        record.averageCPU = total.weightedCpuSeconds / total.observedSeconds;
        // Turns Wh back into mean watts: 0.00833 Wh over 10 s is 0.00833 × 3600 / 10, about 3 W.
        record.averageWatts = total.energyWh * 3600 / total.observedSeconds;
        record.peakWatts = total.peakWatts;
        record.sampleCount = total.count;
        record.observedDuration = total.observedSeconds;
        record.missingDuration = total.missingSeconds;
        record.energyWh = total.energyWh;
        record.coverageRatio = total.weightedCoverageSeconds / total.observedSeconds;
        record.quality = HistoricalValueQuality::estimated;
        record.source = total.source;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace pelmox
