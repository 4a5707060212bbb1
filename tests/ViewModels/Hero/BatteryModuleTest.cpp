/*
 * Checks the drawing of the horizontal battery module by recording it and then reading the
 * recorded operations. One helper draws the module, walks through the operations and sorts them
 * into fill, dividers, leading edge, outline and glow by their clip layer, width or colour. Moving
 * parts are not in that recording: they are registered as pulse effects, then committed, counted
 * and replayed at time 0. The tests vary the level, power phase, battery watts and reduced motion
 * and compare the summary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/BatteryModule.h"

namespace pelmox {
namespace {

constexpr CanvasRect module{0, 0, 84, 24};  // its well: 2.5 in, 79 × 19

// What one module drawing recorded: the fill layer's operations (between its clip and its
// restore), the still strokes, the low-battery glow and the effects.
struct ModuleDrawing {
    bool fillLayer = false;
    // Bounds of the gradient drawn inside the clip; empty when the level gives nothing to fill.
    std::optional<CanvasRect> fill;
    int dividers = 0;
    // Empty when no edge was found, so a missing edge can be told from a transparent one.
    std::optional<double> edgeOpacity;
    bool fullOutline = false;
    bool lowGlow = false;
    std::size_t effects = 0;
    RecordingCanvas replayed;
};

// Draws one module and sums up what was recorded. The parts are recognised by how they look, so a
// change to a divider's width, the edge's width or the glow's colour in the drawing code has to be
// repeated here.
ModuleDrawing drawModule(double percent, PowerPhase phase, double battW, bool reduceMotion = false,
                   Appearance appearance = Appearance::dark) {
    HeroDrawingFixture fixture(appearance);
    auto frame = fixture.frame(MacModel::macBookPro, reduceMotion);
    drawHorizontalBatteryModule(frame, module, percent, phase, ThemeColors::blue(), battW, 1);
    ModuleDrawing result;
    bool inLayer = false;
    for (const auto& operation : fixture.canvas.operations) {
        // fillLayer stays true once a path clip was seen, while inLayer ends at the restore. This
        // is how a gradient in the fill is told from the glow outside it.
        if (std::holds_alternative<RecordingCanvas::PathClip>(operation)) inLayer = result.fillLayer = true;
        if (std::holds_alternative<RecordingCanvas::Restore>(operation)) inLayer = false;
        if (const auto* gradient = std::get_if<RecordingCanvas::GradientFill>(&operation)) {
            if (inLayer) result.fill = bounds(gradient->path);
            const auto& stops = gradient->gradient.stops;
            if (!inLayer && stops.size() == 2 && stops[0].color == ThemeColors::red()) result.lowGlow = true;
        }
        if (const auto* filled = std::get_if<RecordingCanvas::FilledPath>(&operation); filled && inLayer) {
            const double width = bounds(filled->path).width;
            // Inside the layer, a filled path 0.6 wide is a divider and one 0.9 wide is the
            // leading edge. The tolerance absorbs rounding in the computed bounds.
            if (std::abs(width - 0.6) < 1e-9) ++result.dividers;
            if (std::abs(width - 0.9) < 1e-9) result.edgeOpacity = filled->color.dark().alpha;
        }
        if (const auto* stroke = std::get_if<RecordingCanvas::StrokedPath>(&operation)) {
            // Blue is the colour handed to the module above, so a blue stroke is the outline in
            // the battery's own colour.
            if (stroke->style.color == ThemeColors::blue()) result.fullOutline = true;
        }
    }
    // The effects are committed before they are counted and replayed.
    fixture.pulses.commit();
    result.effects = fixture.pulses.liveEffectCount();
    result.replayed = fixture.replayEffects(0);
    return result;
}

TEST(BatteryModuleTest, FillFollowsTheLevel) {
    struct Case {
        double percent;
        std::optional<double> fillWidth;
    };
    // The well is 79 wide, so 1 % fills 0.79 and 50 % fills 39.5. Levels above 100 are held to the
    // full 79; zero, negative and NaN levels draw no fill layer at all.
    const Case cases[] = {
        {0, std::nullopt},  {-5, std::nullopt}, {std::nan(""), std::nullopt},
        {1, 0.79},          {50, 39.5},         {150, 79},
    };
    for (const auto& c : cases) {
        const auto drawing = drawModule(c.percent, PowerPhase::charging, 0);
        EXPECT_EQ(drawing.fillLayer, c.fillWidth.has_value()) << c.percent;
        if (!c.fillWidth) {
            EXPECT_EQ(drawing.dividers, 0);
            continue;
        }
        ASSERT_TRUE(drawing.fill) << c.percent;
        EXPECT_NEAR(drawing.fill->width, *c.fillWidth, 1e-9);
        EXPECT_DOUBLE_EQ(drawing.fill->x, 2.5);
        EXPECT_EQ(drawing.dividers, 2) << "across the whole well, the empty part too";
    }
}

TEST(BatteryModuleTest, LeadingEdgeAndSweepWhileCharging) {
    struct Case {
        double percent;
        double battW;
        double edge;
        std::size_t effects;
    };
    // The edge brightens from 0.28 to 0.55 once the battery takes more than 0.5 W; exactly 0.5 is
    // not enough. The sweep needs the same power and also a fill wide enough, so the first row has
    // a bright edge but no effect.
    const Case cases[] = {
        {800.0 / 79, 0.6, 0.55, 0},  // fill 8 wide: too narrow for the sweep
        {64, 0.5, 0.28, 0},
        {64, 0.6, 0.55, 1},
        {64, 0, 0.28, 0},
    };
    for (const auto& c : cases) {
        const auto drawing = drawModule(c.percent, PowerPhase::charging, c.battW);
        ASSERT_TRUE(drawing.edgeOpacity) << c.percent;
        EXPECT_DOUBLE_EQ(*drawing.edgeOpacity, c.edge) << c.battW;
        EXPECT_EQ(drawing.effects, c.effects) << c.percent << " " << c.battW;
    }
    // At the start of its period the band lies just left of the fill.
    const auto sweep = drawModule(64, PowerPhase::charging, 5).replayed.all<RecordingCanvas::GradientFill>();
    ASSERT_EQ(sweep.size(), 1u);
    // 64 % of 79 is 50.56. The band starts 0.3 of that, 15.168, to the left of the fill's start at
    // 2.5.
    const double fillW = 0.64 * 79;
    EXPECT_NEAR(bounds(sweep[0].path).x, 2.5 - 0.3 * fillW, 1e-9);
    EXPECT_NEAR(sweep[0].gradient.stops[1].opacity, 0.22, 1e-9);
}

TEST(BatteryModuleTest, DischargeMarks) {
    struct Case {
        double percent;
        double battW;
        PowerPhase phase;
        bool halo;
        bool glow;
        bool outline;
    };
    // The halo shows at -2 and -3 W but not at -0.5. The glow needs a level below 20: 19.9 has it
    // and 20 does not. The outline comes with the full phase, whether or not power flows.
    const Case cases[] = {
        {50, -0.5, PowerPhase::draining, false, false, false},
        {19.9, -2, PowerPhase::draining, true, true, false},
        {20, -2, PowerPhase::draining, true, false, false},
        {100, -3, PowerPhase::full, true, false, true},
        {100, 0, PowerPhase::full, false, false, true},
    };
    for (const auto& c : cases) {
        const auto drawing = drawModule(c.percent, c.phase, c.battW);
        EXPECT_EQ(drawing.effects, c.halo ? 1u : 0u) << c.percent << " " << c.battW;
        EXPECT_EQ(drawing.lowGlow, c.glow) << c.percent << " " << c.battW;
        EXPECT_EQ(drawing.fullOutline, c.outline) << c.percent << " " << c.battW;
    }
    // The halo breathes around the casing, 3 points out.
    const auto halo = drawModule(50, PowerPhase::draining, -4).replayed.all<RecordingCanvas::StrokedPath>();
    ASSERT_EQ(halo.size(), 1u);
    // Three points out on each side of the 84 × 24 casing gives 90 × 30, starting at -3.
    EXPECT_EQ(bounds(halo[0].path), (CanvasRect{-3, -3, 90, 30}));
    EXPECT_DOUBLE_EQ(halo[0].style.opacity, 0.18);
    EXPECT_DOUBLE_EQ(halo[0].style.width, 2);
}

TEST(BatteryModuleTest, ThermalHoldOutlineOnlyWithMotion) {
    const auto moving = drawModule(70, PowerPhase::thermalHold, 0);
    ASSERT_EQ(moving.effects, 1u);
    const auto strokes = moving.replayed.all<RecordingCanvas::StrokedPath>();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].style.color, ThemeColors::yellow());
    EXPECT_DOUBLE_EQ(strokes[0].style.opacity, 0.3);
    // Reduced motion removes the yellow outline, and at -4 W the discharge halo does not appear in
    // its place.
    const auto still = drawModule(70, PowerPhase::thermalHold, -4, true);
    EXPECT_EQ(still.effects, 0u);
    const auto plain = drawModule(70, PowerPhase::charging, -4, true);
    EXPECT_EQ(still.fill, plain.fill) << "drawn like any other phase";
}

TEST(BatteryModuleTest, PercentageChipFromTheDisplayState) {
    // Both appearances are drawn because the capsule's opacity differs: 0.58 in dark and 0.46 in
    // light.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        HeroDrawingFixture fixture(appearance);
        fixture.display.batteryPercent = "7%";
        auto frame = fixture.frame();
        drawHorizontalBatteryModule(frame, module, 7, PowerPhase::charging, ThemeColors::red(), 0, 1);
        const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "7%");
        EXPECT_DOUBLE_EQ(texts[0].font.pixelSize, 10.5);
        EXPECT_EQ(texts[0].font.weight, FontWeight::bold);
        EXPECT_TRUE(texts[0].font.monospacedDigit);
        // The module's middle is at 42 and the text is 14 wide, so it starts 7 to the left.
        EXPECT_DOUBLE_EQ(texts[0].baselineOrigin.x, 42 - 7);
        // The capsule: 10 wider and 5 taller than the text, its radius half its height.
        bool capsule = false;
        for (const auto& fill : fixture.canvas.all<RecordingCanvas::FilledPath>()) {
            // The text box is 14 × 15 around the centre (42, 12). Adding 10 and 5 gives 24 × 20,
            // with its corner at (30, 2). The module fills other paths as well, so the capsule is
            // searched for by these bounds.
            if (bounds(fill.path) == CanvasRect{42 - 7 - 5, 12 - 7.5 - 2.5, 24, 20}) {
                capsule = true;
                EXPECT_DOUBLE_EQ(fill.color.resolved(appearance).alpha, isDark(appearance) ? 0.58 : 0.46);
                break;
            }
        }
        EXPECT_TRUE(capsule);
    }
}

}  // namespace
}  // namespace pelmox
