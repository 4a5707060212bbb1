#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The shared building blocks of the popover and the other windows: scaled fonts, status badges,
// container borders, the seven-day notice and collapsible sections.
std::vector<GalleryEntry> buildingBlockEntries();

}  // namespace pelmox::gallery
