/*
 * Derives the kind of a power session from the current power phase, with an active forced
 * discharge taking precedence over the phase.
 */
#include "Models/History/PowerSessionMode.h"

namespace pelmox {

PowerSessionMode classifySessionMode(PowerPhase phase, bool forceDischargeActive) {
    // Tested before the switch, so even a charging or holding phase counts as forced discharge
    // while the flag is set.
    if (forceDischargeActive) return PowerSessionMode::forceDischarge;
    switch (phase) {
        case PowerPhase::draining:
            return PowerSessionMode::battery;
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
            return PowerSessionMode::charging;
        case PowerPhase::full:
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
        case PowerPhase::thermalHold:
            return PowerSessionMode::holding;
        case PowerPhase::supplementing:
        case PowerPhase::bootSurge:
            return PowerSessionMode::supplementing;
        case PowerPhase::noBattery:
            return PowerSessionMode::legacy;
    }
    // Covers a phase value outside the enumerators, with the same result as having no battery.
    return PowerSessionMode::legacy;
}

}  // namespace pelmox
