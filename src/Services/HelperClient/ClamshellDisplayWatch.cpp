/*
 * Sends the helper a clamshell disarm once no external display has been seen for a debounce
 * period. Each check reads the setting and the displays again, so a returning display or a
 * switched-off setting ends the chain silently. The object must be owned by a shared_ptr, because
 * its timers reach it through a weak reference.
 */
#include "Services/HelperClient/ClamshellDisplayWatch.h"

#include <chrono>

#include "Services/ChargeLimit/BatteryControlGuards.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

constexpr auto clamshellDebounce = std::chrono::seconds(8);
constexpr int clamshellChecks = 3;

}  // namespace

ClamshellDisplayWatch::ClamshellDisplayWatch(Inputs inputs, Logger log)
    : in_(std::move(inputs)), log_(std::move(log)) {}

bool ClamshellDisplayWatch::hasExternalDisplay() const {
    return BatteryControlGuards::hasExternalDisplay(in_.displays.get());
}

bool ClamshellDisplayWatch::wanted() const { return in_.settings->settings.snapshot()->experimentalClamshellDischarge(); }

void ClamshellDisplayWatch::displaysChanged() {
    // The flag is shared with the closure already handed to the clock; setting it makes that
    // closure return when it reaches the main queue.
    if (pending_) *pending_ = true;
    pending_.reset();
    if (!wanted()) return;
    if (hasExternalDisplay()) return;
    scheduleRecheck(clamshellChecks);
}

void ClamshellDisplayWatch::scheduleRecheck(int attemptsRemaining) {
    // The previous reference is replaced, not cancelled: only a display change cancels.
    auto cancelled = std::make_shared<bool>(false);
    pending_ = cancelled;
    const std::weak_ptr<ClamshellDisplayWatch> weak = weak_from_this();
    const auto queue = in_.mainQueue;
    in_.clock->callAfter(clamshellDebounce, [weak, queue, cancelled, attemptsRemaining] {
        queue->post([weak, cancelled, attemptsRemaining] {
            if (*cancelled) return;
            if (auto watch = weak.lock()) watch->recheck(attemptsRemaining);
        });
    });
}

void ClamshellDisplayWatch::recheck(int attemptsRemaining) {
    if (!wanted()) return;
    if (hasExternalDisplay()) return;
    if (const auto helper = in_.proxy()) {
        log_.notice("external display still absent after debounce — disarming clamshell keep-awake");
        helper->setClamshellKeepAwake(false, {});
        return;
    }
    // The checks come about 8, 16 and 24 s after the change; the third arrives with 1, computes 0
    // and gives up.
    if (attemptsRemaining - 1 > 0) {
        scheduleRecheck(attemptsRemaining - 1);
    } else {
        log_.error("display gone but XPC proxy unavailable after retries — could not disarm clamshell keep-awake");
    }
}

}  // namespace pelmox
