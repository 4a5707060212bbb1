#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The dashboard's card bodies in their frames: battery (on battery and on the adapter), lifetime
// statistics (figures and placeholder), power adapter (connected and unplugged), system power
// (live and charted), power flow, battery level, top energy consumers (ranked and collecting),
// energy by app and AI energy.
std::vector<GalleryEntry> dashboardCardEntries();

// Fills the view model with everything the cards chart: an hour of samples with coverage for
// the settings' window, the energy of six apps and two agents, a lifetime and the adapter facts.
void fillDashboardCardData(GalleryWorkspace& workspace);

// The fixed uptime of the gallery's time-estimate rows: 1 d 3 h 12 min.
double galleryUptimeSeconds();

}  // namespace pelmox::gallery
