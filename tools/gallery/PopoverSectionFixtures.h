#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The popover's fact sections alone, in the popover's width: the hero, the details block and the
// "Battery" section for typical readings, and detail rows of every shape.
std::vector<GalleryEntry> popoverSectionEntries();

}  // namespace pelmox::gallery
