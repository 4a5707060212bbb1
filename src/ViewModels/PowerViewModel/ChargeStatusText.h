#pragma once

#include <string>

namespace pelmox {

struct PowerState;

// The charging stage of a reading in words ("Charging", "On Hold (Optimized)", ...); "Connected"
// for the phases that have no stage of their own (on battery, no battery). Reads the phase only.
std::string chargeStatusText(const PowerState& state);

}  // namespace pelmox
