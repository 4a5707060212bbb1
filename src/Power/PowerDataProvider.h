#pragma once

#include <optional>

#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerSnapshot.h"
#include "Platform/Hardware/ThermalState.h"

namespace pelmox {

// A source of raw battery readings. The power monitor asks its current provider once per tick
// on its poll queue. A provider that measures real hardware implements fetchSnapshot() only;
// simulated providers also answer the four simulated-data requests.
class PowerDataProvider {
public:
    virtual ~PowerDataProvider() = default;

    // One complete reading, or no value when the source cannot give one. Synchronous, on the
    // caller's thread.
    virtual std::optional<PowerSnapshot> fetchSnapshot() = 0;

    virtual bool isSimulated() const { return false; }
    virtual std::optional<ComponentPower> simulatedComponentPower() { return std::nullopt; }
    virtual std::optional<ThermalState> simulatedThermalState() { return std::nullopt; }
    virtual std::optional<SystemPowerRails> simulatedSystemPowerRails() { return std::nullopt; }
};

}  // namespace pelmox
