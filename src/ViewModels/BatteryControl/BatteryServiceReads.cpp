/*
 * Connects the battery services to the charge-limit views through small free functions. Those that
 * add to a Sources struct leave it unchanged when the service is null, so its defaults stand for a
 * missing service; the others take a reference and read or follow one service directly.
 */
#include "ViewModels/BatteryControl/BatteryServiceReads.h"

#include "Services/ChargeLimit/ChargeLimitConflictDetector.h"
#include "Services/ChargeLimit/ChargeLimitInferrer.h"
#include "Services/Readers/MacOSBatteryHealthProvider.h"

namespace pelmox {

void addInferredLimit(ChargeLimitFeed::Sources& sources, const std::shared_ptr<ChargeLimitInferrer>& inferrer) {
    if (inferrer) sources.limit = inferrer->limitPublisher();
}

void addSystemHealth(ChargeLimitFeed::Sources& sources, const std::shared_ptr<MacOSBatteryHealthProvider>& health) {
    if (!health) return;
    // This raw pointer owns nothing. The shared_ptr captured by refreshSystemHealth below keeps
    // the provider alive, so the two must stay together in one Sources.
    sources.systemMaxCapacityPercent = &health->maxCapacityPercent;
    sources.refreshSystemHealth = [health] { health->refreshIfStale(); };
}

void addConflicts(ChargeLimitCardController::Sources& sources,
                  const std::shared_ptr<ChargeLimitConflictDetector>& detector) {
    if (detector) sources.conflicts = detector->reportPublisher();
}

std::optional<int> inferredLimitPercent(const ChargeLimitInferrer& inferrer) { return inferrer.limit().percent(); }

Subscription followInferredLimit(const ChargeLimitInferrer& inferrer, std::function<void()> changed) {
    return inferrer.limitPublisher().subscribe([changed = std::move(changed)](const InferredLimit&) { changed(); });
}

Published<std::optional<std::int64_t>>& systemHealthPercent(MacOSBatteryHealthProvider& health) {
    return health.maxCapacityPercent;
}

void refreshSystemHealth(MacOSBatteryHealthProvider& health) { health.refreshIfStale(); }

}  // namespace pelmox
