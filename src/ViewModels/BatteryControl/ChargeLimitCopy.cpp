/*
 * Builds the finished English sentences the charge-limit views show, from a helper status, a limit
 * percentage, a replacement phase or a refused command. Each function works from its arguments
 * alone, so callers decide when a sentence applies and this code decides only its wording.
 */
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

#include <algorithm>

namespace pelmox {

std::string chargeLimitReEnableMessage(const HelperStatus& status) {
    switch (status.kind) {
        case HelperStatus::Kind::requiresApproval:
            return "Advanced battery control needs approval in Login Items.";
        case HelperStatus::Kind::error:
            return "Advanced battery control isn't responding — " + status.message;
        // Both kinds leave the switch for the general sentence below. Naming them instead of using
        // a default lets the compiler warn when a kind is added.
        case HelperStatus::Kind::disabled:
        case HelperStatus::Kind::enabled:
            break;
    }
    return "Advanced battery control is paused — likely an app update invalidated the prior approval.";
}

std::string chargeLimitPausedSubline(int percent) {
    // Charging is said to resume five points under the limit, floored at zero: 80 gives 75, and 3
    // gives 0 rather than -2.
    return "Apple is keeping you at " + std::to_string(percent) + "% — charging will resume below " +
           std::to_string(std::max(percent - 5, 0)) + "%.";
}

std::string helperOutdatedMessage(StaleHelperPhase phase) {
    switch (phase) {
        case StaleHelperPhase::resetting:
            return "Re-registering Pelmox's helper — approve it in Login Items if asked.";
        case StaleHelperPhase::failed:
            return "Pelmox's helper is still from an older version. Use Reset Helper in Settings, or restart your Mac.";
        case StaleHelperPhase::none:
        case StaleHelperPhase::restarting:
            break;
    }
    return "Updating Pelmox's helper to the new version…";
}

std::string helperFailureSentence(const std::optional<HelperErrorInfo>& error, std::string_view action,
                                  std::string_view fallback) {
    if (!error || error->message.empty()) return std::string(fallback);
    const std::string& message = error->message;
    // Raw controller detail shows as a result code or as a constant's name inside the text. A
    // failed write without either keeps its own message, because both this and the error code must
    // match below.
    const bool controllerCode = error->smcResult || message.find("kSMC") != std::string::npos ||
                                message.find("kIOReturn") != std::string::npos;
    if (error->code == PelmoxHelperError::codeSMCWriteFailed && controllerCode) {
        return std::string(action) + " — the charge controller refused the change.";
    }
    return message;
}

}  // namespace pelmox
