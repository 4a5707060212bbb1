#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/PortLayout.h"
#include "ViewModels/Hero/HeroFrame.h"

namespace pelmox {

// The two hubs of the hero's flowchart, the devices that feed a column of ports: an external
// display drawn as a monitor and a dock drawn as a plate. Both are still; their cables and dots
// are the flowchart's. Coordinates are canvas points, y growing downwards.

// A small desktop monitor filling `rect` (body, then 10 points of neck and 12 of foot): a slab
// with a chin, a labelled input port in the middle of its left edge ("TB3" for an Apple Studio
// Display or Pro Display XDR, else "USB-C"), a "USB-C" port on its right edge at each of
// `portYs` (held 8 points inside the top and 26 inside the bottom), and its name in the middle,
// clear of the port labels (cut with "…" where it is longer than the room between them).
// When the Mac draws power through it the name moves up and `adapterWatts` shows below it.
// Returns the centres of the downstream port slots, in the order of `portYs`.
std::vector<CanvasPoint> drawMonitor(HeroFrame& frame, CanvasRect rect, std::string_view name, const std::vector<double>& portYs,
                 bool isPowerSource, const std::optional<std::string>& adapterWatts);

// The body of a monitor drawn into `rect`: its height less the stand.
CanvasRect monitorBody(CanvasRect rect);

// A dock between `lx` and `rx` standing on the Mac's `side`: a plate from 20 above the first of
// `slotYs` (`rowH` / 2) to 38 below the last, at least 60 high, with a port slot for each of
// `slotYs` on the edge away from the Mac, the uplink slot at `uplinkY` on the edge facing it
// (every slot held 8 points inside the plate), and the caption "Dock". No slots: nothing.
// Returns the centres of the device slots, in the order of `slotYs`.
std::vector<CanvasPoint> drawDockShape(HeroFrame& frame, double lx, double rx, const std::vector<double>& slotYs, PortLayout::Side side,
                   double uplinkY, double rowH = 40);

// The plate drawDockShape draws for these rows; an empty rectangle for none.
CanvasRect dockPlate(double lx, double rx, const std::vector<double>& slotYs, double rowH = 40);

}  // namespace pelmox
