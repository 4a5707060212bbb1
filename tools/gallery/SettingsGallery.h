#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The settings panel at the dashboard sheet's ideal size: with the default settings, in
// developer mode, scrolled to the MCP Server card, and with calendar access denied.
std::vector<GalleryEntry> settingsEntries();

}  // namespace pelmox::gallery
