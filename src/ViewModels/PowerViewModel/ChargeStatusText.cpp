/*
 * One switch over the phase picks fixed English wording, so two readings in the same phase give
 * the same text whatever their wattage or charge.
 */
#include "ViewModels/PowerViewModel/ChargeStatusText.h"

#include "Models/Power/PowerState.h"

namespace pelmox {

std::string chargeStatusText(const PowerState& state) {
    switch (state.phase) {
        case PowerPhase::charging: return "Charging";
        case PowerPhase::trickleCharge: return "Trickle Charging";
        case PowerPhase::full: return "Full";
        case PowerPhase::onHold: return "On Hold (Optimized)";
        case PowerPhase::chargeLimitHold: return "Charge Limit Reached";
        case PowerPhase::thermalHold: return "Paused (Temperature)";
        case PowerPhase::supplementing: return "Battery Supplementing";
        case PowerPhase::bootSurge: return "Stabilizing";
        case PowerPhase::draining:
        case PowerPhase::noBattery: return "Connected";
    }
    // Reached just for a value outside the enumerators listed above; it keeps the function
    // returning a string then.
    return "Connected";
}

}  // namespace pelmox
