#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The square tray icon in every phase at 22 and 24 pixels on dark and light panels: once at its
// real size and once magnified so each pixel shows.
std::vector<GalleryEntry> trayIconEntries();

}  // namespace pelmox::gallery
