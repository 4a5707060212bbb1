/*
 * Supplies the shared energy tracking with per-agent readings: each read takes the current agent
 * usage, turns it into samples keyed by agent id, and sets their summed watts against the measured
 * package power. Finished records go to the history's agent energy store.
 */
#include "Services/Attribution/AIAgentEnergyTracker.h"

#include <utility>

#include "Services/Attribution/TopProcessesService.h"
#include "Services/History/EnergyStore.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

AIAgentEnergyTracker::AIAgentEnergyTracker(Environment environment,
                                           std::shared_ptr<TopProcessesService> sampler,
                                           UsageProvider usageProvider)
    : EnergyTracker(std::move(environment), std::nullopt, "AIAgentEnergyTracker"),
      sampler_(std::move(sampler)),
      usageProvider_(std::move(usageProvider)) {
    if (!usageProvider_) {
        // The lambda holds its own share of the sampler instead of the tracker's this pointer, so
        // it does not depend on the tracker's address or lifetime.
        usageProvider_ = [sampler = sampler_] { return sampler->fetchAIAgentUsage(); };
    }
}

EnergyTracker::Reading AIAgentEnergyTracker::read() {
    Reading reading;
    double attributed = 0;
    for (const auto& usage : usageProvider_()) {
        // An agent without a wattage estimate gets no sample and adds nothing to the attributed
        // sum, rather than being recorded as 0 W.
        if (!usage.estimatedWatts) continue;
        reading.batch[usage.agentId] = EnergySampleValue{*usage.estimatedWatts, usage.cpuPercent,
                                                         std::string(kAgentEnergySource)};
        attributed += *usage.estimatedWatts;
    }
    reading.coverage = coverage(attributed, sampler_->measuredCPUPackageWatts());
    return reading;
}

void AIAgentEnergyTracker::store(PelmoxDatabase& database, std::vector<TrackedEnergyRecord> records) {
    database.energy().insertAIAgentEnergy(std::move(records));
}

}  // namespace pelmox
