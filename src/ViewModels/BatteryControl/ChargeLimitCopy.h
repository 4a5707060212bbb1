#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Helper/HelperProtocol.h"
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

// A command the helper refused, in words a person understands: a write the charge controller
// refused becomes `action` and that reason (its result code stays in the helper's log); any other
// message stands as the helper wrote it; without one, `fallback`.
std::string helperFailureSentence(const std::optional<HelperErrorInfo>& error, std::string_view action,
                                  std::string_view fallback);

}  // namespace pelmox
