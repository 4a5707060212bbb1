#pragma once

#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The Mac's body for a drawing `macW` wide centred in `canvas`: height max(0.68 × macW, 170).
CanvasRect macBodyRect(CanvasSize canvas, double macW);

// The height of the Mac's charging port on `body`, with the formula the port drawing uses.
double chargingPortY(MacModel model, CanvasRect body);

// The Mac as the compact and list layouts draw it: the body, its internals from the display
// state (`sysW` the system's draw, `battW` the battery's power, positive while charging), then
// the charging port with its label on top.
void drawMacPicture(HeroFrame& frame, CanvasRect body, double sysW, double battW);

}  // namespace pelmox
