#pragma once

#include <optional>

#include "Models/Devices/MacModel.h"
#include "Models/History/HistoryTimeScale.h"
#include "Models/Settings/SandboxConfig.h"

namespace pelmox {

struct PelmoxSettings;
struct PowerState;

// Values two dashboard card bodies derive afresh on every evaluation; none is stored. No Qt.

namespace SystemPowerCardValues {

// Below this many watts either way the battery counts as idle.
inline constexpr double chargeDirectionThreshold_W = 0.5;

// The window the card picks its series for: the settings' history time scale.
HistoryTimeScale scale(const PelmoxSettings& settings);

// Which way power flows through the battery: true into it, false out of it, none without a
// reading or while |smoothedWattage| < 0.5 W.
std::optional<bool> batteryChargeDirection(const std::optional<PowerState>& current);

}  // namespace SystemPowerCardValues

namespace HistoricalChartCardValues {

// The simulated Mac while the sandbox runs, else the detected one; read at each evaluation, so
// switching the sandbox takes effect at once.
MacModel activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected);

}  // namespace HistoricalChartCardValues
}  // namespace pelmox
