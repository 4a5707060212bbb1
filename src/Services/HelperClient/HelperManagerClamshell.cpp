// Clamshell keep-awake: once no external display has been connected for a debounce period,
// the helper is told to disarm the keep-awake that lets a forced discharge run with the lid
// closed.

#include "Services/ChargeLimit/BatteryControlGuards.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

constexpr auto clamshellDebounce = std::chrono::seconds(8);
constexpr int clamshellChecks = 3;

}  // namespace

bool HelperManager::hasExternalDisplay() const { return BatteryControlGuards::hasExternalDisplay(env_.displays.get()); }

void HelperManager::reconcileClamshellKeepAwakeOnDisplayChange() {
    if (clamshellDisplayRecheckWork_) *clamshellDisplayRecheckWork_ = true;
    clamshellDisplayRecheckWork_.reset();
    if (!env_.settings->settings.get().experimentalClamshellDischarge()) return;
    if (hasExternalDisplay()) return;
    scheduleClamshellDisarmRecheck(clamshellChecks);
}

void HelperManager::scheduleClamshellDisarmRecheck(int attemptsRemaining) {
    // The previous reference is replaced, not cancelled: only a display change cancels.
    auto cancelled = std::make_shared<bool>(false);
    clamshellDisplayRecheckWork_ = cancelled;
    const std::weak_ptr<HelperManager> weak = weak_from_this();
    const auto queue = env_.mainQueue;
    env_.clock->callAfter(clamshellDebounce, [weak, queue, cancelled, attemptsRemaining] {
        queue->post([weak, cancelled, attemptsRemaining] {
            if (*cancelled) return;
            auto manager = weak.lock();
            if (!manager) return;
            if (!manager->env_.settings->settings.get().experimentalClamshellDischarge()) return;
            if (manager->hasExternalDisplay()) return;
            if (const auto helper = manager->proxy()) {
                manager->log_.notice("external display still absent after debounce — disarming clamshell keep-awake");
                helper->setClamshellKeepAwake(false, {});
                return;
            }
            if (attemptsRemaining - 1 > 0) {
                manager->scheduleClamshellDisarmRecheck(attemptsRemaining - 1);
            } else {
                manager->log_.error(
                    "display gone but XPC proxy unavailable after retries — could not disarm clamshell keep-awake");
            }
        });
    });
}

}  // namespace pelmox
