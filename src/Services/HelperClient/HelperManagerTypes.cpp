/*
 * Puts the helper's states into words for logs and builds the errors that refuse enabling. The
 * private constructor picks a base sentence by kind, and the two factories with a payload extend
 * it and fill in their fields.
 */
#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

std::string describe(const HelperStatus& status) {
    switch (status.kind) {
        case HelperStatus::Kind::disabled: return "disabled";
        case HelperStatus::Kind::requiresApproval: return "requiresApproval";
        case HelperStatus::Kind::enabled: return "enabled";
        case HelperStatus::Kind::error: return "error(" + status.message + ")";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast.
    return "unknown";
}

std::string describe(StaleHelperPhase phase) {
    switch (phase) {
        case StaleHelperPhase::none: return "none";
        case StaleHelperPhase::restarting: return "restarting";
        case StaleHelperPhase::resetting: return "resetting";
        case StaleHelperPhase::failed: return "failed";
    }
    return "unknown";
}

// The payload stays empty or 0 here, and equality ignores the description, so rewording a sentence
// does not affect comparisons.
EnableError::EnableError(Kind kind) : kind_(kind) {
    switch (kind) {
        case Kind::conflictTool: description_ = "another charge-limiting tool is installed"; break;
        case Kind::nativeSliderActive: description_ = "the system's own charge limit is active"; break;
        case Kind::notRegistered: description_ = "the helper daemon is not registered"; break;
        case Kind::unknownStatus: description_ = "the helper daemon's status is unknown"; break;
        case Kind::unsupportedHardware: description_ = "battery control is not available on this Mac"; break;
        case Kind::launchdDisableOverride: description_ = "launchd keeps a disable override for the helper"; break;
        case Kind::bundleNotInstalled: description_ = "the application is not in an installed location"; break;
    }
}

EnableError EnableError::conflictTool(std::string name, std::optional<std::string> openURL) {
    EnableError error(Kind::conflictTool);
    // The name must be appended before it is moved into toolName_ on the next line.
    error.description_ += ": " + name;
    error.toolName_ = std::move(name);
    error.openURL_ = std::move(openURL);
    return error;
}

EnableError EnableError::nativeSliderActive(int currentValue) {
    EnableError error(Kind::nativeSliderActive);
    // A limit of 80 gives "the system's own charge limit is active at 80 %".
    error.description_ += " at " + std::to_string(currentValue) + " %";
    error.currentValue_ = currentValue;
    return error;
}

}  // namespace pelmox
