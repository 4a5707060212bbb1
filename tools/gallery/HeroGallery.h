#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard hero's Mac, one page per simulated model, each at several battery levels and
// phases.
std::vector<GalleryEntry> heroEntries();

// The power path around the Mac: the charger on and off, a dock and a display hub with their
// children placed around them.
std::vector<GalleryEntry> heroPowerPathEntries();

}  // namespace pelmox::gallery
