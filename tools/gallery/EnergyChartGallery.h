#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The energy charts with fixtures: the chart of four consumers and "Other" over an hour with an
// idle gap (idle time shown), the popover's compact form with idle time hidden, the chart while
// collecting, the energy bars alone and the coverage caption.
std::vector<GalleryEntry> energyChartEntries();

}  // namespace pelmox::gallery
