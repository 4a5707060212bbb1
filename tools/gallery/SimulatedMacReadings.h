#pragma once

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "Models/Devices/DeviceTopology.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerPhase.h"

namespace pelmox::gallery {

// One reading of a simulated Mac as the application takes it, through the real readers: the
// device tree, the component sample, the power rails and the battery's reading with its phase.
// The Mac lives in a private temporary folder on a virtual clock, so the same machine file
// always reads the same.
struct SimulatedMacReadings {
    DeviceTopology topology;
    std::optional<ComponentPower> components;
    std::optional<SystemPowerRails> rails;
    std::optional<double> systemPowerIn_W;
    std::optional<double> adapterRating_W;
    std::optional<double> systemLoad_W;
    double batteryWattage = 0;  // W, positive while charging
    PowerPhase phase = PowerPhase::draining;
};

// The built-in machine, or that machine after `edit` changed its file.
SimulatedMacReadings readSimulatedMac(const std::function<void(nlohmann::json&)>& edit = {});

// A machine-file edit: a chain of three named hubs (a dock, two hubs) with a keyboard, a drive and
// a device named "<b>x</b>" (shown as those characters) on port 4, beside the built-in dock on
// port 3.
void addHubChain(nlohmann::json& machine);

}  // namespace pelmox::gallery
