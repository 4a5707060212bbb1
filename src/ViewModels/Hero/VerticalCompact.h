#pragma once

#include <cstdint>
#include <optional>

#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The hero on a narrow card with nothing wired: the charger centred at the top, the Mac centred
// below it, and the power cable leaving the charger's bottom, stepping sideways around the Mac
// and entering its charging port from the side, with its wattage pill ("+61W": the measured
// input, else the rating, else 0) on the run beside the Mac. Always drawn with the charger.
// Everything is clipped to the canvas: below 266 points the side run would leave it.
void drawVerticalCompact(HeroFrame& frame, CanvasSize size, double sysW, double battW,
                         std::optional<double> adapterActual, std::optional<std::int64_t> adapterWatts,
                         double macW = 210);

}  // namespace pelmox
