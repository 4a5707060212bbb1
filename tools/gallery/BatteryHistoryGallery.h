#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The battery-history charts (health and cycle-count trends with a forecast, and their
// placeholders) and the dashboard's battery-health card body with cells, breakdown and identity.
std::vector<GalleryEntry> batteryHistoryEntries();

}  // namespace pelmox::gallery
