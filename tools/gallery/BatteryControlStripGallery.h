#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GalleryCatalog.h"
#include "Helper/HelperState.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Views/Shared/BatteryControl/BatteryControlStrip.h"

namespace pelmox::gallery {

// What a strip of the gallery reads: the helper's state set by hand, a virtual clock, a pumped
// main queue and no connection (nothing is sent).
struct StripScene {
    StripScene();
    BatteryControlStripFactory factory();

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    Published<std::optional<HelperState>> helperState;
    Published<std::optional<HeatPauseHold>> heatPause;
    std::optional<std::string> blockedReason;
    bool lidClosed = false;
};

// The battery-control strip in its modes, regular and compact, and every state of its pill
// buttons.
std::vector<GalleryEntry> batteryControlStripEntries();

}  // namespace pelmox::gallery
