#pragma once

#include "Models/Power/PowerPhase.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// The colours of the system, adapter and battery nodes of the power-flow pictures. The
// returned colours are shared constants that live for the process. Safe from any thread.
namespace PowerNodePalette {

// `wattage` is the battery's power in W, positive while charging: below -0.5 the battery is
// feeding the Mac and the node is orange whatever the phase.
const Color& battery(PowerPhase phase, double wattage);
// A charger that is not connected is drawn de-emphasised, like a missing battery.
const Color& adapter(PowerPhase phase, bool connected);
const Color& system(PowerPhase phase);

}  // namespace PowerNodePalette
}  // namespace pelmox
