#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The radial gauge at chosen wattages and charger ratings, and a flowing-pulse strip.
std::vector<GalleryEntry> drawingWidgetEntries();

}  // namespace pelmox::gallery
