#pragma once

#include <functional>

namespace pelmox {

// The system's reduce-motion accessibility preference. Linux desktops keep no common one, so it
// is read from the environment: PELMOX_REDUCE_MOTION set to "1", "true", "yes" or "on" (any
// case) reduces motion; anything else, or nothing, leaves it on. Read at each call; any thread.
using EnvironmentLookup = std::function<const char*(const char*)>;
bool systemReduceMotion(const EnvironmentLookup& getenv = nullptr);

}  // namespace pelmox
