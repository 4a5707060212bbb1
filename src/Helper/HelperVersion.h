#pragma once

#include <string_view>

namespace pelmox {

// The helper daemon's release version: what it reports in HelperState.helperVersion, and what
// the application's version floor for a running helper is checked against. Raise it with every
// release of the daemon.
inline constexpr std::string_view helperReleaseVersion = "2.0.8";

}  // namespace pelmox
