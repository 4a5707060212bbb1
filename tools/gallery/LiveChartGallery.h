#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The live views on the simulated Mac's readings: the component breakdown ('component-breakdown*'),
// the power-flow diagram ('power-flow*') and the device list ('device-topology*'), each with the
// built-in peripherals and with a chain of hubs, plus their empty states and the diagram's phases.
std::vector<GalleryEntry> liveChartEntries();

}  // namespace pelmox::gallery
