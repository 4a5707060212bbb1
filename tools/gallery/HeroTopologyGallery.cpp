/*
 * Shows eight device setups as complete hero pictures, on one page for each of four card widths.
 * topologies describes the setups as flattened device rows plus the charger's connection and port.
 * topologyPage runs each one through the hero's layout functions in order: power flags, canvas
 * width, flowchart geometry, layout kind and height, where each step uses results of the earlier
 * ones. The view gets its fixed size from that result and a scene that draws with the very same
 * rows, flags and geometry, so size and picture agree.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "HeroGallery.h"
#include "SimulatedMacReadings.h"
#include "ViewModels/Hero/HeroBodyLayout.h"
#include "ViewModels/Hero/HeroCanvas.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {
namespace {

using T = USBDevice::DeviceType;

// Wired devices on a Mac with its charger, as a person plugs them in.
struct Topology {
    const char* caption;
    MacModel model;
    HeroRows rows;
    // How the charger is connected. Together with chargingPort it goes into heroPowerFlags, so the
    // two have to describe the same charger.
    std::optional<ConnectionType> connection;
    // The port the charger occupies, separate from the device rows: the simulated Mac has its
    // charger on 2 while its display is on 3.
    std::optional<std::int64_t> chargingPort;
};

// All calls add to the same rows, so the devices stay in the order in which the ports are listed.
// Each node passed here is a root, at depth 0; its own children are nested inside it.
HeroRows onPorts(const std::vector<std::pair<std::int64_t, DeviceNode>>& ports) {
    HeroRows rows;
    for (const auto& [port, node] : ports) flattenNode(node, 0, port, std::nullopt, rows);
    return rows;
}

// Built anew on each call, so every page reads the simulated Mac again and owns its rows.
std::vector<Topology> topologies() {
    // One drive shared by several setups; each takes its own copy, once even as the child of a
    // display.
    const DeviceNode ssd = galleryDevice("ssd", "Portable SSD T7", T::storage);
    return {
        {"The simulated Mac at its first start: its display feeding devices on port 3, the charger on port 2",
         MacModel::macBookPro, flattenTopology(readSimulatedMac().topology), ConnectionType::usbCPD, 2},
        {"MacBook Air (left ports only): a Studio Display on a left port, the charger on MagSafe",
         MacModel::macBookAir,
         onPorts({{2, galleryDevice("studio", "Studio Display", T::hub, std::nullopt,
                                    {galleryDevice("kb", "Magic Keyboard", T::hid, 82),
                                     galleryDevice("cam", "FaceTime HD Camera", T::camera)})}}),
         ConnectionType::magsafe3, 1},
        {"A dock on port 2 and a drive on port 3, the charger on MagSafe", MacModel::macBookPro,
         onPorts({{2, galleryDevice("dock", "CalDigit TS4", T::hub, std::nullopt,
                                    {galleryDevice("k", "Magic Keyboard", T::hid, 100),
                                     galleryDevice("lan", "USB 10/100/1000 LAN", T::network),
                                     galleryDevice("cam", "Logitech BRIO", T::camera)})},
                  {3, ssd}}),
         ConnectionType::magsafe3, 1},
        {"A drive on port 2, a hub with one keyboard on port 3", MacModel::macBookPro,
         onPorts({{2, ssd},
                  {3, galleryDevice("hub", "USB3.1 Hub", T::hub, std::nullopt,
                                    {galleryDevice("k", "Magic Keyboard", T::hid)})}}),
         ConnectionType::magsafe3, 1},
        {"Three devices: a drive, an iPhone and a YubiKey on ports 2, 3 and 4", MacModel::macBookPro,
         onPorts({{2, ssd}, {3, galleryDevice("phone", "iPhone", T::unknown, 54)},
                  {4, galleryDevice("key", "YubiKey 5C", T::hid)}}),
         ConnectionType::magsafe3, 1},
        {"Mac Studio with its charger on USB-C and a drive", MacModel::macStudio, onPorts({{2, ssd}}),
         ConnectionType::usbC, 1},
        {"A dock on port 2 beside a display feeding devices on port 3, the charger on MagSafe", MacModel::macBookPro,
         onPorts({{2, galleryDevice("dock", "CalDigit TS4", T::hub, std::nullopt,
                                    {galleryDevice("k", "Magic Keyboard", T::hid, 100),
                                     galleryDevice("lan", "USB 10/100/1000 LAN", T::network),
                                     galleryDevice("cam", "Logitech BRIO", T::camera)})},
                  {3, galleryDevice("lg", "LG UltraFine Display", T::hub, std::nullopt,
                                    {ssd, galleryDevice("audio", "USB Audio Device", T::audio)})}}),
         ConnectionType::magsafe3, 1},
        {"MacBook Air: a dock and the charger, both on left ports", MacModel::macBookAir,
         onPorts({{2, galleryDevice("dock", "CalDigit TS4", T::hub, std::nullopt,
                                    {galleryDevice("k", "Magic Keyboard", T::hid),
                                     galleryDevice("cam", "Logitech BRIO", T::camera)})}}),
         ConnectionType::usbCPD, 3},
    };
}

// Every topology's picture as the hero lays it out on a card `width` points wide: its column's
// width and the height the hero gives it.
std::unique_ptr<QWidget> topologyPage(double width) {
    auto page = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(4);
    // Narrow pictures side by side.
    const int columns = width <= 600 ? 3 : width <= 1000 ? 2 : 1;
    // Runs over all setups and gives both row and column. The eight pictures fill three grid
    // columns at 600, two at 1000 and one at 1500 and 2500.
    int index = 0;
    const HeroConstants constants;
    for (Topology& topology : topologies()) {
        const HeroRows rows = topology.rows;
        const HeroPowerFlags power = heroPowerFlags(true, rows, topology.connection, topology.chargingPort);
        // The card's padding is taken off both sides first, and only the canvas column of what
        // remains is used. Layout, height and view size all depend on this one width.
        const double canvasWidth = heroColumns(width - 2 * heroHorizontalPadding).canvas;
        const FlowchartGeometry geometry =
            computeFlowchart(rows, portLayout(topology.model), power, canvasWidth, constants);
        // Needs the geometry first, because whether the flowchart overflows is part of the choice;
        // the height below in turn depends on the chosen kind.
        const HeroLayoutKind kind = chooseHeroLayout(rows, power, canvasWidth, geometry.overflows);
        const double height = heroContentHeight(
            heroHeights(geometry.rowEstimate, hasDisplayHub(rows), rows.size(), topology.model, constants),
            geometry.overflows, kind);
        auto* caption = new QLabel(QString::fromUtf8(topology.caption), page.get());
        caption->setTextFormat(Qt::PlainText);
        auto* view = new HeroMacView(page.get());
        // The height is rounded up so that a fraction of a point does not cut off the bottom of
        // the picture; the width is rounded down.
        view->setFixedSize(static_cast<int>(canvasWidth), static_cast<int>(std::ceil(height)));
        view->setFrozenTime(1.3);
        HeroMacView::Inputs inputs;
        inputs.model = topology.model;
        inputs.display.batteryPercent = "64%";
        inputs.display.batteryPercentageRaw = 64;
        inputs.display.phase = PowerPhase::charging;
        view->setInputs(inputs);
        // Captures copies, since the view calls the scene when it paints and the loop's locals are
        // gone by then. The shift is the geometry's target itself and both fades are 1, so the
        // picture shows the finished state and no step of an animation.
        view->setScene([rows, power, geometry](HeroFrame& frame, CanvasSize size) {
            drawHeroCanvas(frame, {.rows = rows,
                                   .size = size,
                                   .dx = geometry.targetShift,
                                   .power = power,
                                   .geometry = geometry,
                                   .adapterActual = 61.0,
                                   .adapterWatts = 96,
                                   .sysW = 14,
                                   .battW = 18,
                                   .slide = 1,
                                   .fade = {1, 1}});
        });
        // Without wrapping and a width limit, a long caption would widen its grid column beyond
        // the picture.
        caption->setWordWrap(true);
        caption->setMaximumWidth(static_cast<int>(canvasWidth));
        // Each setup takes two grid rows, the caption above its view. With three columns, index 4
        // goes to column 1, with its caption in row 2 and its view in row 3.
        grid->addWidget(caption, 2 * (index / columns), index % columns);
        // Pictures in one row can differ in height; aligning them to the top keeps each one right
        // under its caption.
        grid->addWidget(view, 2 * (index / columns) + 1, index % columns, Qt::AlignTop);
        ++index;
    }
    return page;
}

}  // namespace

std::vector<GalleryEntry> heroTopologyEntries() {
    std::vector<GalleryEntry> entries;
    for (const int width : {600, 1000, 1500, 2500}) {
        // The width is captured by value, as the page is built after this loop has ended.
        entries.push_back({"dashboard-hero-topologies-" + std::to_string(width),
                           "The hero's picture for a card " + std::to_string(width) +
                               " points wide: the simulated Mac, a display, a dock and a hub on left ports, a dock "
                               "beside a display, three devices, a Mac Studio, a MacBook Air with a dock",
                           1, [width](GalleryWorkspace&) { return topologyPage(width); }});
    }
    return entries;
}

}  // namespace pelmox::gallery
