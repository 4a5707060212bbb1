/*
 * Draws power scenes around a Mac with a charger, a dock or a display hub, placed by hand at fixed
 * distances instead of by the flowchart's layout. A scene first works out its port height, then
 * draws the Mac, its neighbour, the cable between them and the pill or dot on it, so later parts
 * lie over earlier ones. The dock and display scenes then describe themselves as a hub frame, from
 * which drawChildren places and draws the attached devices. heroPowerPathEntries hands the scenes
 * to heroScenePage, which gives each one its own captioned HeroMacView.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

#include "HeroGallery.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroAnimation.h"
#include "ViewModels/Hero/HeroDeviceRules.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/HubChildren.h"
#include "ViewModels/Hero/HubShapes.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/PowerPath.h"
#include "ViewModels/Hero/SystemPill.h"
#include "ViewModels/Shared/DeviceTopologyList.h"
#include "Views/Hero/HeroMacView.h"

namespace pelmox::gallery {
namespace {

constexpr double sceneMacW = 180;
constexpr double sceneCable = 70;  // the flowchart's cable length at this width

// The Mac of a scene, its left edge at `x`, centred vertically, with the given ports in use.
CanvasRect drawSceneMac(HeroFrame& frame, CanvasSize size, double x, const std::vector<double>& activeYs) {
    // 0.68 * 180 is 122.4, so the floor of 170 decides. The scenes repeat that 170 when they work
    // out a port height before this call; a sceneMacW above 250 would make the body taller, and
    // their port heights would no longer match it.
    const double height = std::max(0.68 * sceneMacW, 170.0);
    const CanvasRect body{x, (size.height - height) / 2, sceneMacW, height};
    drawMacBody(frame.canvas(), frame.model, body);
    drawMacInternals(frame, body, 14, frame.display.batteryPercentageRaw, frame.display.phase, 18);
    drawMacPorts(frame.text, portLayout(frame.model), body, activeYs);
    return body;
}

// The position is a fraction of the body's height, counted from its top. On a canvas 230 high the
// body starts at 30, and 0.22 gives 30 + 37.4 = 67.4.
double portHeight(const CanvasRect& body, double position) {
    return body.y + body.height * position;
}

// The charger on the Mac's MagSafe port; `fade` as the flowchart fades it (body, then cable).
void adapterScene(HeroFrame& frame, CanvasSize size, AdapterPaintPhase fade) {
    const double macX = 200;
    // drawSceneMac needs the active port's height before it returns the body, so the rectangle is
    // written out here and must equal the one computed there.
    const double portY = portHeight({macX, (size.height - 170) / 2, sceneMacW, 170}, 0.22);
    const bool drawn = fade.adapter > 0;
    // With the adapter faded out completely no port is marked as in use, and the scene ends with
    // the bare Mac.
    const CanvasRect body = drawSceneMac(frame, size, macX, drawn ? std::vector<double>{portY} : std::vector<double>{});
    if (!drawn) return;
    // Leaves one cable length between charger and Mac: 200 - 70 - 36 puts adX at 94, so the cable
    // starts at 130 and the Mac's edge is at 200. The 36 is half of the 72 passed to drawAdapter.
    const double adX = macX - sceneCable - 36;
    // The product keeps the cable from being more opaque than its adapter: fades of 0.5 and 0.3
    // give 0.15.
    const double cableOpacity = fade.adapter * fade.cable;
    const Color& pill = HeroPalette::powerPillColor(frame.display.phase);
    drawAdapter(frame, adX, portY, 72, 40, fade.adapter);
    const CanvasPoint from{adX + 36, portY}, to{body.x + 2, portY};
    cable(frame, from, to, HeroPalette::faded(HeroPalette::powerInCableColor(frame.display.phase), cableOpacity),
          {.animated = true, .dotColor = HeroPalette::faded(pill, cableOpacity)});
    // Both fades must be at 1 to get here, so the pill and the dot are gone as soon as either fade
    // begins.
    if (cableOpacity >= 1) {
        drawPowerPill(frame, "+96W", {(from.x + to.x) / 2, portY - 18}, std::nullopt);
        drawConnectionDot(frame, to, pill, 3.3);
    }
}

// The children of one hub, placed around it and drawn with their port dots.
void drawChildren(HeroFrame& frame, CanvasSize size, const std::vector<DeviceNode>& children, const HubFrame& hub,
                  bool animated) {
    RowYMap rowToPort;
    ChildOverrides overrides;
    // Placement is looked up by child index in the loop below, so the rows must be exactly the
    // indices of children.
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < children.size(); ++i) rows.push_back(i);
    placeChildrenAroundHub(rows, hub, {.canvas = size, .childSpacing = 100, .rowToPort = rowToPort}, overrides);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const DeviceNode& child = children[i];
        // A held device gets beige dots on its cable; for the others no dot colour is passed.
        const bool held = isHeldDevice(child);
        const std::string symbol = DeviceTopologyList::symbolFor(child);
        drawHubChild(frame, *overrides.find(i), child,
                     {.symbol = symbol,
                      .name = child.name,
                      .cableColor = deviceCableColor(child),
                      .cable = {.animated = animated,
                                .reversed = isNetworkDevice(child),
                                .dotColor = held ? std::optional<Color>(ThemeColors::beige()) : std::nullopt}});
        // Children beyond the last slot share it: with three slots a fourth child would use index
        // 2. The hub needs at least one slot for this index to exist.
        drawConnectionDot(frame, {hub.slotEdgeX, hub.slotYs[std::min(i, hub.slotYs.size() - 1)]}, deviceDotColor(child),
                          0.7 * static_cast<double>(i) + 5);
    }
}

void dockScene(HeroFrame& frame, CanvasSize size) {
    const double macX = 60;
    const double portY = portHeight({macX, (size.height - 170) / 2, sceneMacW, 170}, 0.50);
    const CanvasRect body = drawSceneMac(frame, size, macX, {portY});
    const double cy = body.y + body.height / 2;
    // On a canvas 420 high cy is 210 and the slots lie at 170, 210 and 250. The port at 0.50 is at
    // 210 as well, so the cable to the Mac runs level.
    const std::vector<double> slots{cy - 40, cy, cy + 40};
    const double lx = body.x + body.width + sceneCable, rx = lx + 38;
    drawDockShape(frame, lx, rx, slots, PortLayout::Side::right, portY);
    // Each end reaches 2 points into its shape, so that no gap shows where the cable meets it.
    cable(frame, {body.x + body.width - 2, portY}, {lx + 2, portY}, HeroPalette::cableColor());
    drawConnectionDot(frame, {lx + 2, portY}, DashboardColors::electricBlue(), 3.3);
    drawChildren(frame, size,
                 {galleryDevice("k", "Magic Keyboard", USBDevice::DeviceType::hid, 100),
                  galleryDevice("e", "USB 10/100/1000 LAN", USBDevice::DeviceType::network),
                  galleryDevice("s", "Samsung Portable SSD T7", USBDevice::DeviceType::storage)},
                 {.centerX = (lx + rx) / 2,
                  .topY = slots.front() - 20,
                  .bottomY = slots.back() + 38,
                  .slotYs = slots,
                  .slotEdgeX = rx - 2,
                  .outerX = rx,
                  .routeDir = 1},
                 false);
}

void displayScene(HeroFrame& frame, CanvasSize size, bool powerViaDisplay) {
    const double macX = 40;
    const double portY = portHeight({macX, (size.height - 170) / 2, sceneMacW, 170}, 0.50);
    const CanvasRect body = drawSceneMac(frame, size, macX, {portY});
    const double cy = body.y + body.height / 2;
    const std::vector<double> slots{cy - 40, cy, cy + 40};
    // The slots span 80 points, so 80 + 40 + 52 = 172 wins over the minimum of 120.
    const double h = std::max(120.0, (slots.back() - slots.front()) + 40 + 52);
    // All but the lowest 22 points are centred on cy: with h at 172 the top is 75 above cy and the
    // bottom 97 below it.
    const CanvasRect rect{body.x + body.width + sceneCable, cy - (h - 22) / 2, 180, h};
    PowerState state;
    state.adapterWatts = 96;
    const std::optional<std::string> caption = powerViaDisplay ? displayRatedCaption(state) : std::nullopt;
    drawMonitor(frame, rect, "Apple Studio Display", slots, powerViaDisplay, caption);
    const CanvasPoint macPort{body.x + body.width, portY}, input{rect.x, cy};
    const Color& pill = HeroPalette::powerPillColor(frame.display.phase);
    if (powerViaDisplay) {
        // The end points are swapped against the other branch: this cable starts at the display
        // and ends at the Mac, because the display is the source of the power.
        cable(frame, input, macPort, HeroPalette::powerInCableColor(frame.display.phase),
              {.animated = true, .dotColor = pill});
        drawPowerPill(frame, "+94W", {(input.x + macPort.x) / 2, (input.y + macPort.y) / 2}, std::nullopt);
    } else {
        cable(frame, macPort, input, HeroPalette::cableColor(), {.animated = true});
    }
    drawConnectionDot(frame, {rect.x + 2, cy}, powerViaDisplay ? pill : DashboardColors::electricBlue(), 3.3);
    // The children are placed around the monitor's body rather than the whole rectangle, so the
    // hub frame takes its top and bottom from here and its sides from rect.
    const CanvasRect screen = monitorBody(rect);
    drawChildren(frame, size,
                 {galleryDevice("c", "FaceTime HD Camera", USBDevice::DeviceType::camera),
                  galleryDevice("m", "MX Master 3S Receiver", USBDevice::DeviceType::hid, 100),
                  galleryDevice("a", "Scarlett 2i2 USB Audio Interface 4th Gen", USBDevice::DeviceType::audio)},
                 {.centerX = rect.x + rect.width / 2,
                  .topY = screen.y,
                  .bottomY = screen.y + screen.height,
                  .slotYs = slots,
                  .slotEdgeX = rect.x + rect.width - 2,
                  .outerX = rect.x + rect.width,
                  .routeDir = 1},
                 true);
}

}  // namespace

// Children are taken by value, so calls can be nested and a hub with its devices reads as one
// expression.
DeviceNode galleryDevice(std::string id, std::string name, USBDevice::DeviceType type,
                         std::optional<std::int64_t> battery, std::vector<DeviceNode> children) {
    DeviceNode node;
    node.id = std::move(id);
    node.name = std::move(name);
    node.deviceType = type;
    node.batteryLevel = battery;
    node.speed = USBDevice::USBSpeed::superSpeed;
    node.children = std::move(children);
    return node;
}

std::unique_ptr<QWidget> heroScenePage(std::vector<HeroSceneCell> cells, int columns, QSize cellSize) {
    auto page = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(4);
    int index = 0;
    // Not const, because the scene is moved out of the cell below.
    for (HeroSceneCell& cell : cells) {
        auto* box = new QWidget(page.get());
        auto* column = new QGridLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(QString::fromUtf8(cell.caption), box);
        caption->setTextFormat(Qt::PlainText);
        auto* view = new HeroMacView(box);
        view->setFixedSize(cellSize);
        view->setFrozenTime(1.3);
        // Only the phase comes from the cell; model and charge are the same in all of them, so the
        // pictures differ by phase and scene alone.
        HeroMacView::Inputs inputs;
        inputs.model = MacModel::macBookPro;
        inputs.display.batteryPercent = "64%";
        inputs.display.batteryPercentageRaw = 64;
        inputs.display.phase = cell.phase;
        view->setInputs(inputs);
        view->setScene(std::move(cell.scene));
        column->addWidget(caption, 0, 0);
        column->addWidget(view, 1, 0);
        // columns is a divisor and must be at least 1. With two columns the third cell has index 2
        // and starts row 1.
        grid->addWidget(box, index / columns, index % columns);
        ++index;
    }
    return page;
}

std::vector<GalleryEntry> heroPowerPathEntries() {
    return {
        {"dashboard-hero-adapter", "The hero's charger on the Mac: on, held, fading out and gone", 1.5,
         [](GalleryWorkspace&) {
             return heroScenePage({{"Adapter on, charging", PowerPhase::charging,
                                    [](HeroFrame& f, CanvasSize s) {
                                        adapterScene(f, s, {1, 1});
                                    }},
                                   {"Adapter on, held at the limit", PowerPhase::chargeLimitHold,
                                    [](HeroFrame& f, CanvasSize s) {
                                        adapterScene(f, s, {1, 1});
                                    }},
                                   {"Unplugged, fading out", PowerPhase::draining,
                                    [](HeroFrame& f, CanvasSize s) {
                                        adapterScene(f, s, {0.5, 0.3});
                                    }},
                                   {"Adapter off (on battery)", PowerPhase::draining,
                                    [](HeroFrame& f, CanvasSize s) {
                                        adapterScene(f, s, {0, 0});
                                    }}},
                                  2, {440, 230});
         }},
        {"dashboard-hero-dock", "A dock on the Mac's right port with three devices around it", 1.5,
         [](GalleryWorkspace&) {
             // dockScene already has the signature of a scene and is passed as it is; the other
             // scenes take a further argument, which a lambda supplies.
             return heroScenePage(
                 {{"Dock with a held keyboard, a network adapter and a disk", PowerPhase::charging, dockScene}}, 1,
                 {640, 420});
         }},
        {"dashboard-hero-display-hub", "A display hub with its children around it; also powering the Mac", 1.5,
         [](GalleryWorkspace&) {
             return heroScenePage({{"Studio Display feeding three devices", PowerPhase::charging,
                                    [](HeroFrame& f, CanvasSize s) { displayScene(f, s, false); }},
                                   {"The same display powering the Mac", PowerPhase::charging,
                                    [](HeroFrame& f, CanvasSize s) { displayScene(f, s, true); }}},
                                  1, {720, 440});
         }},
    };
}

}  // namespace pelmox::gallery
