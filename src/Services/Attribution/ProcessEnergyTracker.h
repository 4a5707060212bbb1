#pragma once

#include <memory>
#include <string_view>

#include "Services/Attribution/EnergyTracker.h"

namespace pelmox {

class TopProcessesService;

// Label of the "Other" row: package power not apportioned to the listed processes.
inline constexpr std::string_view kUnattributedEnergySource = "cpu_package_unattributed";

// Energy of the eight busiest processes, by name (two processes of one name are summed), plus an
// "Other" row with the rest of the CPU package power; rows go to the history's process table.
class ProcessEnergyTracker final : public EnergyTracker {
  public:
    static constexpr int kProcessLimit = 8;
    static constexpr std::string_view kOtherRow = "Other";
    // Below this the package is taken as fully attributed.
    static constexpr double kOtherThresholdWatts = 0.0001;

    ProcessEnergyTracker(Environment environment, std::shared_ptr<TopProcessesService> sampler);

  protected:
    Reading read() override;
    void store(PelmoxDatabase& database, std::vector<TrackedEnergyRecord> records) override;

  private:
    std::shared_ptr<TopProcessesService> sampler_;
};

}  // namespace pelmox
