#pragma once

#include <vector>

#include "GalleryCatalog.h"
#include "ViewModels/Charts/Energy/ProcessEnergyChartModel.h"

namespace pelmox::gallery {

// The energy charts with fixtures: the chart of four consumers and "Other" over an hour with an
// idle gap (idle time shown), the popover's compact form with idle time hidden, the chart while
// collecting, the energy bars alone and the coverage caption.
std::vector<GalleryEntry> energyChartEntries();

// Six apps over an hour with an idle gap, their summaries and forecasts.
ProcessEnergyChartInputs fourConsumersWithGap();

}  // namespace pelmox::gallery
