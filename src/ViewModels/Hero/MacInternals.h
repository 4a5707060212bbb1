#pragma once

#include "Models/Power/PowerPhase.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// What the Mac holds, drawn over its body: the model's name, the "SYSTEM" pill with `sysW`, and
// on a laptop the battery module joined to the pill by a short internal cable (a desktop shows
// "AC POWER" in its place); a thermal badge below while the display state's thermal text is not
// "Nominal". A laptop without a battery (phase `noBattery`) shows "AC POWER" as a desktop does.
// Lengths scale with max(body width / 210, 1); the body's height is not read.
// `battW` is positive while charging, negative while the battery supplies the Mac.
void drawMacInternals(HeroFrame& frame, CanvasRect body, double sysW, double battPct, PowerPhase phase, double battW);

// The internal cable between two points on one vertical line, `start` above `end`: a thin bar
// with a square cap at each end; a pulse is recorded while more than 0.5 W flows (up towards the
// pill while the battery gives power).
void drawInnerCable(HeroFrame& frame, CanvasPoint start, CanvasPoint end, double battW, const Color& color, double s);

}  // namespace pelmox
