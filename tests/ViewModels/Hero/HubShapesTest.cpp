/*
 * Monitors and docks are drawn onto a recording canvas, and the tests read back the recorded
 * fills, lines and texts. Slots are recognised by their size, and texts and lines by their place
 * in the drawing order, so changing that order breaks these tests even when the picture looks the
 * same. Each case uses a fresh fixture because the recording keeps everything drawn to it. Text
 * positions rest on the canvas's fixed character size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/HubShapes.h"

namespace pelmox {
namespace {

// A monitor whose body spans x 100…280 and y 100…220 (midY 160), stand below to 242.
constexpr CanvasRect monitorRect{100, 100, 180, 142};

// The port slots drawn: the 4 × 8 rectangles.
std::vector<CanvasRect> slotsOf(const RecordingCanvas& canvas) {
    // The recorded order is kept, so expected lists name the device slots first and then the
    // single slot on the opposite edge. Sizes are compared exactly, which works here because the
    // coordinates are whole numbers.
    std::vector<CanvasRect> slots;
    for (const auto& fill : canvas.all<RecordingCanvas::FilledPath>()) {
        const CanvasRect box = bounds(fill.path);
        if (box.width == 4 && box.height == 8) slots.push_back(box);
    }
    return slots;
}

// A drawn text's centre from its baseline (7 points a character, lines 15 high, ascent 12).
CanvasPoint textCenter(const RecordingCanvas::Text& text) {
    return {text.baselineOrigin.x + 3.5 * static_cast<double>(text.text.size()), text.baselineOrigin.y - 4.5};
}

TEST(MonitorTest, PortsAreHeldInsideTheBodyAndLabelled) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    // Port heights 90 and 260 lie outside the body and are held to 108 and 194, which is 8 below
    // the top and 8 above the chin line at 202. Slots are centred on their height, so 108 gives a
    // top of 104.
    drawMonitor(frame, monitorRect, "LG UltraFine", {90, 150, 260, 260}, false, std::nullopt);
    EXPECT_EQ(slotsOf(fixture.canvas), (std::vector<CanvasRect>{{274, 104, 4, 8},
                                                                {274, 146, 4, 8},
                                                                {274, 190, 4, 8},
                                                                {274, 190, 4, 8},  // clamped onto each other
                                                                {102, 156, 4, 8}}));
    const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
    ASSERT_EQ(texts.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].text, "USB-C");
        // The label is 35 wide, five characters of 7, so adding 35 to its start gives its right
        // end.
        EXPECT_DOUBLE_EQ(texts[i].baselineOrigin.x + 35, 269) << "right end 5 left of the slot";
        EXPECT_DOUBLE_EQ(texts[i].font.pixelSize, 8);
    }
    EXPECT_EQ(texts[4].text, "USB-C");
    // On the left the label starts 5 past the slot's inner edge: 102 + 4 + 5.
    EXPECT_DOUBLE_EQ(texts[4].baselineOrigin.x, 111);
    // The name keeps clear of the port labels (their inner ends at 146 and 234): 80 points of
    // room, so "LG UltraFine" (84 here) is cut with an ellipsis, centred.
    EXPECT_EQ(texts[5].text, "LG UltraFi\u2026");
    EXPECT_DOUBLE_EQ(texts[5].baselineOrigin.x, 190 - 77.0 / 2);
    // The name's centre is at 156, 4 above the body's middle. Half a line up and the ascent down
    // turn that into the baseline.
    EXPECT_DOUBLE_EQ(texts[5].baselineOrigin.y, 156 - 7.5 + 12);
    EXPECT_GE(texts[5].baselineOrigin.x, 146 + 4);
    EXPECT_LE(texts[5].baselineOrigin.x + 77, 234 - 4);
    EXPECT_EQ(texts[5].font.weight, FontWeight::semibold);
}

TEST(MonitorTest, EmptyPortsDrawOnlyTheInputPortNameAndStand) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawMonitor(frame, monitorRect, "", {}, false, std::nullopt);
    EXPECT_EQ(slotsOf(fixture.canvas), (std::vector<CanvasRect>{{102, 156, 4, 8}}));
    // An empty name is still recorded as a text, which keeps the input label first and the name
    // second.
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"USB-C", ""}));
    const auto lines = fixture.canvas.all<RecordingCanvas::Line>();
    ASSERT_EQ(lines.size(), 3u) << "highlight, chin, neck";
    EXPECT_EQ(lines[1].from, (CanvasPoint{110, 202}));
    EXPECT_EQ(lines[2].from, (CanvasPoint{190, 220}));
    EXPECT_EQ(lines[2].to, (CanvasPoint{190, 230}));
    EXPECT_DOUBLE_EQ(lines[2].style.width, 3);
    const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
    // The foot is the last fill. It is centred under the neck at 190 and ends at 242, the bottom
    // of the whole rectangle.
    EXPECT_EQ(bounds(fills.back().path), (CanvasRect{168, 230, 44, 12})) << "the foot";
}

TEST(MonitorTest, RecognisedModelsTakeTB3) {
    // The match ignores case and accepts more text around the model name, but "Studio" alone is
    // not enough.
    const std::pair<std::string, std::string> cases[] = {
        {"Apple Studio Display", "TB3"}, {"PRO DISPLAY XDR", "TB3"}, {"studio DISPLAY 2", "TB3"},
        {"Dell U2723QE", "USB-C"},       {"Studio", "USB-C"},        {"", "USB-C"},
    };
    for (const auto& [name, label] : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame();
        drawMonitor(frame, monitorRect, name, {}, false, std::nullopt);
        // Without device ports the first text is the input port's label, the one the model name
        // decides.
        EXPECT_EQ(fixture.texts().front(), label) << name;
    }
}

TEST(MonitorTest, PowerSourceRaisesTheNameAndShowsTheWattageOnlyWhenBothHold) {
    struct Case {
        bool source;
        std::optional<std::string> watts;
        double nameY;
        bool wattage;
    };
    // Being the source lifts the name by 8, from 156 to 148, whether or not a wattage is known.
    // The wattage then goes 16 below the name, at 164.
    const Case cases[] = {
        {true, "96W rated", 148, true},
        {true, std::nullopt, 148, false},
        {false, "96W rated", 156, false},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture(Appearance::light);
        auto frame = fixture.frame();
        drawMonitor(frame, monitorRect, "Display", {}, c.source, c.watts);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), c.wattage ? 3u : 2u);
        EXPECT_DOUBLE_EQ(textCenter(texts[1]).y, c.nameY);
        if (!c.wattage) continue;
        EXPECT_EQ(texts[2].text, "96W rated");
        EXPECT_EQ(textCenter(texts[2]), (CanvasPoint{190, 164}));
        EXPECT_DOUBLE_EQ(texts[2].font.pixelSize, 11);
        // The blue is faded by a different factor for each appearance, so both are resolved
        // whatever the fixture was set to.
        EXPECT_EQ(texts[2].color.resolved(Appearance::light).alpha, ThemeColors::blue().light().alpha * 0.55);
        EXPECT_EQ(texts[2].color.resolved(Appearance::dark).alpha, ThemeColors::blue().dark().alpha * 0.7);
    }
}

TEST(MonitorTest, ColoursFollowTheAppearance) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawMonitor(frame, monitorRect, "Display", {150}, false, std::nullopt);
    const auto gradient = fixture.canvas.all<RecordingCanvas::GradientFill>()[0].gradient;
    EXPECT_EQ(gradient.start, (CanvasPoint{100, 100}));
    // The gradient ends at the body's lower right corner, 220, and not at the rectangle's bottom,
    // 242, so the stand has no part in it.
    EXPECT_EQ(gradient.end, (CanvasPoint{280, 220}));
    EXPECT_EQ(gradient.stops[0].color.dark(), (RGBAColor{0.20, 0.20, 0.20, 1}));
    EXPECT_EQ(gradient.stops[0].color.light(), (RGBAColor{0.82, 0.82, 0.82, 1}));
    EXPECT_EQ(gradient.stops[1].color.dark(), (RGBAColor{0.14, 0.14, 0.14, 1}));
    EXPECT_EQ(gradient.stops[1].color.light(), (RGBAColor{0.72, 0.72, 0.72, 1}));
    // With one device port the first text is that port's label.
    const auto label = fixture.canvas.all<RecordingCanvas::Text>()[0].color;
    EXPECT_EQ(label.light(), (RGBAColor{0.45, 0.40, 0.30, 0.7}));
    EXPECT_EQ(label.dark(), (RGBAColor{0.92, 0.88, 0.78, 0.6}));
    const auto lines = fixture.canvas.all<RecordingCanvas::Line>();
    EXPECT_EQ(lines[1].style.color.light(), (RGBAColor{0, 0, 0, 0.06})) << "chin";
    EXPECT_EQ(lines[1].style.color.dark(), (RGBAColor{1, 1, 1, 0.05}));
}

TEST(DockTest, PlateSpansItsRowsAndHoldsItsSlotsInside) {
    struct Case {
        std::vector<double> rows;
        PortLayout::Side side;
        double uplinkY;
        CanvasRect plate;
        std::vector<CanvasRect> slots;  // device slots, then the uplink
    };
    // The plate starts 20 above the first row and ends 38 below the last: rows at 100 and 200 give
    // 80 to 238, a height of 158. One row would give 58 but gets 60. Device slots lie on the named
    // side and the uplink on the other, each 2 in from its edge, so a left dock swaps the two
    // columns.
    const Case cases[] = {
        {{100}, PortLayout::Side::right, 100, {300, 80, 38, 60}, {{332, 96, 4, 8}, {302, 96, 4, 8}}},
        {{100, 200},
         PortLayout::Side::right,
         150,
         {300, 80, 38, 158},
         {{332, 96, 4, 8}, {332, 196, 4, 8}, {302, 146, 4, 8}}},
        // The uplink far above and below the plate is held 8 inside its edges.
        {{100}, PortLayout::Side::left, 10, {300, 80, 38, 60}, {{302, 96, 4, 8}, {332, 84, 4, 8}}},
        {{100}, PortLayout::Side::left, 400, {300, 80, 38, 60}, {{302, 96, 4, 8}, {332, 128, 4, 8}}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame();
        drawDockShape(frame, 300, 338, c.rows, c.side, c.uplinkY);
        EXPECT_EQ(dockPlate(300, 338, c.rows), c.plate);
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        // The shadow has to be the first fill so that the plate covers all but its 3-point offset.
        EXPECT_EQ(bounds(fills[0].path), (CanvasRect{c.plate.x + 3, c.plate.y + 3, c.plate.width, c.plate.height}))
            << "the shadow";
        EXPECT_EQ(slotsOf(fixture.canvas), c.slots);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Dock");
        // The title is centred between the plate's edges, (300 + 338) / 2, and 12 below its top,
        // so it moves with the first row.
        EXPECT_EQ(textCenter(texts[0]), (CanvasPoint{319, c.plate.y + 12}));
        EXPECT_DOUBLE_EQ(texts[0].font.pixelSize, 9);
    }
    HeroDrawingFixture empty;
    auto frame = empty.frame();
    drawDockShape(frame, 300, 338, {}, PortLayout::Side::right, 100);
    // Without rows there is no height to span, so nothing is drawn, not even the title or the
    // uplink slot.
    EXPECT_TRUE(empty.canvas.operations.empty());
}

}  // namespace
}  // namespace pelmox
