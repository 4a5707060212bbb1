#pragma once

#include <memory>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Power/IOKitPowerProvider.h"
#include "Power/IOPSFallbackProvider.h"
#include "Power/PowerMonitor.h"
#include "Services/Readers/ConnectionTypeService.h"

namespace pelmox {

// The readers the program puts on a simulated Mac: the registry provider with its fallback, and
// what the power monitor reads besides (power-source changes, energy counters, the SMC rails,
// the thermal state, the device registry). Built in one place so that the benchmark of a tick
// measures the tick the program runs.
struct SimulatedMacReaders {
    std::shared_ptr<SimulatedRegistry> registry;
    std::shared_ptr<SimulatedPowerSources> powerSources;
    std::shared_ptr<ConnectionTypeService> connectionTypes;
    std::shared_ptr<IOKitPowerProvider> provider;
    std::shared_ptr<IOPSFallbackProvider> fallback;
    std::shared_ptr<SimulatedSystemInfo> systemInfo;
    // Everything but the main queue and the defaults, which are the caller's.
    PowerMonitor::Environment environment;

    static SimulatedMacReaders open(const std::shared_ptr<SimulatedMac>& mac,
                                    const std::shared_ptr<Clock>& clock);
};

}  // namespace pelmox
