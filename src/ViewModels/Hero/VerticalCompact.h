#pragma once

#include <cstdint>
#include <optional>

#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The hero on a narrow card with nothing wired: the charger centred at the top, the Mac centred
// below it, and the power cable leaving the charger's bottom, stepping sideways around the Mac
// and entering its charging port from the side, with its wattage pill ("+61W": the measured
// input, else the rating, else 0) on the run beside the Mac. Always drawn with the charger.
// The side run and its pill stay whole on the canvas: where centring would push them off it the
// Mac (and the charger above it) moves away from the charging side, narrowing to 180 points.
// The cable ends at the layout's charging port, or at the charger's USB-C port
// (`chargerOnUSBC`, chargerCutout).
// The cable ends at the layout's charging port, or at the charger's USB-C port
// (`chargerOnUSBC`, chargerCutout).
void drawVerticalCompact(HeroFrame& frame, CanvasSize size, double sysW, double battW,
                         std::optional<double> adapterActual, std::optional<std::int64_t> adapterWatts,
                         double macW = 210, bool chargerOnUSBC = false);

}  // namespace pelmox
