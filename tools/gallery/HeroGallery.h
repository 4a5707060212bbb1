#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard hero's Mac, one page per simulated model, each at several battery levels and
// phases.
std::vector<GalleryEntry> heroEntries();

}  // namespace pelmox::gallery
