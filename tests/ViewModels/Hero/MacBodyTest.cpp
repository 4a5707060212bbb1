/*
 * Drives the Mac body and port drawing functions against a recording canvas, then reads back the
 * recorded paths, lines and texts and compares them with exact coordinates and colours. Each
 * drawing case builds a fresh fixture, so the indices into the recorded lists start at zero and
 * depend on the drawing order. Expected port heights come from one shared body rectangle. The last
 * two tests draw nothing: they check how a port index is read from a child and a parent number,
 * and how a device is recognised as a network one by its name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "ViewModels/Hero/HeroDeviceRules.h"
#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacPicture.h"

namespace pelmox {
namespace {

// The right edge is at 310 and the bottom at 220; several literal coordinates below depend on
// these numbers.
constexpr CanvasRect body{100, 50, 210, 170};

// Turns a fraction of the body height into a canvas height: 0.22 gives 50 + 170 × 0.22 = 87.4.
double portY(double position) { return body.y + body.height * position; }

TEST(MacPortsTest, DrawsOnlyThePortsAtActiveHeights) {
    const PortLayout layout{.left = {{PortSpec::Kind::magsafe, 0.22}, {PortSpec::Kind::usbC, 0.40}},
                            .right = {{PortSpec::Kind::hdmi, 0.40}, {PortSpec::Kind::ethernet, 0.7}}};
    struct Case {
        std::vector<double> active;
        std::vector<std::string> labels;
    };
    // A height that meets no port, such as 0.5, draws nothing. In the last row the heights come as
    // 0.7 then 0.22 but the labels as MagSafe then Eth, so the order follows the layout, left side
    // first.
    const Case cases[] = {
        {{}, {}},
        {{portY(0.5)}, {}},
        {{portY(0.22)}, {"MagSafe"}},
        // The same height on both sides draws both.
        {{portY(0.40)}, {"USB-C", "HDMI"}},
        {{portY(0.7), portY(0.22)}, {"MagSafe", "Eth"}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        drawMacPorts(fixture.text, layout, body, c.active);
        EXPECT_EQ(fixture.texts(), c.labels);
        EXPECT_EQ(fixture.canvas.all<RecordingCanvas::FilledPath>().size(), c.labels.size()) << "one slot per label";
    }
    HeroDrawingFixture empty;
    drawMacPorts(empty.text, PortLayout{}, body, {portY(0.22)});
    EXPECT_TRUE(empty.canvas.operations.empty());
}

TEST(MacPortsTest, CompactModesDrawTheChargingPortBesideItsSlot) {
    struct Case {
        MacModel model;
        std::string label;
        bool left;
        double position;
        double slotWidth;
        double slotHeight;
    };
    const Case cases[] = {
        {MacModel::macBookPro, "MagSafe", true, 0.22, 4, 9},
        {MacModel::iMac, "USB-C", false, 0.28, 4, 8},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        const double y = chargingPortY(c.model, body);
        EXPECT_DOUBLE_EQ(y, portY(c.position));
        drawMacPorts(fixture.text, portLayout(c.model), body, {y});
        ASSERT_EQ(fixture.texts(), std::vector<std::string>{c.label});
        // The slot sits 2 inside the body edge: x is 102 on the left and 310 − 2 − 4 = 304 on the
        // right.
        const double slotX = c.left ? body.x + 2 : body.x + body.width - 2 - c.slotWidth;
        const auto slot = fixture.canvas.all<RecordingCanvas::FilledPath>()[0];
        EXPECT_EQ(bounds(slot.path), (CanvasRect{slotX, y - c.slotHeight / 2, c.slotWidth, c.slotHeight}));
        const auto text = fixture.canvas.all<RecordingCanvas::Text>()[0];
        // The expected width is 7 per character, so USB-C takes 35 and, on the right, starts at
        // 304 − 4 − 35 = 265.
        const double labelWidth = 7.0 * static_cast<double>(c.label.size());
        const double labelX = c.left ? slotX + c.slotWidth + 4 : slotX - 4 - labelWidth;
        EXPECT_DOUBLE_EQ(text.baselineOrigin.x, labelX);
        EXPECT_DOUBLE_EQ(text.font.pixelSize, 7);
    }
}

TEST(MacPortsTest, PortKindsHaveTheirLabels) {
    using K = PortSpec::Kind;
    const std::pair<K, const char*> cases[] = {{K::magsafe, "MagSafe"}, {K::usbC, "USB-C"}, {K::hdmi, "HDMI"},
                                               {K::ethernet, "Eth"},    {K::sdCard, "SD"},  {K::headphone, "Jack"},
                                               {K::usbA, "USB-A"}};
    for (const auto& [kind, label] : cases) EXPECT_EQ(portKindLabel(kind), label);
}

TEST(MacBodyTest, LaptopsAloneHaveAHingeLine) {
    for (const MacModel model : allMacModels) {
        HeroDrawingFixture fixture;
        drawMacBody(fixture.canvas, model, body);
        const auto lines = fixture.canvas.all<RecordingCanvas::Line>();
        // The assertion must stop the test here, because for laptops the second line is read by
        // index below.
        ASSERT_EQ(lines.size(), isLaptop(model) ? 2u : 1u) << caseName(model);
        EXPECT_EQ(lines[0].from, (CanvasPoint{108, 50.75})) << "the top highlight";
        if (isLaptop(model)) {
            // The hinge is inset 14 from both sides and lies 5 above the bottom: 310 − 14 = 296
            // and 220 − 5 = 215.
            EXPECT_EQ(lines[1].from, (CanvasPoint{114, 215}));
            EXPECT_EQ(lines[1].to, (CanvasPoint{296, 215}));
        }
    }
}

TEST(MacBodyTest, ShadowGradientAndOutlineFollowTheAppearance) {
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        HeroDrawingFixture fixture(appearance);
        drawMacBody(fixture.canvas, MacModel::macMini, body);
        // The shadow is the first fill, so it lies under the later ones; it has the body's size,
        // moved by 3 both ways.
        const auto shadow = fixture.canvas.all<RecordingCanvas::FilledPath>()[0];
        EXPECT_EQ(bounds(shadow.path), (CanvasRect{103, 53, 210, 170}));
        EXPECT_DOUBLE_EQ(shadow.color.resolved(appearance).alpha, isDark(appearance) ? 0.25 : 0.06);
        const auto gradient = fixture.canvas.all<RecordingCanvas::GradientFill>()[0].gradient;
        EXPECT_EQ(gradient.start, (CanvasPoint{100, 50}));
        EXPECT_EQ(gradient.end, (CanvasPoint{310, 220}));
        EXPECT_DOUBLE_EQ(gradient.stops[0].color.resolved(appearance).red, isDark(appearance) ? 0.20 : 0.82);
        EXPECT_DOUBLE_EQ(gradient.stops[1].color.resolved(appearance).red, isDark(appearance) ? 0.14 : 0.72);
        const auto outline = fixture.canvas.all<RecordingCanvas::StrokedPath>()[0].style;
        EXPECT_DOUBLE_EQ(outline.width, 1.5);
        EXPECT_EQ(outline.color.resolved(appearance),
                  isDark(appearance) ? (RGBAColor{1, 1, 1, 0.12}) : (RGBAColor{0, 0, 0, 0.16}));
    }
}

TEST(MacBodyTest, InnerBevelStopsWhereTheCornersBegin) {
    HeroDrawingFixture fixture;
    // Each strip is inset by 3 at both ends, half the 6 passed in, which leaves a width of 60 − 6
    // = 54. The bottom strip ends 0.5 above the lower edge: 66 − 0.5 − 0.6 = 64.9.
    drawInnerBevel(fixture.canvas, {10, 20, 60, 46}, 6);
    const auto strips = fixture.canvas.all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(strips.size(), 2u);
    const CanvasRect top = bounds(strips[0].path), bottom = bounds(strips[1].path);
    EXPECT_DOUBLE_EQ(top.x, 13);
    EXPECT_DOUBLE_EQ(top.y, 20.5);
    EXPECT_DOUBLE_EQ(top.width, 54);
    EXPECT_NEAR(top.height, 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(bottom.x, 13);
    EXPECT_NEAR(bottom.y, 64.9, 1e-9);
    EXPECT_DOUBLE_EQ(strips[1].color.dark().alpha, 0.55 * 0.55);
    EXPECT_DOUBLE_EQ(strips[1].color.light().alpha, 0.12 * 0.2);
}

TEST(HeroDeviceRulesTest, PortIndexReadsTheLowestDifferingGroup) {
    struct Case {
        std::int64_t child;
        std::int64_t parent;
        std::optional<int> expected;
    };
    // A group is one hex digit, counted within the lowest eight. 0x14120000 and 0x14000000 differ
    // in two digits, 1 and 2, and the lower one, 2, is the answer; equal numbers give no index.
    const Case cases[] = {
        {0x14100000, 0x14100000, std::nullopt},
        {0x00040000, 0x00000000, 4},
        {0x14130000, 0x14100000, 3},
        {0x14120000, 0x14000000, 2},  // two tiers down: the lowest differing group
        {0x714100000, 0x14100000, std::nullopt},  // above the eighth group
        {0x1410000F, 0x14100000, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portIndex(c.child, c.parent), c.expected) << std::hex << c.child << " " << c.parent;
    }
}

TEST(HeroDeviceRulesTest, NetworkDevicesByNameInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"USB 10/100/1000 LAN", true}, {"AX88179A", true}, {"Realtek USB GbE", true},
        {"Thunderbolt Ethernet", true}, {"Network Adapter", true}, {"Planet Hub", true},
        {"Magic Keyboard", false},     {"", false},
    };
    for (const auto& [name, expected] : cases) {
        // Only the name is set, so the verdict rests on it alone; an empty name must give false.
        DeviceNode node;
        node.name = name;
        EXPECT_EQ(isNetworkDevice(node), expected) << name;
    }
}

}  // namespace
}  // namespace pelmox
