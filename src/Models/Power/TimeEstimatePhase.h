#pragma once

#include "Models/Power/PowerPhase.h"

namespace pelmox {

// Whether a time until empty or full makes sense in `phase`: only while the battery drains,
// charges, trickles or supplements. The power monitor estimates only then, and the views show
// estimates only then.
bool timeEstimateIsMeaningful(PowerPhase phase);

}  // namespace pelmox
