#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The popover's fact sections alone, in the popover's width: the hero, the details block and the
// "Battery" section for typical readings, detail rows of every shape, and the adapter,
// time-estimate, habit and lifetime sections expanded.
std::vector<GalleryEntry> popoverSectionEntries();

}  // namespace pelmox::gallery
