#include "Services/Attribution/EnergyAttribution.h"

#include <utility>

namespace pelmox {

EnergyAttribution EnergyAttribution::create(std::shared_ptr<ProcessSource> processSource,
                                            std::shared_ptr<BundleInfo> bundles,
                                            std::shared_ptr<Clock> clock) {
    EnergyAttribution attribution;
    attribution.queue = std::make_shared<SerialQueue>("com.pelmox.energy", clock);
    attribution.sampler = std::make_shared<TopProcessesService>(processSource, clock);
    // The timers count on the energy queue itself: its worker waits for their deadlines, so
    // both trackers' ticks and their samples share one wake-up. A tick that comes due behind
    // a slow sample runs once after it, as the grid skips the missed ones.
    const EnergyTracker::Environment environment{attribution.queue, clock, attribution.queue};
    attribution.processes =
        std::make_shared<ProcessEnergyTracker>(environment, attribution.sampler);
    attribution.agents = std::make_shared<AIAgentEnergyTracker>(environment, attribution.sampler);
    attribution.metadata =
        std::make_shared<AppMetadataResolver>(std::move(processSource), std::move(bundles));
    return attribution;
}

void EnergyAttribution::start(double intervalSeconds,
                              const std::shared_ptr<PelmoxDatabase>& database) {
    processes->start(intervalSeconds, database);
    agents->start(intervalSeconds, database);
}

void EnergyAttribution::stopAndFlush() {
    processes->stop();
    agents->stop();
    queue->sync([] {});
    processes->flush();
    agents->flush();
}

}  // namespace pelmox
