#pragma once

#include "Models/Power/TimeEstimatePhase.h"

namespace pelmox {

struct DisplayState;

// An estimate makes sense in the state's phase, and the system's or the application's own
// estimate exists.
bool timeEstimatesValid(const DisplayState& state);

}  // namespace pelmox
