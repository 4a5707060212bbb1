#pragma once

#include <nlohmann/json.hpp>

#include "Models/Devices/DeviceTopology.h"
#include "Models/Power/BatteryDiagnostics.h"
#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerPhase.h"
#include "Models/Power/PowerSnapshot.h"

namespace pelmox::probe {

// JSON views of the power records for developers: every field under its own name, in the
// record's order, absent values as null, instants as ISO-8601 UTC text.
nlohmann::ordered_json toJson(const PowerSnapshot& snapshot);
nlohmann::ordered_json toJson(const BatteryDiagnostics& diagnostics);
nlohmann::ordered_json toJson(const ComponentPower& power);
nlohmann::ordered_json toJson(const SystemPowerRails& rails);
nlohmann::ordered_json phaseJson(PowerPhase phase);
std::string isoTime(WallTime time);
nlohmann::ordered_json toJson(const DeviceTopology& topology);
nlohmann::ordered_json macModelJson(MacModel model, const std::string& chipName, bool hasBattery);

}  // namespace pelmox::probe
