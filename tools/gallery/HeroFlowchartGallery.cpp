/*
 * Draws the hero's power flow for chosen sets of devices on canvases of fixed size. Rows come by
 * two routes: hand-built device trees flattened port by port, or sandbox switches run through the
 * topology builder. Each set becomes a scene, a closure that works out power flags and geometry
 * when it is painted, from the frame's port layout and the canvas width. The page helpers pair
 * scenes with captions and a power phase and leave their arrangement to heroScenePage.
 */
#include <functional>
#include <string>
#include <vector>

#include "HeroGallery.h"
#include "Models/Devices/TopologyBuilder.h"
#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Hero/HeroCanvas.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {
namespace {

// One device set on the Mac's ports, drawn in the layout the hero chooses for the canvas.
struct FlowSet {
    // Not owned, so the text must outlive the set; the captions here are string literals.
    const char* caption;
    HeroRows rows;
    // With the defaults, a set written as just a caption and rows means a Mac on its MagSafe
    // charger.
    std::optional<ConnectionType> connection = ConnectionType::magsafe3;
    bool connected = true;
};

// The scene runs after the set that described it is gone, so it captures copies of the three
// values it needs and no reference to `set`.
HeroMacView::Scene flowScene(const FlowSet& set) {
    const HeroRows rows = set.rows;
    const std::optional<ConnectionType> connection = set.connection;
    const bool connected = set.connected;
    return [rows, connection, connected](HeroFrame& frame, CanvasSize size) {
        const HeroConstants constants;
        const HeroPowerFlags power = heroPowerFlags(connected, hasDisplayHub(rows), connection);
        // Worked out on every draw, because the result depends on the width the scene is given;
        // one set can therefore be drawn at several widths.
        const FlowchartGeometry geometry =
            computeFlowchart(rows, portLayout(frame.model), power, size.width, constants);
        // The figures are fixed samples that follow `connected`. On the charger the adapter
        // delivers 61 of 96 W and the battery takes 18; on battery there is no adapter reading,
        // the battery figure is -9 and both fade values are 0. `slide` is 1 only when connected
        // with power not coming through a display. Designated initialisers must keep the order in
        // which the struct declares its fields.
        drawHeroCanvas(frame, {.rows = rows,
                               .size = size,
                               .dx = geometry.targetShift,
                               .power = power,
                               .geometry = geometry,
                               .adapterActual = connected ? std::optional<double>(61.0) : std::nullopt,
                               .adapterWatts = 96,
                               .sysW = 14,
                               .battW = connected ? 18.0 : -9.0,
                               .slide = connected && !power.powerViaDisplay ? 1.0 : 0.0,
                               .fade = connected ? AdapterPaintPhase{1, 1} : AdapterPaintPhase{0, 0},
                               .constants = constants});
    };
}

// The phase of each cell is derived from `connected`, so it cannot contradict the figures the
// scene draws.
std::unique_ptr<QWidget> setsPage(const std::vector<FlowSet>& sets, QSize size, int columns = 1) {
    std::vector<HeroSceneCell> cells;
    for (const FlowSet& set : sets) {
        cells.push_back({set.caption, set.connected ? PowerPhase::charging : PowerPhase::draining, flowScene(set)});
    }
    return heroScenePage(std::move(cells), columns, size);
}

std::unique_ptr<QWidget> flowPage(const std::vector<FlowSet>& sets) { return setsPage(sets, {1000, 420}); }

using T = USBDevice::DeviceType;

// Each pair is a port number and the device tree on it. Every tree starts at depth 0, and all of
// them add to the same rows, in the order listed.
HeroRows onPorts(const std::vector<std::pair<std::int64_t, DeviceNode>>& ports) {
    HeroRows rows;
    for (const auto& [port, node] : ports) flattenNode(node, 0, port, std::nullopt, rows);
    return rows;
}

// The devices the sandbox panel's switches make, as the hero's rows on a MacBook Pro.
HeroRows sandboxRows(const std::function<void(SandboxConfig::Values&)>& edit) {
    // Starts from the default switches; `edit` has to run before the device list is taken from
    // them, or its changes would not show.
    SandboxConfig::Values values;
    edit(values);
    return flattenTopology(TopologyBuilder::build(values.simulatedUSBDevices(), MacModel::macBookPro, {}, {}));
}

// Turns on the five devices but not the dock or the monitor, which callers switch on themselves.
void allPeripherals(SandboxConfig::Values& v) {
    v.keyboard = v.mouse = v.externalDrive = v.webcam = v.networkAdapter = true;
}

HeroRows sandboxDock() {
    return sandboxRows([](SandboxConfig::Values& v) {
        v.dock = true;
        allPeripherals(v);
    });
}

// A hand-built dock for use with onPorts. It is not the sandbox dock's twin: this one has an audio
// device where the sandbox set has a mouse.
DeviceNode fiveDeviceDock() {
    return galleryDevice("dock", "CalDigit TS4", T::hub, std::nullopt,
                         {galleryDevice("k", "Magic Keyboard", T::hid, 100),
                          galleryDevice("e", "USB 10/100/1000 LAN", T::network),
                          galleryDevice("s", "Samsung Portable SSD T7", T::storage),
                          galleryDevice("a", "Scarlett 2i2 USB", T::audio),
                          galleryDevice("c", "Logitech BRIO", T::camera)});
}

}  // namespace

