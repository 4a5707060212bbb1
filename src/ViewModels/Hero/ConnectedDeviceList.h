#pragma once

#include <cstdint>

#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// The hero's list of wired devices when the flowchart does not fit: a "CONNECTED" caption
// centred on `top` and, from 22 points below it, one line per row `rowH` apart: a tree
// connector for nested rows, the device's symbol, its name, its battery level and its speed
// badge at the right edge. Every row is drawn; fitting them is the caller's task.
void drawConnectedDeviceList(HeroFrame& frame, const HeroRows& rows, double left, double right, double top,
                             double rowH);

// A device's battery level as "64%" in its level's colour, 10 points monospaced, with its right
// edge at `rightX` and centred on `y`. Returns the text's left edge.
double drawListBatteryChip(HeroFrame& frame, std::int64_t percent, double rightX, double y);

}  // namespace pelmox
