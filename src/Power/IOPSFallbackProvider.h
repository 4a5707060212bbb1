#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/PowerSources.h"
#include "Power/PowerDataProvider.h"

namespace pelmox {

// The second source of readings: builds a snapshot from the internal battery's power-source
// description. It knows only the flags, the percentage (in `iopsPercent`) and the two time
// estimates; every electrical, capacity, adapter, cell and lifetime field stays 0 or absent.
// Stateless; logs nothing.
class IOPSFallbackProvider final : public PowerDataProvider {
public:
    IOPSFallbackProvider(std::shared_ptr<const PowerSources> powerSources, std::shared_ptr<Clock> clock);

    // No value when the source list cannot be had or holds no "InternalBattery" description;
    // only the first such description is read.
    std::optional<PowerSnapshot> fetchSnapshot() override;

private:
    std::shared_ptr<const PowerSources> powerSources_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace pelmox
