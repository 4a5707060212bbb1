/*
 * Checks how the hero's texts, symbols, pills and speed badges are cut, placed, coloured and
 * cached. Drawing goes to a recording canvas with fixed character widths, so positions can be
 * worked out by hand and read back from the recorded operations. Tests that share one cache
 * between several text objects count its misses to show which properties make up an entry's key.
 * Plain texts and symbols follow the text scale, while pills and badges keep their own size.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/SpeedBadge.h"

namespace pelmox {
namespace {

// The ellipsis counts towards the budget: nine letters with a budget of 8 keep seven and gain one
// ellipsis, and a budget of 1 leaves the ellipsis alone. Counting bytes or code points instead
// would split an emoji from its skin tone or a letter from its accent.
TEST(HeroTruncateTest, CutsToTheBudgetInUserPerceivedCharacters) {
    struct Case {
        const char* text;
        std::size_t budget;
        const char* expected;
    };
    const Case cases[] = {
        {"Keyboard", 8, "Keyboard"},
        {"Keyboards", 8, "Keyboar\u2026"},
        {"", 3, ""},
        {"ab", 1, "\u2026"},
        // A thumbs-up with a skin tone is two code points and one character.
        {"\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", 2, "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD"},
        {"ab\U0001F44D\U0001F3FDcd", 4, "ab\U0001F44D\U0001F3FD\u2026"},
        // A flag is two regional indicators; an accent may be a combining mark.
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7x", 2, "\U0001F1E9\U0001F1EA\u2026"},
        {"e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301e\u0301"},
        // Broken UTF-8 from a device name stays one replacement character per bad byte.
        {"ab\xff\xfe", 3, "ab\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncate(c.text, c.budget), c.expected) << c.text << " / " << c.budget;
    }
}

// One call of txt at y 50 with a text of equal letters, and where its left edge should land.
// Without maxW the text is not shortened.
struct TxtCase {
    int characters;  // 10 points each
    std::optional<double> maxW;
    TextAnchor anchor;
    double x;
    double expectedLeft;
    std::optional<CanvasRect> expectedClip;  // when the text is wider than its box
};

TEST(HeroCanvasTextTest, TxtPlacesTheTextByItsAnchorAndCentresItOnY) {
    const TxtCase cases[] = {
        {6, 100, TextAnchor::trailing, 300, 240, std::nullopt},
        // Wider than its room: cut to "aaaa…", 50 wide, not clipped.
        {8, 50, TextAnchor::center, 100, 75, std::nullopt},
        {6, std::nullopt, TextAnchor::center, 100, 70, std::nullopt},
        {6, std::nullopt, TextAnchor::leading, 100, 100, std::nullopt},
        {6, std::nullopt, TextAnchor::trailing, 100, 40, std::nullopt},
        // Unbounded texts are measured in a 400-point box.
        {45, std::nullopt, TextAnchor::leading, 10, 10, CanvasRect{10, 42.5, 400, 15}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        // Set before the first draw so that the text is measured at 10 points a letter, not at the
        // fixture's 7.
        fixture.canvas.characterWidth = 10;
        fixture.text.txt(std::string(static_cast<std::size_t>(c.characters), 'a'), 11, FontWeight::regular,
                         HeroPalette::textPrimary(), {c.x, 50}, c.anchor, c.maxW);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_DOUBLE_EQ(texts[0].baselineOrigin.x, c.expectedLeft) << c.characters;
        // Half the line height up from y gives the top, and the ascent of 12 leads down to the
        // baseline: 54.5.
        EXPECT_DOUBLE_EQ(texts[0].baselineOrigin.y, 50 - 7.5 + 12) << "centred vertically on y";
        const auto clips = fixture.canvas.all<RecordingCanvas::Clip>();
        if (c.expectedClip) {
            ASSERT_EQ(clips.size(), 1u) << c.characters;
            EXPECT_EQ(clips[0].rect, *c.expectedClip);
        } else {
            EXPECT_TRUE(clips.empty()) << c.characters;
        }
    }
}

TEST(HeroCanvasTextTest, ATextWiderThanItsRoomEndsInAnEllipsis) {
    struct Case {
        const char* text;
        double maxW;
        const char* drawn;
    };
    const Case cases[] = {
        {"Portable SSD", 120, "Portable SSD"},  // 84 wide: fits
        {"Portable SSD", 56, "Portabl\u2026"},
        {"Portable SSD", 7, "\u2026"},
        {"Portable SSD", 3, "\u2026"},  // nothing fits: the ellipsis alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxW);
        HeroDrawingFixture fixture;
        const CanvasRect rect = fixture.text.txt(c.text, 11, FontWeight::regular, HeroPalette::textPrimary(), {10, 50},
                                                 TextAnchor::leading, c.maxW);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.drawn);
        // Holds even for a room of 3, where the ellipsis itself is 7 wide: the returned rectangle
        // must not claim more than the caller allowed, since neighbours may be placed by it.
        EXPECT_LE(rect.width, c.maxW);
        EXPECT_TRUE(fixture.canvas.all<RecordingCanvas::Clip>().empty());
    }
}

TEST(HeroCanvasTextTest, TextsAreMeasuredOncePerLook) {
    // Two canvases of different appearance draw through one cache, so a hit across them would mean
    // that the appearance is missing from the key.
    RecordingCanvas dark(Appearance::dark), light(Appearance::light);
    // Declared before the text objects that draw through it, so it also outlives them.
    HeroTextCache cache;
    HeroCanvasText darkText(dark, cache, 1), lightText(light, cache, 1);
    const auto label = [](HeroCanvasText& text, const Color& color) {
        text.txt("USB-C", 7, FontWeight::regular, color, {10, 10}, TextAnchor::leading);
    };
    label(darkText, HeroPalette::textPrimary());
    label(darkText, HeroPalette::textPrimary());
    EXPECT_EQ(cache.misses, 1u) << "a steady label is served from the cache";
    label(darkText, HeroPalette::textSecondary());
    EXPECT_EQ(cache.misses, 2u) << "another colour is another entry";
    label(lightText, HeroPalette::textPrimary());
    EXPECT_EQ(cache.misses, 3u) << "the other appearance is another entry";
    HeroCanvasText largerText(dark, cache, 1.4);
    label(largerText, HeroPalette::textPrimary());
    EXPECT_EQ(cache.misses, 4u) << "another text scale is another entry";

    darkText.drawIcon("display", {50, 50}, 15, ThemeColors::blue());
    lightText.drawIcon("display", {50, 50}, 15, ThemeColors::blue());
    // Two draws add one miss: the dark canvas fills the entry and the light one reuses it.
    EXPECT_EQ(cache.misses, 5u) << "a symbol's entry does not depend on the appearance";
}

TEST(HeroCanvasTextTest, TextAndSymbolsFollowTheTextScalePillsAndBadgesDoNot) {
    for (const double scale : {0.8, 1.0, 1.4}) {
        HeroDrawingFixture fixture(Appearance::dark, scale);
        fixture.text.txt("Eth", 7, FontWeight::regular, HeroPalette::textPrimary(), {0, 0}, TextAnchor::leading);
        fixture.text.drawIcon("keyboard", {100, 100}, 15, HeroPalette::textPrimary());
        const double pillWidth = fixture.text.drawDevicePill("Hold", 100, 100, false, true, true).width;
        DeviceNode node;
        node.speed = USBDevice::USBSpeed::high;
        const double badgeWidth = drawSpeedBadge(fixture.text, node, 0, 0, TextAnchor::leading);

        // Recorded in drawing order: plain text, pill, badge. The icon is recorded as a symbol and
        // does not take a place here.
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].text, "Eth") << "the same text at every scale";
        // The recording canvas gives each character 7 points at any font size, so the scale shows
        // in the pixel size and not in the measured width.
        EXPECT_DOUBLE_EQ(texts[0].font.pixelSize, 7 * scale);
        EXPECT_DOUBLE_EQ(texts[1].font.pixelSize, 10) << "the pill keeps its size";
        EXPECT_DOUBLE_EQ(texts[2].font.pixelSize, 10) << "the badge keeps its size";
        const auto symbols = fixture.canvas.all<RecordingCanvas::Symbol>();
        ASSERT_EQ(symbols.size(), 1u);
        // The icon grows around its centre: at scale 1.4 it is 21 wide and starts at 100 - 10.5 =
        // 89.5.
        EXPECT_EQ(symbols[0].rect, (CanvasRect{100 - 7.5 * scale, 100 - 7.5 * scale, 15 * scale, 15 * scale}));
        // Four letters and 10 points of padding make 38 at each of the three scales; the badge has
        // seven characters and 8 points, which makes 57.
        EXPECT_DOUBLE_EQ(pillWidth, 4 * 7 + 10);
        EXPECT_DOUBLE_EQ(badgeWidth, 7 * 7 + 8);
    }
}

TEST(HeroCanvasTextTest, DevicePillIsTintedByHoldThenReversed) {
    struct Case {
        bool reversed;
        bool hold;
        std::string tint;
    };
    // Hold is tested first, so a pill that is both held and reversed is beige. Reversal changes
    // the tint just where hold is off.
    const Case cases[] = {
        {true, true, ThemeColors::beige().name()},
        {false, true, ThemeColors::beige().name()},
        {true, false, "hero.pill.reversed"},
        {false, false, DashboardColors::electricBlue().name()},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        fixture.text.drawDevicePill("Hold", 100, 50, c.reversed, c.hold, true);
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        // A pill is filled twice: an opaque background first, then the faint tint over it. In the
        // other order the background would hide the tint.
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].color, DashboardColors::windowBackground()) << "covers what lies behind";
        EXPECT_EQ(fills[1].color.name(), c.tint);
        EXPECT_DOUBLE_EQ(fills[1].opacity, 0.15);
        EXPECT_EQ(fixture.canvas.all<RecordingCanvas::Text>()[0].color.name(), c.tint);
    }
}

TEST(HeroCanvasTextTest, DevicePillKeyHoldsTextAndTintOnly) {
    RecordingCanvas dark(Appearance::dark), light(Appearance::light);
    HeroTextCache cache;
    HeroCanvasText darkText(dark, cache, 1), largeLightText(light, cache, 1.4);
    // Position and centring vary freely between pills with one entry, as they matter when the pill
    // is placed and not for its look.
    darkText.drawDevicePill("Hold", 0, 0, false, true, true);
    darkText.drawDevicePill("Hold", 0, 0, true, true, true);  // still beige: the same entry
    largeLightText.drawDevicePill("Hold", 0, 0, false, true, true);
    EXPECT_EQ(cache.misses, 1u) << "neither the appearance nor the text scale is part of a pill's look";
    darkText.drawDevicePill("Hold", 0, 0, true, false, true);
    darkText.drawDevicePill("Hold", 0, 0, false, false, true);
    // The reversed tint and the default blue add one entry each to the beige one.
    EXPECT_EQ(cache.misses, 3u) << "each tint is an entry";
}

TEST(HeroCanvasTextTest, DevicePillGeometry) {
    HeroDrawingFixture fixture;
    // "Hold": 28 wide, 15 high; the pill 10 wider and 4 taller.
    EXPECT_DOUBLE_EQ(fixture.text.drawDevicePill("Hold", 100, 50, false, true, true).width, 38);
    EXPECT_DOUBLE_EQ(fixture.text.drawDevicePill("Hold", 100, 50, false, true, false).width, 38);
    const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
    // Half the width left of x gives 100 - 19 = 81, and half the height above y gives 50 - 9.5 =
    // 40.5.
    EXPECT_EQ(bounds(fills[0].path), (CanvasRect{81, 40.5, 38, 19})) << "centred on x";
    // Each pill leaves two fills, so index 2 is the first fill of the second pill.
    EXPECT_EQ(bounds(fills[2].path), (CanvasRect{100, 40.5, 38, 19})) << "left edge on x";
    const auto strokes = fixture.canvas.all<RecordingCanvas::StrokedPath>();
    EXPECT_DOUBLE_EQ(strokes[0].style.opacity, 0.45);
    EXPECT_DOUBLE_EQ(strokes[0].style.width, 0.75);
    // The pill starts at 81 and its 10 points of padding are split evenly, so the text begins at
    // 86.
    EXPECT_DOUBLE_EQ(fixture.canvas.all<RecordingCanvas::Text>()[0].baselineOrigin.x, 86);
}

TEST(HeroSpeedBadgeTest, ShowsTheGenerationOfEachSpeed) {
    using Speed = USBDevice::USBSpeed;
    // The label depends on the speed alone here, as the nodes have no name. An unknown speed still
    // gets a badge, without a version number.
    const std::pair<Speed, const char*> cases[] = {
        {Speed::full, "USB 1.1"},          {Speed::low, "USB 1.0"},
        {Speed::high, "USB 2.0"},          {Speed::superSpeed, "USB 3.0"},
        {Speed::superSpeedPlus, "USB 3.1"}, {Speed::superSpeedPlusGen2x2, "USB 3.2"},
        {Speed::unknown, "USB"},
    };
    for (const auto& [speed, label] : cases) {
        HeroDrawingFixture fixture;
        DeviceNode node;
        node.speed = speed;
        drawSpeedBadge(fixture.text, node, 0, 20, TextAnchor::leading);
        EXPECT_EQ(fixture.texts(), std::vector<std::string>{label});
    }
}

TEST(HeroSpeedBadgeTest, TrailingBadgeEndsAtItsAnchor) {
    HeroDrawingFixture fixture;
    DeviceNode node;
    node.speed = USBDevice::USBSpeed::superSpeedPlus;
    const double width = drawSpeedBadge(fixture.text, node, 500, 20, TextAnchor::trailing);
    EXPECT_DOUBLE_EQ(width, 7 * 7 + 8);
    const auto plate = bounds(fixture.canvas.all<RecordingCanvas::FilledPath>()[0].path);
    // The plate has to end at the anchor, so its left edge is 500 - 57 = 443 and the text starts 4
    // points further in, at 447.
    EXPECT_DOUBLE_EQ(plate.x + plate.width, 500);
    // The plate is 1.5 points taller than the line of text on both sides: 15 + 3 = 18 high,
    // starting at 11.
    EXPECT_DOUBLE_EQ(plate.y, 20 - 7.5 - 1.5);
    EXPECT_DOUBLE_EQ(plate.height, 18);
    EXPECT_DOUBLE_EQ(fixture.canvas.all<RecordingCanvas::Text>()[0].baselineOrigin.x, 500 - width + 4);
}

TEST(HeroSpeedBadgeTest, EachAppearanceHasItsOwnEntryAndColours) {
    RecordingCanvas dark(Appearance::dark), light(Appearance::light);
    HeroTextCache cache;
    HeroCanvasText darkText(dark, cache, 1), lightText(light, cache, 1.4);
    DeviceNode node;
    node.speed = USBDevice::USBSpeed::high;
    drawSpeedBadge(darkText, node, 0, 0, TextAnchor::leading);
    drawSpeedBadge(darkText, node, 0, 0, TextAnchor::leading);
    drawSpeedBadge(lightText, node, 0, 0, TextAnchor::leading);
    // Three draws give two misses: the repeated dark badge is a hit. Pills differ here, as they
    // share one entry across appearances.
    EXPECT_EQ(cache.misses, 2u);
    // A colour carries both of its variants, so the light values can be read from what the dark
    // canvas recorded.
    const auto text = dark.all<RecordingCanvas::Text>()[0].color;
    EXPECT_EQ(text.dark(), (RGBAColor{0.533, 0.573, 0.651, 1}));
    EXPECT_EQ(text.light(), (RGBAColor{0, 0, 0, 0.5}));
    const auto plate = dark.all<RecordingCanvas::FilledPath>()[0].color;
    EXPECT_EQ(plate.dark(), (RGBAColor{1, 1, 1, 0.06}));
    EXPECT_EQ(plate.light(), (RGBAColor{0, 0, 0, 0.05}));
}

}  // namespace
}  // namespace pelmox
