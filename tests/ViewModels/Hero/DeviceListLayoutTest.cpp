/*
 * Checks the layout that puts the Mac above a list of devices, and the choice between it and the
 * other layouts. The first test pins the numbers from deviceListGeometry; the ListFrame tests then
 * draw with the same canvas size and rows and look for those numbers in the recorded cable and
 * gradient. The last tests cover chooseHeroLayout alone and then drawHeroCanvas, which needs a
 * flowchart geometry computed beforehand because its overflow flag decides for the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "HeroTestRows.h"
#include "ViewModels/Hero/DeviceListLayout.h"
#include "ViewModels/Hero/HeroCanvas.h"

namespace pelmox {
namespace {

using heroTest::device;
using heroTest::rowsOf;

// Looks for a whole string, so "+61W" does not match inside a longer text.
bool drewText(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Gives plain top-level drives on ports 1 to count, named from "Drive 0" up, so the last of twelve
// is "Drive 11".
HeroRows drives(int count) {
    std::vector<std::pair<std::int64_t, DeviceNode>> ports;
    for (int i = 0; i < count; ++i) ports.push_back({i + 1, device(std::to_string(i), "Drive " + std::to_string(i))});
    return rowsOf(ports);
}

// Every number of the layout for the cases the dashboard meets: the charger in and out, the
// narrowest Mac, a list taller than the canvas.
TEST(DeviceListLayoutTest, GeometryForCanvasRowsAndCharger) {
    const PortLayout& unknown = portLayout(MacModel::unknown);  // charging port on the left at 0.35
    struct Case {
        const char* name;
        CanvasSize size;
        std::size_t rows;
        bool adapter;
        double adW, columnLeft, columnWidth;
        CanvasRect mac;
        double listTop;
    };
    // Across, the charger's width, a gap of 36 and the Mac add up: 64 + 36 + 210 = 310, centred in
    // 600 at 145. Down, the Mac's 170, a gap of 18 and a list of 22 + 30 per row are centred:
    // three rows make 300, so the Mac starts at (420 - 300) / 2 = 60 and the list at 60 + 170 + 18
    // = 248. Five rows make 360, more than the canvas height of 300, so the top would be -30 and
    // is held at 20.
    const Case cases[] = {
        {"600 wide with the charger", {600, 420}, 3, true, 64, 145, 310, {245, 60, 210, 170}, 248},
        {"the same without it: the 300 minimum column", {600, 420}, 3, false, 0, 150, 300, {150, 60, 210, 170}, 248},
        {"300 wide: the narrowest Mac past the list's edge",
         {300, 400},
         2,
         true,
         48,
         28,
         244,
         {112, 65, 180, 170},
         253},
        {"a tall list: the top stops at 20", {600, 300}, 5, true, 64, 145, 310, {245, 20, 210, 170}, 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceListGeometry g = deviceListGeometry(c.size, c.rows, c.adapter, unknown, {});
        EXPECT_DOUBLE_EQ(g.adW, c.adW);
        EXPECT_DOUBLE_EQ(g.columnLeft, c.columnLeft);
        EXPECT_DOUBLE_EQ(g.columnWidth, c.columnWidth);
        EXPECT_EQ(g.mac, c.mac);
        EXPECT_DOUBLE_EQ(g.listTop, c.listTop);
        // The port lies 2 inside the Mac's left edge and 0.35 down its height of 170. For the
        // first case that is 60 + 59.5 = 119.5.
        EXPECT_NEAR(g.chargingPort.x, c.mac.x + 2, 1e-9);
        EXPECT_NEAR(g.chargingPort.y, c.mac.y + 0.35 * 170, 1e-9);
    }
    const DeviceListGeometry wide = deviceListGeometry({600, 420}, 3, true, unknown, {});
    // The charger's box is 64 wide from 145, so its centre is at 177, level with the Mac's middle
    // at 60 + 85. The cable starts 2 past the box: 145 + 64 + 2 = 211.
    EXPECT_EQ(wide.adapterCentre(), (CanvasPoint{177, 145}));
    EXPECT_EQ(wide.cableStart(), (CanvasPoint{211, 145}));
    EXPECT_NEAR(wide.pillCentre({30, 17}).y, 60 + 0.35 * 170 - 16, 1e-9) << "16 above the higher end";
    // A wide pill (a large wattage) stays wholly left of the Mac instead of under its body.
    for (const double width : {30.0, 40.0, 60.0}) {
        EXPECT_LE(wide.pillCentre({width, 17}).x + width / 2, wide.mac.x - 4) << width;
        EXPECT_GE(wide.pillCentre({width, 17}).x - width / 2, 0) << width;
    }

    // A charger on a USB-C port plugs into the first USB-C port of the charging side, not MagSafe.
    const DeviceListGeometry usbC = deviceListGeometry({600, 420}, 3, true, portLayout(MacModel::macBookPro), {}, true);
    EXPECT_NEAR(usbC.chargingPort.y, usbC.mac.y + 0.40 * 170, 1e-9);
    EXPECT_NEAR(deviceListGeometry({600, 420}, 3, true, portLayout(MacModel::macBookPro), {}).chargingPort.y,
                usbC.mac.y + 0.22 * 170, 1e-9)
        << "on MagSafe";

    const DeviceListGeometry right = deviceListGeometry({600, 420}, 3, true, portLayout(MacModel::iMac), {});
    EXPECT_DOUBLE_EQ(right.chargingPort.x, 455 - 2) << "2 inside the right edge";
}

// Keeps the fixture outside draw, so the recorded drawing and the pending pulses can be read after
// the frame is gone. A test may replace rows before it calls draw; the defaults match the first
// geometry case, which is why that case's coordinates are expected again below.
struct ListFrame {
    HeroRows rows = drives(3);
    HeroDrawingFixture fixture;

    void draw(HeroPowerFlags power, std::optional<double> actual, std::optional<std::int64_t> rated,
              CanvasSize size = {600, 420}) {
        auto frame = fixture.frame(MacModel::unknown);
        drawMacWithDeviceList(frame, {.rows = rows,
                                      .size = size,
                                      .power = power,
                                      .sysW = 14,
                                      .battW = 18,
                                      .adapterActual = actual,
                                      .adapterWatts = rated});
    }
};

TEST(DeviceListLayoutTest, ChargerCableAndWattageWhenPowerComesInThroughIt) {
    struct Case {
        std::optional<double> actual;
        std::optional<std::int64_t> rated;
        const char* pill;
    };
    // The pill prefers the measured watts, rounded to a whole number (61.7 gives 62), then the
    // rated watts, then 0. It is shown even when neither value is known.
    for (const Case& c :
         {Case{61.7, 96, "+62W"}, Case{std::nullopt, 96, "+96W"}, Case{std::nullopt, std::nullopt, "+0W"}}) {
        SCOPED_TRACE(c.pill);
        ListFrame list;
        list.draw({.connected = true}, c.actual, c.rated);
        const auto texts = list.fixture.texts();
        EXPECT_TRUE(drewText(texts, c.pill));
        EXPECT_TRUE(drewText(texts, "Adapter"));
        EXPECT_TRUE(drewText(texts, "CONNECTED"));
        EXPECT_TRUE(drewText(texts, "Drive 2"));
        const auto& jobs = list.fixture.pulses.pending();
        ASSERT_FALSE(jobs.empty());
        // The start is the cableStart of the geometry test. Not reversed means that the pulses run
        // from this end towards the Mac.
        EXPECT_EQ(jobs[0].segments.front().from, (CanvasPoint{211, 145})) << "the cable leaves the charger";
        EXPECT_FALSE(jobs[0].reversed);
    }
}

TEST(DeviceListLayoutTest, NoChargerWhenPowerComesThroughADisplayOrNotAtAll) {
    // The same wattages are passed as with a charger, so it is the power flags alone that keep the
    // charger, its pill and its cable away.
    for (const HeroPowerFlags power :
         {HeroPowerFlags{.connected = true, .hub = true, .powerViaDisplay = true}, HeroPowerFlags{}}) {
        ListFrame list;
        list.draw(power, 61.0, 96);
        const auto texts = list.fixture.texts();
        EXPECT_FALSE(drewText(texts, "Adapter"));
        EXPECT_FALSE(drewText(texts, "+61W"));
        EXPECT_TRUE(list.fixture.pulses.pending().empty()) << "no cable";
        EXPECT_TRUE(drewText(texts, "Drive 0"));
        const auto gradients = list.fixture.canvas.all<RecordingCanvas::GradientFill>();
        ASSERT_FALSE(gradients.empty());
        // Without a charger the column is 300 wide, centred at (600 - 300) / 2 = 150, and the Mac
        // moves to its left edge. The test relies on the Mac's gradient being the first one
        // recorded.
        EXPECT_DOUBLE_EQ(gradients[0].gradient.start.x, 150) << "the Mac at the column's left";
    }
}

TEST(DeviceListLayoutTest, NothingIsDrawnOutsideTheCanvas) {
    ListFrame list;
    // With the Mac held at 20 the list starts at 208, which leaves 92 points of the 300 for twelve
    // rows.
    list.rows = drives(12);
    list.draw({.connected = true}, 61.0, 96, {600, 300});
    const auto clips = list.fixture.canvas.all<RecordingCanvas::Clip>();
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].rect, (CanvasRect{0, 0, 600, 300}));
    EXPECT_TRUE(drewText(list.fixture.texts(), "Drive 11")) << "every row is drawn; the clip cuts it";
}

// The layout chosen for the width: the stacked Mac only on a narrow card with the charger and
// nothing wired, the list only for wired devices that do not fit.
TEST(HeroCanvasTest, LayoutChosenByWidthRowsAndPower) {
    // These are named variables because Case keeps a reference to its rows; they must live as long
    // as the table.
    const HeroRows none, one = drives(1);
    const HeroPowerFlags charger{.connected = true}, battery{},
        viaDisplay{.connected = true, .hub = true, .powerViaDisplay = true},
        hubOnCharger{.connected = true, .hub = true};
    struct Case {
        const char* name;
        const HeroRows& rows;
        HeroPowerFlags power;
        double width;
        bool overflows;
        HeroLayoutKind kind;
    };
    // The stacked layout needs three things at once: a width below 480, an empty row list, and a
    // charger with neither the hub nor the display flag. Overflow leads to the list and is tried
    // here just with a device present. The case at 300 shows that a device rules out stacking even
    // on a card narrow enough for it.
    const Case cases[] = {
        {"470, charger, nothing wired", none, charger, 470, false, HeroLayoutKind::verticalCompact},
        {"470, on battery: the Mac alone", none, battery, 470, false, HeroLayoutKind::flowchart},
        {"480 is wide enough", none, charger, 480, false, HeroLayoutKind::flowchart},
        {"200 on battery: a scaled flowchart", none, battery, 200, false, HeroLayoutKind::flowchart},
        {"a display hub on the charger is never stacked", none, hubOnCharger, 300, false, HeroLayoutKind::flowchart},
        {"power through a display", none, viaDisplay, 300, false, HeroLayoutKind::flowchart},
        {"a device that fits", one, charger, 1000, false, HeroLayoutKind::flowchart},
        {"a device that does not fit", one, charger, 400, true, HeroLayoutKind::deviceList},
        {"a device on a narrow card with the charger: the list", one, charger, 300, true, HeroLayoutKind::deviceList},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseHeroLayout(c.rows, c.power, c.width, c.overflows), c.kind) << c.name;
    }
}

TEST(HeroCanvasTest, ANarrowCanvasWithADeviceDrawsTheListNeverAScaledFlowchart) {
    const HeroRows rows = drives(1);
    const HeroPowerFlags power = heroPowerFlags(true, false, ConnectionType::magsafe3);
    const PortLayout& layout = portLayout(MacModel::macBookPro);
    // The geometry must come from the same rows, power and width that are passed to the drawing
    // call below, since the layout is chosen from its overflow flag.
    const FlowchartGeometry geometry = computeFlowchart(rows, layout, power, 420, {});
    // Guards the premise: if the drive fitted into 420, the flowchart would be the right answer
    // and the check below would say nothing about the list.
    ASSERT_TRUE(geometry.overflows);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    // The return value tells which layout was drawn, and the caption confirms that the list really
    // reached the canvas.
    EXPECT_EQ(drawHeroCanvas(frame, {.rows = rows,
                                     .size = {420, 420},
                                     .power = power,
                                     .geometry = geometry,
                                     .adapterActual = 61.0,
                                     .adapterWatts = 96,
                                     .sysW = 14,
                                     .battW = 18}),
              HeroLayoutKind::deviceList);
    EXPECT_TRUE(drewText(fixture.texts(), "CONNECTED"));
}

}  // namespace
}  // namespace pelmox
