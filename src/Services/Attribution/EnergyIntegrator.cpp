#include "Services/Attribution/EnergyIntegrator.h"

#include <algorithm>
#include <set>
#include <utility>

namespace pelmox {
namespace {

double seconds(WallTime::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

EnergyIntegrator::EnergyIntegrator(std::optional<std::string> fullCoverageName)
    : fullCoverageName_(std::move(fullCoverageName)) {}

void EnergyIntegrator::add(const EnergyBatch& batch, double coverage, WallTime now) {
    std::set<std::string> names;
    for (const auto& [name, value] : previousBatch_) names.insert(name);
    for (const auto& [name, value] : batch) names.insert(name);
    const double dt = previousTime_ ? seconds(now - *previousTime_) : 0;
    for (const auto& name : names) {
        const auto current = batch.find(name);
        const auto previous = previousBatch_.find(name);
        const EnergySampleValue* cur = current == batch.end() ? nullptr : &current->second;
        const EnergySampleValue* prev = previous == previousBatch_.end() ? nullptr : &previous->second;
        // A name that has just disappeared gets one 0 W point.
        series_[name].emplace_back(now, cur ? cur->watts : 0.0);
        if (previousTime_) integrate(name, cur, prev, dt, coverage);
    }
    previousBatch_ = batch;
    previousTime_ = now;
    pruneIfDue(now);
}

void EnergyIntegrator::integrate(const std::string& name, const EnergySampleValue* current,
                                 const EnergySampleValue* previous, double dt, double coverage) {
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
        entry = points.empty() ? series_.erase(entry) : std::next(entry);
    }
    lastPrune_ = now;
}

EnergyAccumulators EnergyIntegrator::takeAccumulators() { return std::exchange(accumulators_, {}); }

std::vector<TrackedEnergyRecord> EnergyIntegrator::records(const EnergyAccumulators& totals,
                                                           WallTime timestamp) {
    std::vector<TrackedEnergyRecord> records;
    for (const auto& [name, total] : totals) {
        if (total.observedSeconds <= 0) continue;
        TrackedEnergyRecord record;
        record.timestamp = timestamp;
        record.identifier = name;
        record.averageCPU = total.weightedCpuSeconds / total.observedSeconds;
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
