/*
 * Checks the contents of the Mac picture: the stack of name, system load pill, cable and battery,
 * the badges drawn with it, and the palette rules that colour them. Drawing goes to a recording
 * canvas, so tests read texts and fills back by index in drawing order. Moving parts go a second
 * way: a draw call queues cable pulses and effects, pending() shows the queued pulses, and live
 * effects are counted after commit(). A text cache counts its misses, which shows whether a
 * repeated frame measures text again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "Models/CachedFormatters.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/MacInternals.h"
#include "ViewModels/Hero/MacPicture.h"
#include "ViewModels/Hero/SystemPill.h"
#include "ViewModels/Shared/BadgeStyle.h"

namespace pelmox {
namespace {

// The centre line is x = 205. Heights expected below are offsets from the top at 50, such as 68
// for the name, 18 down.
constexpr CanvasRect macBody{100, 50, 210, 170};

// The centre of a drawn text from its baseline (lines 15 high, ascent 12).
CanvasPoint centerOf(const RecordingCanvas::Text& text, double characterWidth = 7) {
    // size() counts bytes, not characters: the minus sign U+2212 takes three in UTF-8, so the x
    // result holds for plain ASCII texts, and the wattage checks use only y.
    const double width = characterWidth * static_cast<double>(text.text.size());
    return {text.baselineOrigin.x + width / 2, text.baselineOrigin.y - 12 + 7.5};
}

TEST(MacInternalsTest, LaptopStacksNamePillCableAndBattery) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame(MacModel::macBookPro);
    drawMacInternals(frame, macBody, 12, 64, PowerPhase::charging, 20);
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"MACBOOK PRO", "SYSTEM", "\u221212W", "64%"}));
    const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
    EXPECT_EQ(centerOf(texts[0]), (CanvasPoint{205, 68}));
    EXPECT_DOUBLE_EQ(texts[0].font.pixelSize, 10);
    EXPECT_DOUBLE_EQ(texts[0].font.tracking, 1.8);
    EXPECT_EQ(texts[0].font.weight, FontWeight::semibold);
    EXPECT_DOUBLE_EQ(centerOf(texts[3], 7.0 * 3 / 3).y, 168) << "the percentage on the module's middle";
    const auto& jobs = fixture.pulses.pending();
    ASSERT_EQ(jobs.size(), 1u) << "the internal cable carries a pulse";
    // The cable runs from the pill's lower edge at 130 down to 156. While charging, the pulse
    // travels in that direction, so it is not reversed.
    EXPECT_EQ(jobs[0].segments[0].from, (CanvasPoint{205, 130}));
    EXPECT_EQ(jobs[0].segments[0].to, (CanvasPoint{205, 156}));
    EXPECT_FALSE(jobs[0].reversed);
    EXPECT_EQ(jobs[0].color, ThemeColors::blue());
    // The phase depends on the cable's midpoint, x 205 and y (130 + 156) / 2 = 143, giving 0.615 +
    // 1.144 = 1.759.
    EXPECT_DOUBLE_EQ(jobs[0].phase, 0.003 * 205 + 0.008 * 143);
}

TEST(MacInternalsTest, DesktopShowsACPowerWhereTheBatteryWouldBe) {
    for (const MacModel model : {MacModel::macStudio, MacModel::macPro, MacModel::macMini, MacModel::iMac,
                                 MacModel::unknown}) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame(model);
        // A 30 W drain would give a laptop an orange cable with a pulse; a desktop must show
        // neither, whatever battery values it is passed.
        drawMacInternals(frame, macBody, 40, 5, PowerPhase::draining, -30);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 4u) << caseName(model);
        EXPECT_EQ(texts[3].text, "AC POWER");
        EXPECT_EQ(centerOf(texts[3]), (CanvasPoint{205, 168})) << "38 below the pill";
        EXPECT_DOUBLE_EQ(texts[3].font.tracking, 1.4);
        EXPECT_TRUE(fixture.pulses.pending().empty()) << "no cable";
        EXPECT_TRUE(fixture.canvas.all<RecordingCanvas::PathClip>().empty()) << "no battery fill";
    }
}

// A laptop whose battery is out (the simulated Mac's "battery.installed" false) reads on mains:
// its Mac shows "AC POWER", not a gauge at 0 %.
TEST(MacInternalsTest, ALaptopWithoutABatteryShowsNoBattery) {
    for (const MacModel model : {MacModel::macBookPro, MacModel::macBookAir, MacModel::macBookNeo}) {
        SCOPED_TRACE(caseName(model));
        HeroDrawingFixture fixture;
        // The display's text, raw value and phase agree with the arguments passed below, so a
        // gauge drawn from either source would show 0% and be found.
        fixture.display.batteryPercent = "0%";
        fixture.display.batteryPercentageRaw = 0;
        fixture.display.phase = PowerPhase::noBattery;
        auto frame = fixture.frame(model);
        drawMacInternals(frame, macBody, 14, 0, PowerPhase::noBattery, 0);
        const auto texts = fixture.texts();
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "0%"), texts.end()) << "no battery gauge";
        EXPECT_NE(std::find(texts.begin(), texts.end(), "AC POWER"), texts.end());
    }
}

TEST(MacInternalsTest, WideMacScalesTheInternals) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame(MacModel::macBookAir);
    drawMacInternals(frame, {0, 0, 420, 300}, 12, 64, PowerPhase::charging, 0);
    const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
    EXPECT_DOUBLE_EQ(texts[0].font.pixelSize, 15.5);
    // Shapes double with the body: 60 by 46 becomes 120 by 92, centred on x = 210. The name grows
    // less, from 10 to 15.5.
    EXPECT_EQ(bounds(fixture.canvas.all<RecordingCanvas::FilledPath>()[0].path), (CanvasRect{150, 68, 120, 92}))
        << "the pill's casing";
    for (const double narrow : {180.0, 210.0}) {
        HeroDrawingFixture same;
        auto sameFrame = same.frame(MacModel::macBookAir);
        drawMacInternals(sameFrame, {0, 0, narrow, 170}, 12, 64, PowerPhase::charging, 0);
        EXPECT_DOUBLE_EQ(same.canvas.all<RecordingCanvas::Text>()[0].font.pixelSize, 10) << narrow;
    }
}

TEST(MacInternalsTest, CablePulseNeedsMoreThanHalfAWattAndMotion) {
    struct Case {
        double battW;
        PowerPhase phase;
        bool reduceMotion;
        bool pulse;
        bool reversed;
        std::string colour;
    };
    // The limit is exclusive: exactly 0.5 W gives no pulse. The sign of the power sets direction
    // and colour even against the phase, so −3 W while full runs reversed and orange. At 25 W only
    // reduced motion holds the pulse back.
    const Case cases[] = {
        {-0.4, PowerPhase::draining, false, false, false, ThemeColors::orange().name()},
        {-3, PowerPhase::full, false, true, true, ThemeColors::orange().name()},
        {0.5, PowerPhase::charging, false, false, false, ThemeColors::blue().name()},
        {25, PowerPhase::charging, true, false, false, ThemeColors::blue().name()},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame(MacModel::macBookPro, c.reduceMotion);
        drawMacInternals(frame, macBody, 12, 64, c.phase, c.battW);
        ASSERT_EQ(fixture.pulses.pending().size(), c.pulse ? 1u : 0u) << c.battW;
        if (c.pulse) EXPECT_EQ(fixture.pulses.pending()[0].reversed, c.reversed);
        // The cable's caps carry the battery colour.
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        // rfind(text, 0) == 0 tests for a prefix, so a shade whose name extends the theme colour's
        // name also counts. The width of 3 picks the caps out of the other fills.
        const bool capped = std::any_of(fills.begin(), fills.end(), [&](const auto& fill) {
            return fill.color.name().rfind(c.colour, 0) == 0 && bounds(fill.path).width == 3;
        });
        EXPECT_TRUE(capped) << c.battW;
    }
}

TEST(MacInternalsTest, ReduceMotionRecordsNothingThatMoves) {
    HeroDrawingFixture fixture;
    fixture.display.phase = PowerPhase::thermalHold;
    auto frame = fixture.frame(MacModel::macBookPro, true);
    // A 90 W load and a 20 W drain would otherwise start the pill's glow and the cable's pulse, so
    // this frame has motion to suppress.
    drawMacInternals(frame, macBody, 90, 10, PowerPhase::thermalHold, -20);
    fixture.pulses.commit();
    EXPECT_TRUE(fixture.pulses.live().empty());
    EXPECT_EQ(fixture.pulses.liveEffectCount(), 0u);
    EXPECT_FALSE(fixture.canvas.all<RecordingCanvas::GradientFill>().empty()) << "still parts are drawn";
}

TEST(MacInternalsTest, MacBatteryColourRule) {
    struct Case {
        double battW;
        PowerPhase phase;
        double percent;
        const Color& expected;
    };
    // Power leaving the battery gives orange even at −0.4 W, too little for a pulse, and even when
    // the phase is full. Supplementing is orange at 0 W. Holds are beige, except the thermal one,
    // which is yellow. While charging, the level decides: 20 gives red and 20.5 stays blue. A
    // missing battery reads red at 0.
    const Case cases[] = {
        {-0.4, PowerPhase::draining, 50, ThemeColors::orange()},
        {-3, PowerPhase::full, 100, ThemeColors::orange()},
        {0, PowerPhase::supplementing, 50, ThemeColors::orange()},
        {0, PowerPhase::full, 100, ThemeColors::blue()},
        {0, PowerPhase::onHold, 80, ThemeColors::beige()},
        {0, PowerPhase::chargeLimitHold, 80, ThemeColors::beige()},
        {0, PowerPhase::thermalHold, 80, ThemeColors::yellow()},
        {5, PowerPhase::charging, 20, ThemeColors::red()},
        {5, PowerPhase::charging, 20.5, ThemeColors::blue()},
        {0, PowerPhase::noBattery, 0, ThemeColors::red()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeroPalette::macBatteryColor(c.battW, c.phase, c.percent), c.expected)
            << c.battW << " " << c.percent;
    }
}

TEST(MacInternalsTest, ThermalBadgeBelowTheBatteryUnlessNominal) {
    for (const char* thermal : {"Nominal", "Fair", "Serious", "Critical"}) {
        HeroDrawingFixture fixture;
        fixture.display.thermalStateText = thermal;
        fixture.display.thermalStateColor = ThemeColors::orange();
        auto frame = fixture.frame(MacModel::macBookPro);
        drawMacInternals(frame, macBody, 12, 64, PowerPhase::charging, 0);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        if (std::string(thermal) == "Nominal") {
            EXPECT_EQ(texts.size(), 4u);
            continue;
        }
        ASSERT_EQ(texts.size(), 5u) << thermal;
        EXPECT_EQ(texts[4].text, thermal);
        EXPECT_DOUBLE_EQ(centerOf(texts[4]).y, 50 + 148);
        EXPECT_EQ(texts[4].color, badgeForeground(ThemeColors::orange()));
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        // The badge background is the last fill of the drawing, hence back().
        EXPECT_EQ(fills.back().color, ThemeColors::orange());
        const double tw = 7.0 * static_cast<double>(std::string(thermal).size());
        // The badge pads its text by 4 at the sides and 2 above and below. Fair is 28 wide, so its
        // box starts at 205 − 14 − 4 = 187 and measures 36 by 19.
        EXPECT_EQ(bounds(fills.back().path), (CanvasRect{205 - tw / 2 - 4, 198 - 7.5 - 2, tw + 8, 19}));
    }
}

TEST(MacInternalsTest, SteadyFrameMeasuresNoText) {
    for (const MacModel model : allMacModels) {
        HeroDrawingFixture fixture;
        fixture.display.thermalStateText = "Serious";
        // One whole frame: begin, draw, commit. The fixture and its cache outlive the calls, so
        // later frames can reuse what the first one measured.
        const auto draw = [&] {
            fixture.pulses.begin();
            auto frame = fixture.frame(model);
            drawMacPicture(frame, macBodyRect({1000, 420}, 210), 42, 18);
            fixture.pulses.commit();
        };
        draw();
        const auto afterFirst = fixture.cache.misses;
        // Without this check, a cache that is never asked would pass the comparison below with 0
        // misses each time.
        EXPECT_GT(afterFirst, 0u);
        draw();
        draw();
        EXPECT_EQ(fixture.cache.misses, afterFirst) << caseName(model);
    }
}

// ---- The "SYSTEM" pill.

constexpr CanvasRect pillRect{0, 0, 60, 46};

TEST(SystemPillTest, ValueTextAndOpacityByLoad) {
    struct Case {
        double sysW;
        std::string text;
        double darkOpacity;
        bool glow;
    };
    // On dark the opacity is 0.82 + 0.12 × load / 60 with the ratio capped at 1: 12 W gives 0.844
    // and 90 W gives 0.94. The ratio may go below zero, so −5 W gives 0.81. NaN shows a dash at
    // the base opacity. The glow starts above 30 W, not at it.
    const Case cases[] = {
        {12, "\u221212W", 0.82 + 0.12 * 0.2, false},
        {30, "\u221230W", 0.82 + 0.12 * 0.5, false},
        {31, "\u221231W", 0.82 + 0.12 * 31 / 60, true},
        {90, "\u221290W", 0.94, true},
        {0, "0W", 0.82, false},
        {-5, CachedFormatters::wattageCompact(-5, 0, false), 0.82 - 0.12 * 5 / 60, false},
        {std::nan(""), "\u2014", 0.82, false},
    };
    for (const auto& c : cases) {
        for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
            HeroDrawingFixture fixture(appearance);
            auto frame = fixture.frame();
            drawSystemPill(frame, pillRect, c.sysW, 1);
            const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].text, "SYSTEM");
            EXPECT_EQ(texts[1].text, c.text);
            // On light the opacity is fixed at 0.8 whatever the load.
            const double opacity = isDark(appearance) ? c.darkOpacity : 0.8;
            EXPECT_NEAR(texts[1].color.resolved(appearance).alpha,
                        ThemeColors::orange().resolved(appearance).alpha * opacity, 1e-9)
                << c.sysW;
            fixture.pulses.commit();
            EXPECT_EQ(fixture.pulses.liveEffectCount(), c.glow ? 1u : 0u) << c.sysW;
        }
    }
}

TEST(SystemPillTest, WattageKeyHoldsItsTextAndOpacityInHundredths) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawSystemPill(frame, pillRect, 12, 1);
    const auto first = fixture.cache.misses;
    drawSystemPill(frame, pillRect, 12.2, 1);  // the same "−12W" at opacity 0.844 (84)
    EXPECT_EQ(fixture.cache.misses, first);
    // 13 W changes the text, and its opacity 0.846 rounds to 85, so one new entry is needed. The
    // caption is still cached, or there would be two misses.
    drawSystemPill(frame, pillRect, 13, 1);
    EXPECT_EQ(fixture.cache.misses, first + 1);
}

TEST(SystemPillTest, GlowBreathesWithTheLoad) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawSystemPill(frame, pillRect, 90, 1);
    // About 0.714, a quarter of the glow's cycle, where its opacity is greatest.
    const double peak = std::numbers::pi / 2 / 2.2;  // sin(2.2 τ) = 1
    const auto fills = fixture.replayEffects(peak).all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, ThemeColors::orange());
    EXPECT_NEAR(fills[0].opacity, 0.07, 1e-9);
    HeroDrawingFixture still;
    auto stillFrame = still.frame(MacModel::macBookPro, true);
    drawSystemPill(stillFrame, pillRect, 90, 1);
    still.pulses.commit();
    EXPECT_EQ(still.pulses.liveEffectCount(), 0u);
}

TEST(SystemPillTest, CaptionFollowsTheTextScaleTheWattageDoesNot) {
    HeroDrawingFixture fixture(Appearance::dark, 1.4);
    auto frame = fixture.frame();
    drawSystemPill(frame, pillRect, 12, 1);
    const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
    // The caption becomes 7 × 1.4 = 9.8, while the wattage keeps 14 at this scale.
    EXPECT_NEAR(texts[0].font.pixelSize, 9.8, 1e-9);
    EXPECT_DOUBLE_EQ(texts[0].font.tracking, 1.6);
    EXPECT_DOUBLE_EQ(texts[1].font.pixelSize, 14);
    EXPECT_EQ(texts[1].font.design, FontDesign::rounded);
    // Both centres are fractions of the pill height, 15.18 and 30.36 of 46, so the enlarged
    // caption does not push the wattage down.
    EXPECT_NEAR(centerOf(texts[0]).y, 0.33 * 46, 1e-9);
    EXPECT_NEAR(centerOf(texts[1]).y, 0.66 * 46, 1e-9);
}

TEST(PowerPillColourTest, HeldBatteryTurnsIncomingPowerBeige) {
    using P = PowerPhase;
    for (const PowerPhase phase : {P::draining, P::charging, P::trickleCharge, P::full, P::onHold, P::chargeLimitHold,
                                   P::thermalHold, P::supplementing, P::bootSurge, P::noBattery}) {
        // Only these two holds turn the pill beige. The thermal hold stays blue here, although the
        // battery colour rule gives it yellow.
        const bool held = phase == PowerPhase::onHold || phase == PowerPhase::chargeLimitHold;
        const Color& base = held ? ThemeColors::beige() : DashboardColors::electricBlue();
        EXPECT_EQ(HeroPalette::powerPillColor(phase), base);
        const Color& cable = HeroPalette::powerInCableColor(phase);
        // The cable is the pill's colour with its alpha scaled, by 0.55 on dark and 0.7 on light;
        // the red channel must stay as it is.
        EXPECT_DOUBLE_EQ(cable.dark().alpha, base.dark().alpha * 0.55);
        EXPECT_DOUBLE_EQ(cable.light().alpha, base.light().alpha * 0.7);
        EXPECT_DOUBLE_EQ(cable.dark().red, base.dark().red);
    }
}

TEST(PowerPillColourTest, PowerPillLabelIsCentredOnItsPoint) {
    HeroDrawingFixture fixture;
    fixture.display.phase = PowerPhase::chargeLimitHold;
    auto frame = fixture.frame();
    drawPowerPill(frame, "+96W", {200, 100}, std::nullopt);
    const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(fills.size(), 2u);
    // Four characters are 28 wide, so half is 14; with 5 of padding at the sides and 2 above and
    // below, the box is 38 by 19 around (200, 100).
    EXPECT_EQ(bounds(fills[0].path), (CanvasRect{200 - 14 - 5, 100 - 7.5 - 2, 38, 19}));
    EXPECT_EQ(fills[1].color, ThemeColors::beige());
    EXPECT_DOUBLE_EQ(fills[1].opacity, 0.12);
    EXPECT_DOUBLE_EQ(fixture.canvas.all<RecordingCanvas::Text>()[0].font.pixelSize, 9);
}

TEST(HeroPaletteTest, DeviceBatteryColourByLevel) {
    // The limits are tested on both sides: 100, 60 and 25 belong to the higher band. Levels
    // outside 0 to 100 still get a colour, beige for 120 and red for −3.
    const std::pair<int, const Color*> cases[] = {
        {120, &ThemeColors::beige()}, {100, &ThemeColors::beige()}, {99, &ThemeColors::green()},
        {60, &ThemeColors::green()},  {59, &ThemeColors::yellow()}, {25, &ThemeColors::yellow()},
        {24, &ThemeColors::red()},    {-3, &ThemeColors::red()},
    };
    for (const auto& [level, colour] : cases) EXPECT_EQ(HeroPalette::batteryColor(level), *colour) << level;
}

TEST(HeroPaletteTest, ColoursForEachAppearance) {
    using namespace HeroPalette;
    struct Case {
        const Color& colour;
        RGBAColor dark;
        RGBAColor light;
    };
    const Case cases[] = {
        {textPrimary(), {0.894, 0.91, 0.941, 1}, {0, 0, 0, 0.85}},
        {textSecondary(), {0.533, 0.573, 0.651, 1}, {0, 0, 0, 0.5}},
        {textTertiary(), {0.29, 0.322, 0.408, 1}, {0, 0, 0, 0.35}},
        {shapeFill(), {0.082, 0.102, 0.141, 1}, {0, 0, 0, 0.03}},
        {shapeStroke(), {1, 1, 1, 0.12}, {0, 0, 0, 0.16}},
        {subtleStroke(), {1, 1, 1, 0.06}, {0, 0, 0, 0.08}},
        {networkCableColor(), {1, 1, 1, 0.25}, {0, 0, 0, 0.30}},
        {instrumentCasing(), {0.075, 0.09, 0.126, 1}, {0.96, 0.97, 0.98, 1}},
        {instrumentHighlight(), {1, 1, 1, 0.08}, {1, 1, 1, 0.65}},
        {instrumentShadow(), {0, 0, 0, 0.55}, {0, 0, 0, 0.12}},
        {instrumentHairline(), {1, 1, 1, 0.10}, {0, 0, 0, 0.12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.colour.dark(), c.dark) << c.colour.name();
        EXPECT_EQ(c.colour.light(), c.light) << c.colour.name();
    }
    const RGBAColor blue = DashboardColors::electricBlue().dark();
    // The plain cable is fainter than the incoming power cable checked above: its factor is 0.35
    // against 0.55 on dark and 0.5 against 0.7 on light.
    EXPECT_DOUBLE_EQ(cableColor().dark().alpha, blue.alpha * 0.35);
    EXPECT_DOUBLE_EQ(cableColor().light().alpha, DashboardColors::electricBlue().light().alpha * 0.5);
}

}  // namespace
}  // namespace pelmox
