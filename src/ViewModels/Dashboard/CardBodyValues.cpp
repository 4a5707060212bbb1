#include "ViewModels/Dashboard/CardBodyValues.h"

#include <cmath>

#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/Popover/AdapterSectionPresenter.h"

namespace pelmox {

HistoryTimeScale SystemPowerCardValues::scale(const PelmoxSettings& settings) { return settings.historyTimeScale; }

std::optional<bool> SystemPowerCardValues::batteryChargeDirection(const std::optional<PowerState>& current) {
    if (!current || !(std::fabs(current->smoothedWattage) >= chargeDirectionThreshold_W)) return std::nullopt;
    return current->smoothedWattage > 0;
}

MacModel HistoricalChartCardValues::activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected) {
    // The popover's history section makes the same choice.
    return pelmox::activeMacModel(sandbox, detected);
}

}  // namespace pelmox
