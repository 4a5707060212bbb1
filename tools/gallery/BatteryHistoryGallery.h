#pragma once

#include <vector>

#include "GalleryCatalog.h"
#include "Models/History/CapacityLogEntry.h"

namespace pelmox::gallery {

// The battery-history charts (health and cycle-count trends with a forecast, and their
// placeholders) and the dashboard's battery-health card body with cells, breakdown and identity.
std::vector<GalleryEntry> batteryHistoryEntries();

// `days` daily rows ending at `end`: health falling from 96.2 with a little noise, cycles rising
// from `firstCycles` about 1.3 a day.
std::vector<CapacityLogEntry> capacityLog(WallTime end, int days, std::int64_t firstCycles);

}  // namespace pelmox::gallery
