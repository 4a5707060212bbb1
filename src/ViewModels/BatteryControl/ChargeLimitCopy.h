#pragma once

#include <string>

#include "Services/HelperClient/HelperManagerTypes.h"

namespace pelmox {

// The sentences in which the charge-limit views put battery control and the system's own limit.
// Pure; shown verbatim (never looked up for translation).

// Why battery control has to be enabled again, for a helper status.
std::string chargeLimitReEnableMessage(const HelperStatus& status);

// While the system holds the battery at its own limit of `percent`.
std::string chargeLimitPausedSubline(int percent);

// The notice while the installed helper is older than the application or being replaced.
std::string helperOutdatedMessage(StaleHelperPhase phase);

}  // namespace pelmox
