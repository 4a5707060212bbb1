/*
 * Answers whether a battery action may start, and with which sentence it is refused. The rules are
 * chains of early returns, so their order decides which reason is shown when several apply. The
 * two probe helpers turn a possibly missing probe into the plain flags that canForceDischarge
 * takes.
 */
#include "Services/ChargeLimit/BatteryControlGuards.h"

#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Platform/PowerManagement/LidState.h"

namespace pelmox {

using GuardResult = BatteryControlGuards::GuardResult;

// Both ends are included: 20 and 100 pass, 19 and 101 are refused.
GuardResult BatteryControlGuards::canSetChargeLimit(std::int64_t percent) {
    if (percent >= minimumChargeLimit && percent <= maximumChargeLimit) return GuardResult::allow();
    return GuardResult::refuse("Charge limit must be between 20 and 100 percent.");
}

GuardResult BatteryControlGuards::canForceDischarge(bool isDischargeActive, bool isLidClosed,
                                                    bool isOnExternalPower, bool isTopUpInFlight,
                                                    std::optional<std::int64_t> capacity, std::int64_t limit,
                                                    bool hasExternalDisplay, bool experimentalClamshellEnabled) {
    // Asking again for a running discharge is harmless: the helper restarts its watchdog.
    if (isDischargeActive) return GuardResult::allow();
    // Together with the next check, a closed lid needs both the experimental setting and an
    // external display; with the lid open neither matters.
    if (isLidClosed && !experimentalClamshellEnabled) {
        return GuardResult::refuse("Discharge is unavailable in clamshell mode (lid closed).");
    }
    if (isLidClosed && !hasExternalDisplay) {
        return GuardResult::refuse("Attach an external display to discharge with the lid closed.");
    }
    if (!isOnExternalPower) {
        return GuardResult::refuse("Connect AC to discharge \u2014 the battery is already draining on battery power.");
    }
    if (isTopUpInFlight) {
        return GuardResult::refuse("Top-up is in flight \u2014 wait for it to finish before discharging.");
    }
    // Has to come before the comparison, which dereferences the capacity.
    if (!capacity) return GuardResult::refuse("Battery level unknown.");
    // Strictly above: with a limit of 80, a level of 81 may discharge and 80 is refused.
    if (*capacity > limit) return GuardResult::allow();
    return GuardResult::refuse("Battery is already at or below the " + std::to_string(limit) + "% limit.");
}

GuardResult BatteryControlGuards::canTopUp(bool isTopUpInFlight, bool isTopUpAlreadyFilling, bool isOnExternalPower,
                                           bool isDischargeActive, std::optional<std::int64_t> capacity,
                                           std::int64_t limit) {
    if (isTopUpInFlight) return GuardResult::refuse("Top-up already in progress.");
    if (isTopUpAlreadyFilling) return GuardResult::refuse("Already charging to full.");
    if (!isOnExternalPower && !isDischargeActive) return GuardResult::refuse("Connect AC to top up.");
    // An unknown level does not block a top-up, unlike a discharge.
    if (capacity && *capacity >= 100) return GuardResult::refuse("Battery is already at 100%.");
    // During a discharge there is still something to release, so a limit of 100 does not refuse
    // then.
    if (limit >= 100 && !isDischargeActive) {
        return GuardResult::refuse("Charge limit is already 100% \u2014 nothing to release.");
    }
    return GuardResult::allow();
}

// An unknown lid state counts as open, so it does not trigger the lid rules of canForceDischarge.
bool BatteryControlGuards::isClamshellClosed(const LidState* lid) {
    return lid != nullptr && lid->clamshellClosed().value_or(false);
}

bool BatteryControlGuards::hasExternalDisplay(const ExternalDisplayProbe* displays) {
    return displays != nullptr && displays->hasExternalDisplay();
}

}  // namespace pelmox
