#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard's charge-limit card in each state, the charge-limit gauge in each state and the
// shortcut sheet.
std::vector<GalleryEntry> batteryControlEntries();

}  // namespace pelmox::gallery
