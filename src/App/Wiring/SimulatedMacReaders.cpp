/*
 * Builds the readers in order of dependence and then fills the power monitor's environment with
 * the same objects. The provider, the fallback and the monitor thereby share one registry, one set
 * of power sources and one connection-type service instead of each having its own. The caller's
 * clock goes to the services that take one and to the environment.
 */
#include "App/Wiring/SimulatedMacReaders.h"

#include "Platform/Simulated/SimulatedEnergyCounters.h"
#include "Platform/Simulated/SimulatedMoment.h"
#include "Platform/Simulated/SimulatedPowerRails.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Simulated/SimulatedThermalSource.h"

namespace pelmox {

SimulatedMacReaders SimulatedMacReaders::open(const std::shared_ptr<SimulatedMac>& mac,
                                              const std::shared_ptr<Clock>& clock) {
    SimulatedMacReaders readers;
    readers.registry = std::make_shared<SimulatedRegistry>(mac);
    readers.powerSources = std::make_shared<SimulatedPowerSources>(mac);
    // Needs the registry and is itself needed by the provider, so it is made between the two.
    readers.connectionTypes = std::make_shared<ConnectionTypeService>(readers.registry, clock);
    readers.provider = std::make_shared<IOKitPowerProvider>(readers.registry, readers.powerSources,
                                                            readers.connectionTypes, clock);
    readers.fallback = std::make_shared<IOPSFallbackProvider>(readers.powerSources, clock);
    readers.systemInfo = std::make_shared<SimulatedSystemInfo>(mac);

    auto& environment = readers.environment;
    environment.clock = clock;
    environment.powerSources = readers.powerSources;
    environment.connectionTypes = readers.connectionTypes;
    environment.energyCounters = SimulatedEnergyCounters::loader(mac);
    environment.osMajorVersion = readers.systemInfo->operatingSystemVersion().major;
    // The connection is on the controller directory, but its key set is chosen by the Mac's main
    // directory. The rails are attached while `smc` still owns the connection; after the move
    // below it is null.
    auto smc = std::make_shared<SimulatedSmcConnection>(mac->controllerDirectory(),
                                                        SimulatedSmcStore::keySetForDirectory(mac->directory()));
    SimulatedPowerRails::attach(*smc, mac);
    environment.smc = std::move(smc);
    environment.thermalSource = SimulatedThermalSource::create(mac);
    environment.registry = readers.registry;
    // Takes a new hold at each call, not one for the life of the readers.
    environment.holdReading = [] { return SimulatedMoment::hold(); };
    return readers;
}

}  // namespace pelmox
