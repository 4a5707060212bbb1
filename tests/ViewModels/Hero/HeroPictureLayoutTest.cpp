/*
 * Draws the whole hero for a set of device topologies at several card widths and text sizes, and
 * checks the geometry the drawing notes down, not its pixels. draw goes from power flags and
 * canvas width to geometry, layout kind and height, then lets drawHeroCanvas fill a
 * HeroSceneRecord with boxes, ports and wires. The expect functions read that record: boxes stay
 * on the canvas and apart, cables begin at lit ports, and cables don't cross. A last test compares
 * label widths between two card widths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "HeroTestRows.h"
#include "ViewModels/Hero/HeroBodyLayout.h"
#include "ViewModels/Hero/HeroCanvas.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"

namespace pelmox {
namespace {

using heroTest::device;
using heroTest::hub;
using heroTest::rowsOf;
using Kind = HeroSceneRecord::Kind;
using T = USBDevice::DeviceType;

// A set of wired devices on a Mac with its charger, as a person would plug them in.
struct Topology {
    const char* name;
    MacModel model;
    HeroRows rows;
    std::optional<ConnectionType> connection;
    std::optional<std::int64_t> chargingPort;  // the Mac port the charger is on, when the Mac says
};

DeviceNode typed(std::string id, std::string name, T type, std::vector<DeviceNode> children = {}) {
    return device(std::move(id), std::move(name), std::move(children), type);
}

std::vector<Topology> topologies() {
    // Copied into several topologies but at most once into each, so its id doesn't repeat within a
    // picture.
    const DeviceNode ssd = typed("ssd", "Portable SSD T7", T::storage);
    return {
        // The simulated Mac as it first starts: a display that feeds a drive and a sound card on
        // port 3, the charger on port 2.
        {"default machine", MacModel::macBookPro,
         rowsOf({{3, device("lg", "LG UltraFine Display",
                            {ssd, typed("audio", "USB Audio Device", T::audio)})}}),
         ConnectionType::usbCPD, 2},
        {"display hub on a left port", MacModel::macBookAir,
         rowsOf({{2, device("studio", "Studio Display",
                            {typed("kb", "Magic Keyboard", T::hid), typed("cam", "FaceTime HD Camera", T::camera)})}}),
         ConnectionType::magsafe3, 1},
        {"dock on a left port", MacModel::macBookPro,
         rowsOf({{2, hub("dock", "CalDigit TS4",
                         {typed("k", "Magic Keyboard", T::hid), typed("lan", "USB 10/100/1000 LAN", T::network),
                          typed("cam", "Logitech BRIO", T::camera)})},
                 {3, ssd}}),
         ConnectionType::magsafe3, 1},
        {"hub with one child on a left port", MacModel::macBookPro,
         rowsOf({{2, ssd}, {3, hub("hub", "USB3.1 Hub", {typed("k", "Magic Keyboard", T::hid)})}}),
         ConnectionType::magsafe3, 1},
        {"three devices on left ports", MacModel::macBookPro,
         rowsOf({{2, ssd}, {3, typed("phone", "iPhone", T::unknown)}, {4, typed("key", "YubiKey 5C", T::hid)}}),
         ConnectionType::magsafe3, 1},
        {"Mac Studio with charger and SSD", MacModel::macStudio, rowsOf({{2, ssd}}), ConnectionType::usbC, 1},
        // The dock stands off the charger's side, so it joins the display on the right.
        {"a dock beside a display", MacModel::macBookPro,
         rowsOf({{2, hub("dock", "CalDigit TS4",
                         {typed("k", "Magic Keyboard", T::hid), typed("lan", "USB 10/100/1000 LAN", T::network),
                          typed("cam", "Logitech BRIO", T::camera)})},
                 {3, device("lg", "LG UltraFine Display",
                            {ssd, typed("audio", "USB Audio Device", T::audio)})}}),
         ConnectionType::magsafe3, 1},
        {"a dock beside a display on a Mac Studio", MacModel::macStudio,
         rowsOf({{2, hub("dock", "CalDigit TS4",
                         {typed("k", "Magic Keyboard", T::hid), typed("cam", "Logitech BRIO", T::camera)})},
                 {3, device("studio", "Studio Display",
                            {typed("kb", "Magic Keyboard", T::hid), typed("fc", "FaceTime HD Camera", T::camera)})}}),
         ConnectionType::usbC, 1},
        // The sandbox panel's monitor and dock, the dock feeding its devices.
        {"the sandbox's monitor and dock", MacModel::macBookPro,
         rowsOf({{2, typed("sandbox-monitor", "Studio Display", T::unknown)},
                 {3, hub("sandbox-dock", "CalDigit TS4",
                         {typed("k", "Magic Keyboard", T::hid), typed("m", "Magic Mouse", T::hid),
                          typed("d", "External Drive", T::storage)})}}),
         ConnectionType::usbCPD, std::nullopt},
        {"MacBook Air: a dock and the charger on left ports only", MacModel::macBookAir,
         rowsOf({{2, hub("dock", "CalDigit TS4",
                         {typed("k", "Magic Keyboard", T::hid), typed("cam", "Logitech BRIO", T::camera)})}}),
         ConnectionType::usbCPD, 3},
    };
}

// Ten topologies, four widths and two text scales give 80 pictures; a topology added above gets
// its eight combinations without further code.
constexpr double windowWidths[] = {600, 1000, 1500, 2500};
constexpr double textScales[] = {1.0, 1.4};

// What the checks need from one drawing. size is the canvas the boxes must stay in, not the card,
// and kind ends up as the layout that was drawn.
struct Picture {
    HeroSceneRecord record;
    CanvasSize size;
    HeroLayoutKind kind = HeroLayoutKind::flowchart;
};

// The hero's picture for a card `width` wide: its column and height as the hero gives them.
Picture draw(const Topology& topology, double width, double textScale) {
    const HeroConstants constants;
    const PortLayout& layout = portLayout(topology.model);
    const HeroPowerFlags power = heroPowerFlags(true, topology.rows, topology.connection, topology.chargingPort);
    // The card's width isn't the canvas's: the padding goes off on both sides, and heroColumns
    // then gives the canvas its share.
    const double canvasWidth = heroColumns(width - 2 * heroHorizontalPadding).canvas;
    const FlowchartGeometry geometry = computeFlowchart(topology.rows, layout, power, canvasWidth, constants);
    // The kind must be known before the height, because heroContentHeight takes both it and the
    // overflow flag.
    const HeroLayoutKind kind = chooseHeroLayout(topology.rows, power, canvasWidth, geometry.overflows);
    const HeroHeights heights =
        heroHeights(geometry.rowEstimate, hasDisplayHub(topology.rows), topology.rows.size(), topology.model, constants);
    Picture picture;
    picture.size = {canvasWidth, heroContentHeight(heights, geometry.overflows, kind)};
    HeroDrawingFixture fixture(Appearance::dark, textScale);
    HeroFrame frame = fixture.frame(topology.model, true);
    // A plain pointer into the local picture: it has to be set before the drawing call, and the
    // frame must not be used once picture is returned.
    frame.record = &picture.record;
    // dx is the target shift itself, so the record shows the drawing in its final place and not on
    // its way there. The named fields must keep the order in which the struct declares them.
    picture.kind = drawHeroCanvas(frame, {.rows = topology.rows,
                                          .size = picture.size,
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
    return picture;
}

std::string describe(const CanvasRect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << " × " << r.height << ")";
    return out.str();
}

std::string describe(const HeroSceneRecord::Box& box) {
    // Indexed by the enum's value, so the names must follow the order of HeroSceneRecord::Kind; a
    // kind added there needs its name here, or the index runs past the array.
    static const char* const kinds[] = {"Mac", "adapter", "monitor", "dock", "icon", "label", "pill"};
    return std::string(kinds[static_cast<int>(box.kind)]) + " of " + box.owner + " " + describe(box.rect);
}

bool overlap(const CanvasRect& a, const CanvasRect& b) {
    // Boxes must share more than half a point on both axes to count. Take one that ends at x =
    // 100: with a neighbour from 99.6 the test is 100.1 < 100, no overlap, while one from 99 gives
    // 99.5 < 100 and overlaps if the y ranges do too.
    constexpr double slack = 0.5;
    return a.x + slack < b.x + b.width && b.x + slack < a.x + a.width && a.y + slack < b.y + b.height &&
           b.y + slack < a.y + a.height;
}

bool inside(const CanvasRect& r, CanvasSize size) {
    // Lets a box stand out by up to half a point on each edge.
    constexpr double slack = 0.5;
    return r.x >= -slack && r.y >= -slack && r.x + r.width <= size.width + slack &&
           r.y + r.height <= size.height + slack;
}

// Every piece a person reads is whole on the canvas and lies on no other.
void expectSeparateAndWhole(const Picture& picture) {
    const auto& boxes = picture.record.boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(inside(boxes[i].rect, picture.size)) << describe(boxes[i]) << " leaves the canvas";
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(overlap(boxes[i].rect, boxes[j].rect)) << describe(boxes[i]) << " on " << describe(boxes[j]);
        }
    }
}

// Every cable leaves from a lit port of the chain it serves, and every lit Mac port has one.
void expectCablesAtTheirPorts(const Picture& picture) {
    const auto& record = picture.record;
    for (const auto& wire : record.wires) {
        if (wire.owner.starts_with("nested:")) continue;  // from its parent device, not a port
        // Relies on the wire having at least one point.
        const CanvasPoint start = wire.points.front();
        const bool atPort = std::any_of(record.ports.begin(), record.ports.end(), [&](const auto& port) {
            // The owner must match as well as the place, so a cable that starts at a neighbour's
            // port fails. The place may be 5 points off sideways but just half a point in height.
            return port.owner == wire.owner && std::abs(port.at.x - start.x) <= 5 && std::abs(port.at.y - start.y) <= 0.5;
        });
        EXPECT_TRUE(atPort) << "the cable of " << wire.owner << " starts at (" << start.x << ", " << start.y
                            << ") where no port of it is lit";
    }
    for (const auto& port : record.ports) {
        // The reverse direction goes by owner alone; the place was checked above from the wire's
        // side.
        const bool served = std::any_of(record.wires.begin(), record.wires.end(),
                                        [&](const auto& wire) { return wire.owner == port.owner; });
        EXPECT_TRUE(served) << "the port of " << port.owner << " is lit without a cable";
    }
}

struct Piece {
    CanvasPoint a;
    CanvasPoint b;
};

// A piece that isn't horizontal is handled as vertical, so the checks suit cables made of straight
// pieces along the axes. A piece of no length counts as horizontal.
bool horizontal(const Piece& p) { return std::abs(p.a.y - p.b.y) < 0.5; }

// Two straight pieces of two cables meet other than end to end: they cross, or run along each
// other.
bool meet(const Piece& p, const Piece& q) {
    constexpr double slack = 0.5;
    // Strictly inside the range, more than half a point from either end, so a cable that just
    // touches another with its end doesn't count.
    const auto within = [&](double v, double a, double b) {
        return v > std::min(a, b) + slack && v < std::max(a, b) - slack;
    };
    // Measures the length two ranges have in common, whichever way they were drawn. 0 … 10 and 8 …
    // 20 share 10 - 8 = 2 and count; 0 … 10 and 9.5 … 20 share 0.5 and don't.
    const auto sharedRun = [&](double a1, double a2, double b1, double b2) {
        return std::min(std::max(a1, a2), std::max(b1, b2)) - std::max(std::min(a1, a2), std::min(b1, b2)) > 1;
    };
    if (horizontal(p) && horizontal(q)) return std::abs(p.a.y - q.a.y) < slack && sharedRun(p.a.x, p.b.x, q.a.x, q.b.x);
    if (!horizontal(p) && !horizontal(q)) return std::abs(p.a.x - q.a.x) < slack && sharedRun(p.a.y, p.b.y, q.a.y, q.b.y);
    // One piece lies flat and one stands, and they cross when each passes through the other's
    // inside. A flat piece from (0, 5) to (10, 5) meets a standing one at x = 4 from y = 0 to 9,
    // but not one that ends at y = 5.
    const Piece& h = horizontal(p) ? p : q;
    const Piece& v = horizontal(p) ? q : p;
    return within(v.a.x, h.a.x, h.b.x) && within(h.a.y, v.a.y, v.b.y);
}

void expectNoCrossings(const Picture& picture) {
    const auto& wires = picture.record.wires;
    for (std::size_t i = 0; i < wires.size(); ++i) {
        for (std::size_t j = i + 1; j < wires.size(); ++j) {
            // A piece joins point m - 1 to point m, hence the start at 1; a wire with fewer than
            // two points has no pieces. Pieces of one and the same wire are not compared with each
            // other.
            for (std::size_t m = 1; m < wires[i].points.size(); ++m) {
                for (std::size_t n = 1; n < wires[j].points.size(); ++n) {
                    const Piece p{wires[i].points[m - 1], wires[i].points[m]};
                    const Piece q{wires[j].points[n - 1], wires[j].points[n]};
                    EXPECT_FALSE(meet(p, q)) << "the cables of " << wires[i].owner << " and " << wires[j].owner
                                             << " cross near (" << p.a.x << ", " << p.a.y << ")";
                }
            }
        }
    }
}

TEST(HeroPictureLayoutTest, EveryTopologyAtEveryWidthIsWholeSeparateAndConnected) {
    for (const Topology& topology : topologies()) {
        for (const double width : windowWidths) {
            for (const double scale : textScales) {
                SCOPED_TRACE(std::string(topology.name) + " at " + std::to_string(static_cast<int>(width)) +
                             " points, text × " + std::to_string(scale));
                const Picture picture = draw(topology, width, scale);
                // The checks below loop over the record and would pass on an empty one, so an
                // empty drawing has to stop the test here.
                ASSERT_FALSE(picture.record.boxes.empty()) << "nothing noted";
                expectSeparateAndWhole(picture);
                expectCablesAtTheirPorts(picture);
                expectNoCrossings(picture);
            }
        }
    }
}

// The labels a flowchart card of 1500 points draws read as whole as on the widest card: a name is
// shortened only where the canvas has no room for it, and at 1500 points every topology's has.
TEST(HeroPictureLayoutTest, NamesAreWholeWhereTheCanvasHasRoom) {
    const auto labelWidths = [](const Picture& picture) {
        std::vector<std::pair<std::string, double>> widths;
        for (const auto& box : picture.record.boxes) {
            // Rounding to whole points drops the fraction; owner and order still count in the
            // comparison.
            if (box.kind == Kind::label) widths.emplace_back(box.owner, std::round(box.rect.width));
        }
        return widths;
    };
    for (const Topology& topology : topologies()) {
        SCOPED_TRACE(topology.name);
        const Picture wide = draw(topology, 2500, 1.0);
        const Picture roomy = draw(topology, 1500, 1.0);
        // Only flowcharts are compared; a topology drawn as another kind at either width is passed
        // over without a failure.
        if (roomy.kind != HeroLayoutKind::flowchart || wide.kind != HeroLayoutKind::flowchart) continue;
        EXPECT_EQ(labelWidths(roomy), labelWidths(wide));
    }
}

}  // namespace
}  // namespace pelmox
