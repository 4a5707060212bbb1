#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QSize>

#include "GalleryCatalog.h"
#include "Models/Devices/DeviceTopology.h"
#include "Models/Power/PowerPhase.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {

// The dashboard hero's Mac, one page per simulated model, each at several battery levels and
// phases.
std::vector<GalleryEntry> heroEntries();

// The power path around the Mac: the charger on and off, a dock and a display hub with their
// children placed around them.
std::vector<GalleryEntry> heroPowerPathEntries();

// The whole hero widget: header, picture and wireless devices, at a few widths.
std::vector<GalleryEntry> heroWidgetEntries();

// The flowchart of the hero for a few device sets.
std::vector<GalleryEntry> heroFlowchartEntries();

// The hero's picture for the topologies that once drew it badly, at four card widths.
std::vector<GalleryEntry> heroTopologyEntries();

// A wired device of a gallery scene, at SuperSpeed.
DeviceNode galleryDevice(std::string id, std::string name, USBDevice::DeviceType type,
                         std::optional<std::int64_t> battery = std::nullopt, std::vector<DeviceNode> children = {});

// One captioned scene around a MacBook Pro at 64 %, frozen in time.
struct HeroSceneCell {
    const char* caption;
    PowerPhase phase;
    HeroMacView::Scene scene;
};
std::unique_ptr<QWidget> heroScenePage(std::vector<HeroSceneCell> cells, int columns, QSize cellSize);

}  // namespace pelmox::gallery
