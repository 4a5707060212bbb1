#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard window at 1100 × 1600 points with every card of the catalogue.
std::vector<GalleryEntry> dashboardEntries();

}  // namespace pelmox::gallery
