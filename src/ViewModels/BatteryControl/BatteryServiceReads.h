#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/ChargeLimitCardController.h"
#include "ViewModels/BatteryControl/ChargeLimitFeed.h"

namespace pelmox {

class ChargeLimitConflictDetector;
class ChargeLimitInferrer;
class MacOSBatteryHealthProvider;

// What the charge-limit views and the dashboard's cards read of the application's battery
// services, so that a view never reaches into a service itself. A null service gives nothing:
// no inferred limit, no conflicts, no health figure.

// The inferred limit, the system's health figure and the conflict report for a view's sources.
void addInferredLimit(ChargeLimitFeed::Sources& sources, const std::shared_ptr<ChargeLimitInferrer>& inferrer);
void addSystemHealth(ChargeLimitFeed::Sources& sources, const std::shared_ptr<MacOSBatteryHealthProvider>& health);
void addConflicts(ChargeLimitCardController::Sources& sources,
                  const std::shared_ptr<ChargeLimitConflictDetector>& detector);

// The limit the system is seen to hold; none while unknown.
std::optional<int> inferredLimitPercent(const ChargeLimitInferrer& inferrer);
// Calls `changed` with each new inference, the current one included.
[[nodiscard]] Subscription followInferredLimit(const ChargeLimitInferrer& inferrer, std::function<void()> changed);

// The health figure of the system's battery settings, in percent; none until read.
Published<std::optional<std::int64_t>>& systemHealthPercent(MacOSBatteryHealthProvider& health);
// Reads the figure again when the last reading is old.
void refreshSystemHealth(MacOSBatteryHealthProvider& health);

}  // namespace pelmox
