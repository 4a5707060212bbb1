#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Desktop/BundleInfo.h"
#include "Platform/System/ProcessSource.h"
#include "Services/Attribution/AIAgentEnergyTracker.h"
#include "Services/Attribution/AppMetadataResolver.h"
#include "Services/Attribution/ProcessEnergyTracker.h"
#include "Services/Attribution/TopProcessesService.h"

namespace pelmox {

class PelmoxDatabase;

// The process and AI-agent energy services the application owns for its whole run: the energy
// queue ("com.pelmox.energy", where every sample runs and both trackers' timers count), the one
// top-process sampler, both trackers over it and the application-metadata resolver for
// tooltips. Created idle.
struct EnergyAttribution {
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<TopProcessesService> sampler;
    std::shared_ptr<ProcessEnergyTracker> processes;
    std::shared_ptr<AIAgentEnergyTracker> agents;
    std::shared_ptr<AppMetadataResolver> metadata;

    static EnergyAttribution create(std::shared_ptr<ProcessSource> processSource,
                                    std::shared_ptr<BundleInfo> bundles,
                                    std::shared_ptr<Clock> clock = Clock::system());

    // Starts (or keeps) both trackers' timers at `intervalSeconds`, flushing into `database`.
    void start(double intervalSeconds, const std::shared_ptr<PelmoxDatabase>& database);
    // Stops both timers, waits for a sample under way and flushes what both gathered: before
    // quitting, with the store still open.
    void stopAndFlush();
};

}  // namespace pelmox
