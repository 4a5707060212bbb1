#pragma once

#include <vector>

#include "GalleryCatalog.h"

namespace pelmox::gallery {

// The whole popover with every section unfolded and an hour of history in every chart: on
// battery and on the adapter on a screen tall enough for all of it (on the adapter also at the
// largest text scale), and on the adapter on a screen 900 points high, where the list scrolls.
std::vector<GalleryEntry> popoverOpenEntries();

// Fills `workspace`'s view model and the popover's settings as those entries show them: an hour
// of history (on the adapter or on battery), energy by app and by agent, devices, and every
// section unfolded on the one-hour window. Also used by the popover's benchmark.
void fillOpenPopover(GalleryWorkspace& workspace, bool onAdapter);

}  // namespace pelmox::gallery
