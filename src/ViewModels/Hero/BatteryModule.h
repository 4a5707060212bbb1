#pragma once

#include "Models/Power/PowerPhase.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// A laptop's battery inside the Mac, lying on its side in `rect` (its terminal nub outside on the
// right): a recessed well filled from the left in `battCol` in proportion to `battPct`, two cell
// dividers, the display state's percentage in a dark chip, a blue outline when full and a red
// glow along the bottom while low and draining. While motion is allowed it records a light
// sweeping through the fill while charging, a breathing halo while discharging and a breathing
// yellow outline in thermal hold. `battW` is positive while charging.
void drawHorizontalBatteryModule(HeroFrame& frame, CanvasRect rect, double battPct, PowerPhase phase,
                                 const Color& battCol, double battW, double fs);

}  // namespace pelmox
