#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Services/Attribution/EnergyTracker.h"
#include "Services/Attribution/TopProcess.h"

namespace pelmox {

class TopProcessesService;

// Energy of the AI agents and local model runtimes of the registry, by agent id; rows go to the
// history's agent table. The coverage of the package power counts for every agent; there is no
// "Other" row.
class AIAgentEnergyTracker final : public EnergyTracker {
  public:
    using UsageProvider = std::function<std::vector<AIAgentUsage>()>;

    // `usageProvider` defaults to the sampler's agent usage.
    AIAgentEnergyTracker(Environment environment, std::shared_ptr<TopProcessesService> sampler,
                         UsageProvider usageProvider = {});

  protected:
    Reading read() override;
    void store(PelmoxDatabase& database, std::vector<TrackedEnergyRecord> records) override;

  private:
    std::shared_ptr<TopProcessesService> sampler_;
    UsageProvider usageProvider_;
};

}  // namespace pelmox
