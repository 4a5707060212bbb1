#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The popover's "Charge Limit" section in its three layouts, and its status pill in each state
// with the handshake.
std::vector<GalleryEntry> chargeLimitEntries();

}  // namespace pelmox::gallery
