#pragma once

#include "Models/Devices/DeviceTopology.h"
#include "ViewModels/Hero/HeroCanvasText.h"

namespace pelmox {

// The USB generation of a wired device's speed ("USB 3.1", "USB 2.0", "USB" when unknown) as a
// small grey label on a faint plate, at a fixed 10 points. `x` is the badge's left edge, or its
// right edge for a trailing anchor; `y` its vertical centre. Returns the badge's width, so the
// caller can place the next item beside it.
double drawSpeedBadge(HeroCanvasText& text, const DeviceNode& node, double x, double y, TextAnchor anchor);

}  // namespace pelmox
