#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The set-up window's steps (the full welcome, the permissions overview, the battery-control
// step fresh, wedged and with the not-installed card, launch at login, done in both modes) and
// the welcome popup with and without its update switch.
std::vector<GalleryEntry> onboardingEntries();

}  // namespace pelmox::gallery
