#include <string>
#include <vector>

#include "HeroGallery.h"
#include "ViewModels/Hero/HeroFlowchart.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/VerticalCompact.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {
namespace {

// One device set on the Mac's ports, drawn as the flowchart draws it for the canvas's width.
struct FlowSet {
    const char* caption;
    std::vector<std::pair<std::int64_t, DeviceNode>> ports;
    std::optional<ConnectionType> connection = ConnectionType::magsafe3;
};

HeroMacView::Scene flowScene(const FlowSet& set) {
    HeroRows rows;
    for (const auto& [port, node] : set.ports) flattenNode(node, 0, port, std::nullopt, rows);
    const std::optional<ConnectionType> connection = set.connection;
    return [rows, connection](HeroFrame& frame, CanvasSize size) {
        const HeroConstants constants;
        const HeroPowerFlags power = heroPowerFlags(true, hasDisplayHub(rows), connection);
        const FlowchartGeometry geometry =
            computeFlowchart(rows, portLayout(frame.model), power, size.width, constants);
        drawFlowchart(frame, {.rows = rows,
                              .size = size,
                              .dx = geometry.targetShift,
                              .power = power,
                              .geometry = geometry,
                              .adapterActual = 61.0,
                              .adapterWatts = 96,
                              .sysW = 14,
                              .battW = 18,
                              .slide = 1,
                              .fade = {1, 1},
                              .constants = constants});
    };
}

std::unique_ptr<QWidget> flowPage(const std::vector<FlowSet>& sets) {
    std::vector<HeroSceneCell> cells;
    for (const FlowSet& set : sets) cells.push_back({set.caption, PowerPhase::charging, flowScene(set)});
    return heroScenePage(std::move(cells), 1, {1000, 420});
}

}  // namespace

std::vector<GalleryEntry> heroFlowchartEntries() {
    using T = USBDevice::DeviceType;
    return {
        {"dashboard-hero-flowchart-dock", "The flowchart at 1000 points: nothing wired; a dock with five devices", 1,
         [](GalleryWorkspace&) {
             return flowPage({{"Nothing wired", {}},
                              {"A dock with five devices",
                               {{1, galleryDevice("dock", "CalDigit TS4", T::hub, std::nullopt,
                                                  {galleryDevice("k", "Magic Keyboard", T::hid, 100),
                                                   galleryDevice("e", "USB 10/100/1000 LAN", T::network),
                                                   galleryDevice("s", "Samsung Portable SSD T7", T::storage),
                                                   galleryDevice("a", "Scarlett 2i2 USB", T::audio),
                                                   galleryDevice("c", "Logitech BRIO", T::camera)})}}}});
         }},
        {"dashboard-hero-flowchart-display", "The flowchart at 1000 points: a display hub with children", 1,
         [](GalleryWorkspace&) {
             return flowPage({{"Studio Display feeding three devices, the Mac on its charger",
                               {{1, galleryDevice("d", "Apple Studio Display", T::unknown, std::nullopt,
                                                  {galleryDevice("c", "FaceTime HD Camera", T::camera),
                                                   galleryDevice("m", "MX Master 3S Receiver", T::hid, 100),
                                                   galleryDevice("a", "Studio Display Audio", T::audio)})},
                                {2, galleryDevice("x", "Samsung Portable SSD T7", T::storage)}}},
                              {"The same display powering the Mac over Thunderbolt",
                               {{1, galleryDevice("d", "Apple Studio Display", T::unknown, std::nullopt,
                                                  {galleryDevice("c", "FaceTime HD Camera", T::camera),
                                                   galleryDevice("m", "MX Master 3S Receiver", T::hid, 100)})}},
                               ConnectionType::thunderbolt4}});
         }},
        {"dashboard-hero-compact", "The vertical compact hero at 400 and at 240 points wide", 1.5,
         [](GalleryWorkspace&) {
             const auto at = [](double width) {
                 return [width](HeroFrame& frame, CanvasSize size) {
                     drawVerticalCompact(frame, {width, size.height}, 14, 18, 61.0, 96);
                 };
             };
             return heroScenePage({{"400 points wide", PowerPhase::charging, at(400)},
                                   {"240 points wide: the side run is clipped", PowerPhase::chargeLimitHold, at(240)}},
                                  2, {400, 340});
         }},
    };
}

}  // namespace pelmox::gallery
