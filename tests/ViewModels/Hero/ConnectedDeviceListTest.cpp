/*
 * Draws the connected-device list into a recording canvas and checks what was recorded: text
 * positions, fonts, colours, symbol boxes and clips. Tests with rows flatten nested devices
 * through rowsOf, make a frame from the fixture, draw, and read fixture.canvas afterwards, so the
 * reads must follow the drawing call. The numbers passed are the left edge, the right edge, the
 * top and the 30 points between rows. Expected widths and baselines rest on the fixture's fixed
 * character size, not on a real font.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "Models/Graphemes.h"
#include "HeroTestRows.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/ConnectedDeviceList.h"
#include "ViewModels/Hero/HeroDeviceText.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

using heroTest::device;
using heroTest::hub;
using heroTest::rowsOf;

// The fixture measures 7 points per character and lines 15 high with an ascent of 12, so a
// text centred on y has its baseline at y + 4.5.
constexpr double listBaselineBelowCentre = 4.5;

// Matches the whole string and returns a copy of the first hit, or nullopt. A name cut with an
// ellipsis is therefore not found by its full text.
std::optional<RecordingCanvas::Text> drawnText(const RecordingCanvas& canvas, const std::string& text) {
    for (const auto& drawn : canvas.all<RecordingCanvas::Text>()) {
        if (drawn.text == text) return drawn;
    }
    return std::nullopt;
}

// Takes the node by value, so it can wrap a device(...) expression and leaves the caller's node
// unchanged.
DeviceNode atBattery(DeviceNode node, std::int64_t level) {
    node.batteryLevel = level;
    return node;
}

TEST(ConnectedDeviceListTest, AnEmptyListDrawsOnlyTheCaption) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawConnectedDeviceList(frame, {}, 100, 400, 50, 30);
    // Comparing the whole list of texts makes any stray row text fail, not just a missing caption.
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"CONNECTED"}));
    const auto caption = drawnText(fixture.canvas, "CONNECTED");
    EXPECT_EQ(caption->baselineOrigin, (CanvasPoint{100, 50 + listBaselineBelowCentre}));
    EXPECT_DOUBLE_EQ(caption->font.pixelSize, 10);
    EXPECT_TRUE(fixture.canvas.all<RecordingCanvas::Symbol>().empty());
}

TEST(ConnectedDeviceListTest, RowsAreIndentedByDepthWithConnectorSymbolAndName) {
    DeviceNode deep = device("c", "Card Reader");
    // Three nested levels flatten to three rows, parent before child, so in this test a row's
    // index is also its depth.
    DeviceNode dock = hub("h", "USB Hub", {device("b", "Inner Hub", {deep}, USBDevice::DeviceType::hub)});
    const HeroRows rows = rowsOf({{1, dock}});
    ASSERT_EQ(rows.size(), 3u);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawConnectedDeviceList(frame, rows, 100, 400, 50, 30);

    const auto symbols = fixture.canvas.all<RecordingCanvas::Symbol>();
    ASSERT_EQ(symbols.size(), 3u);
    for (std::size_t depth = 0; depth < 3; ++depth) {
        SCOPED_TRACE(depth);
        // Each level indents by 16 and the first row is centred 22 below the top, 50 + 22 = 72.
        // For depth 2, x0 = 132 and y = 132: the symbol's box starts at 133, 125 and the name at
        // 154.
        const double x0 = 100 + 16.0 * static_cast<double>(depth);
        const double y = 72 + 30.0 * static_cast<double>(depth);
        EXPECT_EQ(symbols[depth].rect, (CanvasRect{x0 + 8 - 7, y - 7, 14, 14})) << "centred 8 right of the indent";
        const auto name = drawnText(fixture.canvas, rows[depth].node.name);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->baselineOrigin, (CanvasPoint{x0 + 22, y + listBaselineBelowCentre}));
    }
    EXPECT_EQ(symbols[0].color, HeroPalette::textTertiary()) << "a hub's symbol";
    EXPECT_EQ(drawnText(fixture.canvas, "USB Hub")->color, HeroPalette::textSecondary()) << "a hub's name";
    EXPECT_EQ(drawnText(fixture.canvas, "Card Reader")->color, HeroPalette::textPrimary());

    // The corner glyph is collected in drawing order, so connectors[1] belongs to the third row.
    // Its x of 122 is 10 left of that row's indent of 132.
    std::vector<CanvasPoint> connectors;
    for (const auto& text : fixture.canvas.all<RecordingCanvas::Text>()) {
        if (text.text == "\u2514") connectors.push_back(text.baselineOrigin);
    }
    ASSERT_EQ(connectors.size(), 2u) << "none for the top-level row";
    EXPECT_EQ(connectors[1], (CanvasPoint{122, 132 + listBaselineBelowCentre})) << "two levels deep: 22 right of left";
}

TEST(ConnectedDeviceListTest, BadgeAndBatteryTakeRoomFromTheRightAndTheNameKeepsForty) {
    DeviceNode fast = atBattery(device("f", "Portable SSD With A Long Name"), 64);
    fast.speed = USBDevice::USBSpeed::superSpeed;
    struct Case {
        const char* name;
        DeviceNode node;
        double right;
        double nameBox;  // the clip of an overflowing name: its maximum width
    };
    // The badge width is computed from the label itself, 7 per character plus 8 of padding, so the
    // test holds if the label's wording changes.
    const std::string badge(shortLabel(USBDevice::USBSpeed::superSpeed));
    const double badgeW = 7.0 * static_cast<double>(badge.size()) + 8;
    // The name starts at 122, which is the left edge 100 plus 22. From the right edge the badge, a
    // gap of 8, the 21 points of "64%" and another gap of 8 are taken off; what remains is the
    // name's box, with 40 as its floor.
    const Case cases[] = {
        {"nothing on the right: the name reaches the edge", device("p", "Portable SSD With A Long Name"), 250,
         250 - 122},
        {"badge and battery", fast, 300, 300 - badgeW - 8 - 21 - 8 - 122},
        {"too narrow: still 40", fast, 180, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroDrawingFixture fixture;
        auto frame = fixture.frame();
        drawConnectedDeviceList(frame, rowsOf({{1, c.node}}), 100, c.right, 50, 30);
        // The long name is cut to its box and ends in an ellipsis; nothing is clipped mid-letter.
        EXPECT_TRUE(fixture.canvas.all<RecordingCanvas::Clip>().empty());
        // The name is found by its first letters because its end is cut. In the 40-point box five
        // characters fit (35 points), which leaves "Port" and the ellipsis, so a longer prefix
        // would miss that case.
        std::optional<RecordingCanvas::Text> name;
        for (const auto& text : fixture.canvas.all<RecordingCanvas::Text>()) {
            if (text.text.starts_with("Port")) name = text;
        }
        ASSERT_TRUE(name);
        EXPECT_DOUBLE_EQ(name->baselineOrigin.x, 122);
        EXPECT_TRUE(name->text.ends_with("\u2026")) << name->text;
        // Graphemes are counted, not bytes: the ellipsis is one character wide but three bytes in
        // UTF-8. With a box of 128, 18 characters take 126 and a 19th would need 133, so the two
        // checks together admit exactly one length.
        EXPECT_LE(7.0 * static_cast<double>(graphemeCount(name->text)), c.nameBox);
        EXPECT_GT(7.0 * static_cast<double>(graphemeCount(name->text) + 1), c.nameBox) << "as long as fits";
        if (c.node.batteryLevel) {
            const auto battery = drawnText(fixture.canvas, "64%");
            ASSERT_TRUE(battery);
            EXPECT_DOUBLE_EQ(battery->baselineOrigin.x, c.right - badgeW - 8 - 21) << "right edge at the cursor";
            EXPECT_EQ(battery->font.design, FontDesign::monospaced);
        }
    }
}

TEST(ConnectedDeviceListTest, BatteryTextColourFollowsTheLevel) {
    struct Case {
        std::int64_t level;
        // Holds addresses of the theme's colours, which works because the accessors return
        // references and not temporaries.
        const Color* color;
    };
    // 60 and 59 pin the border between green and yellow: 60 itself still counts as green.
    const Case cases[] = {{100, &ThemeColors::beige()},
                          {60, &ThemeColors::green()},
                          {59, &ThemeColors::yellow()},
                          {24, &ThemeColors::red()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        HeroDrawingFixture fixture;
        auto frame = fixture.frame();
        const std::string text = std::to_string(c.level) + "%";
        const double width = 7.0 * static_cast<double>(text.size());
        // The chip is right-aligned at 300 and returns its left edge, from which further items can
        // be placed leftwards: 272 for "100%" (28 wide), 279 for "59%" (21 wide).
        EXPECT_DOUBLE_EQ(drawListBatteryChip(frame, c.level, 300, 80), 300 - width);
        const auto drawn = drawnText(fixture.canvas, text);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->color, *c.color);
    }
}

// The last row lies 22 + 9 × 30 = 292 below the top, so the row distance is not squeezed for a
// long list.
TEST(ConnectedDeviceListTest, TenRowsEndTwoHundredNinetyTwoBelowTheTop) {
    std::vector<std::pair<std::int64_t, DeviceNode>> ports;
    for (int i = 0; i < 10; ++i) ports.push_back({i + 1, device(std::to_string(i), "Device " + std::to_string(i))});
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawConnectedDeviceList(frame, rowsOf(ports), 0, 300, 10, 30);
    const auto last = drawnText(fixture.canvas, "Device 9");
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->baselineOrigin.y, 10 + 292 + listBaselineBelowCentre);
}

// Being a display wins over being a hub for the symbol's colour, while the name keeps the quieter
// colour of a hub.
TEST(ConnectedDeviceListTest, AUSBDisplayIsBlueEvenAsAHub) {
    const HeroRows rows = rowsOf({{1, hub("m", "LG UltraFine Monitor", {device("k", "Keyboard")})}});
    HeroDrawingFixture fixture(Appearance::light);
    auto frame = fixture.frame();
    drawConnectedDeviceList(frame, rows, 0, 300, 10, 30);
    const auto symbols = fixture.canvas.all<RecordingCanvas::Symbol>();
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0].color, ThemeColors::blue());
    EXPECT_EQ(drawnText(fixture.canvas, "LG UltraFine Monitor")->color, HeroPalette::textSecondary());
}

// At 7 points per character the full name needs 196 of the 278 points between 22 and 300. It would
// fit, so the shorter wording comes from a naming rule and not from lack of room.
TEST(ConnectedDeviceListTest, NamesAreShortenedAndSymbolsFollowTheHerosRules) {
    const HeroRows rows = rowsOf({{1, device("k", "Magic Keyboard with Touch ID")}});
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawConnectedDeviceList(frame, rows, 0, 300, 10, 30);
    EXPECT_TRUE(drawnText(fixture.canvas, "Magic Keyboard (TID)"));
    EXPECT_FALSE(drawnText(fixture.canvas, "Magic Keyboard with Touch ID"));
    const auto symbols = fixture.canvas.all<RecordingCanvas::Symbol>();
    ASSERT_EQ(symbols.size(), 1u);
    // The expected symbol is asked of the shared lookup instead of being spelled out, so the list
    // must agree with it whatever symbol it picks.
    EXPECT_EQ(symbols[0].name, sfSymbolForUSBDevice(device("k", "Magic Keyboard with Touch ID")));
}

}  // namespace
}  // namespace pelmox