// Each factory builds its rows when its picture is rendered, and none of them touches the
// workspace.
std::vector<GalleryEntry> heroFlowchartEntries() {
    return {
        {"dashboard-hero-flowchart-dock",
         "The flowchart at 1000 points, sandbox devices: none; a dock with five devices; and a drive on a left port "
         "beside the charger",
         1,
         [](GalleryWorkspace&) {
             // The first set has empty rows, so it shows the charger and the Mac with no devices.
             return flowPage({{"Sandbox: nothing wired", {}},
                              {"Sandbox: a dock with five devices", sandboxDock()},
                              {"A drive on a left port and two devices on right ones: the drive clears the charger",
                               onPorts({{1, galleryDevice("s", "Samsung Portable SSD T7", T::storage)},
                                        {2, galleryDevice("r", "SD Card Reader", T::storage)},
                                        {3, galleryDevice("h", "Yubikey 5C", T::hid)}})}});
         }},
        {"dashboard-hero-flowchart-display", "The flowchart at 1000 points: a display hub with children", 1,
         [](GalleryWorkspace&) {
             // Built once and used by both sets below, so the two cells differ only in the
             // connection: MagSafe by default, then Thunderbolt.
             const HeroRows display = sandboxRows([](SandboxConfig::Values& v) {
                 v.externalMonitor = true;
                 v.keyboard = v.mouse = v.webcam = true;
             });
             return flowPage({{"Sandbox: Studio Display feeding three devices, the Mac on its charger: too wide, "
                               "so the list",
                               display},
                              {"The same display powering the Mac over Thunderbolt", display,
                               ConnectionType::thunderbolt4}});
         }},
        {"dashboard-hero-list", "The device list at 600 points: on the charger, on battery, through a display", 1,
         [](GalleryWorkspace&) {
             const HeroRows withDrive = onPorts({{1, fiveDeviceDock()},
                                                 {2, galleryDevice("x", "Samsung Portable SSD T7", T::storage, 42)}});
             // The second set spells out MagSafe, though it is the default, because fields are
             // given by position and `connected` comes after it. Its false makes this the one cell
             // drawn with the draining phase.
             return setsPage(
                 {{"Sandbox: a dock with five devices, on the charger", sandboxDock()},
                  {"A dock with five devices and a drive on battery: no charger, no ports", withDrive,
                   ConnectionType::magsafe3, false},
                  {"A display feeding two devices powers the Mac",
                   onPorts({{1, galleryDevice("d", "LG UltraFine Display", T::hub, std::nullopt,
                                              {galleryDevice("m", "MX Master 3S Receiver", T::hid, 24),
                                               galleryDevice("c", "FaceTime HD Camera", T::camera)})},
                            {2, galleryDevice("x", "Samsung Portable SSD T7", T::storage)}}),
                   ConnectionType::thunderbolt4}},
                 {600, 480}, 2);
         }},
        {"dashboard-hero-compact", "The vertical compact hero at 400 and at 240 points wide", 1.5,
         [](GalleryWorkspace&) {
             std::vector<HeroSceneCell> cells;
             for (const auto& [caption, width] : {std::pair{"400 points wide", 400.0},
                                                  std::pair{"240 points wide: the side run is clipped", 240.0}}) {
                 // The temporary set dies at the end of this statement, which is fine because
                 // flowScene has copied what it needs.
                 const HeroMacView::Scene scene = flowScene({caption, {}});
                 // Passes the scene its own width in place of the cell's and keeps the cell's
                 // height. Both cells are 400 by 340, so the second scene is laid out for 240
                 // points and leaves 160 of its cell unused.
                 cells.push_back({caption, PowerPhase::charging, [scene, width](HeroFrame& frame, CanvasSize size) {
                                      scene(frame, {width, size.height});
                                  }});
             }
             return heroScenePage(std::move(cells), 2, {400, 340});
         }},
    };
}

}  // namespace pelmox::gallery
