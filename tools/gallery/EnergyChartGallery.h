#pragma once

#include <vector>

#include "GalleryCatalog.h"
#include "Platform/Files/Paths.h"

namespace pelmox::gallery {

// The energy charts with fixtures: the chart of four consumers and "Other" over an hour with an
// idle gap (idle time shown), the popover's compact form with idle time hidden, the chart while
// collecting, the energy bars alone and the coverage caption.
std::vector<GalleryEntry> energyChartEntries();

// "process-energy-history": the per-app energy chart of the last ten minutes as the view model
// loads it from the history store under `paths` (what a running Pelmox recorded there, its
// trackers flushing once a minute). Throws std::runtime_error when the store cannot be opened.
GalleryEntry energyHistoryEntry(const Paths& paths);

}  // namespace pelmox::gallery
