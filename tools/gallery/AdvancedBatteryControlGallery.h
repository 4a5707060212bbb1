#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard's advanced battery-control card with the helper enabled (armed, paused and
// topping up) and not (set up, unavailable).
std::vector<GalleryEntry> advancedBatteryControlEntries();

}  // namespace pelmox::gallery
