/*
 * Checks the charger box: its label size, its fill, and the glow around it, which is either an
 * animated effect or a still outline. What drawAdapter draws at once is read from fixture.canvas;
 * what it leaves to the animation is obtained with replayEffects, which plays the recorded effects
 * for a given time. Positions are given as the centre of the box, followed by its width and
 * height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroAdapter.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

TEST(HeroAdapterTest, LabelGrowsWithWideBoxesOnlyAndFollowsTheTextScale) {
    EXPECT_DOUBLE_EQ(adapterLabelSize(50), 12);
    EXPECT_DOUBLE_EQ(adapterLabelSize(72), 12);
    // Up to 72 the size stays at 12; beyond that both expected values fit a straight line of 6.6
    // per 72 points: 144 gives 18.6, and 250 gives 12 + 178 × 6.6 / 72, about 28.3.
    EXPECT_NEAR(adapterLabelSize(144), 18.6, 1e-9);
    EXPECT_NEAR(adapterLabelSize(250), 28.3, 0.05);
    HeroDrawingFixture fixture(Appearance::dark, 1.2);
    auto frame = fixture.frame();
    drawAdapter(frame, 100, 60, 144, 40);
    const auto texts = fixture.canvas.all<RecordingCanvas::Text>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Adapter");
    // The text scale is applied while drawing, on top of adapterLabelSize: 18.6 × 1.2 = 22.32.
    EXPECT_NEAR(texts[0].font.pixelSize, 18.6 * 1.2, 1e-9);
    EXPECT_EQ(texts[0].font.weight, FontWeight::semibold);
}

TEST(HeroAdapterTest, GlowIsRecordedWithMotionAndStillUnderReduceMotion) {
    for (const bool reduceMotion : {false, true}) {
        HeroDrawingFixture fixture;
        // The phase decides the glow's colour, so it is set before anything is drawn.
        fixture.display.phase = PowerPhase::chargeLimitHold;
        auto frame = fixture.frame(MacModel::macBookPro, reduceMotion);
        drawAdapter(frame, 100, 60, 72, 40);
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        ASSERT_EQ(fills.size(), 1u);
        // The box is centred on 100, 60: 100 - 36 = 64 and 60 - 20 = 40.
        EXPECT_EQ(bounds(fills[0].path), (CanvasRect{64, 40, 72, 40}));
        EXPECT_EQ(fills[0].color, ThemeColors::beige()) << "the power-pill colour of a held battery";
        EXPECT_DOUBLE_EQ(fills[0].opacity, 0.12);
        const auto strokes = fixture.canvas.all<RecordingCanvas::StrokedPath>();
        const auto replayed = fixture.replayEffects(0);
        // Under Reduce Motion the outline is stroked straight onto the canvas and no effect is
        // recorded. The loop must go on here, because the checks below read the first replayed
        // shapes, which do not exist in this case.
        if (reduceMotion) {
            ASSERT_EQ(strokes.size(), 1u);
            EXPECT_DOUBLE_EQ(strokes[0].style.opacity, 0.45);
            EXPECT_DOUBLE_EQ(strokes[0].style.width, 1.5);
            EXPECT_TRUE(replayed.operations.empty());
            continue;
        }
        EXPECT_TRUE(strokes.empty()) << "the outline comes only from the effect";
        const auto halo = replayed.all<RecordingCanvas::FilledPath>();
        const auto outline = replayed.all<RecordingCanvas::StrokedPath>();
        ASSERT_EQ(halo.size(), 1u);
        ASSERT_EQ(outline.size(), 1u);
        // The halo reaches 6 beyond the box on each side: 64 - 6 = 58, and 72 + 12 = 84 wide.
        EXPECT_EQ(bounds(halo[0].path), (CanvasRect{58, 34, 84, 52}));
        EXPECT_DOUBLE_EQ(halo[0].opacity, 0.06);
        EXPECT_DOUBLE_EQ(outline[0].style.opacity, 0.45);
        // The outline starts at 0.45 and swings by 0.08 with the sine of 1.5 t, so it peaks at
        // 0.53 when t is π/3.
        const double t = std::numbers::pi / 3;  // 1.5 t = π/2: the outline at its strongest
        EXPECT_NEAR(fixture.replayEffects(t).all<RecordingCanvas::StrokedPath>()[0].style.opacity, 0.53, 1e-12);
    }
}

TEST(HeroAdapterTest, FadedChargerFadesFillLabelAndGlow) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    drawAdapter(frame, 100, 60, 20, 40, 0.5);
    // The last argument multiplies each part's normal opacity: the fill goes from 0.12 to 0.06,
    // the halo from 0.06 to 0.03 and the outline from 0.45 to 0.225.
    EXPECT_DOUBLE_EQ(fixture.canvas.all<RecordingCanvas::FilledPath>()[0].opacity, 0.06);
    const auto text = fixture.canvas.all<RecordingCanvas::Text>()[0];
    // The label's fade is carried in the alpha of its colour, so it is compared with the unfaded
    // colour's own alpha.
    EXPECT_DOUBLE_EQ(text.color.dark().alpha, DashboardColors::electricBlue().dark().alpha * 0.5);
    // "Adapter" is 49 wide in the fixture: wider than the 20-point box, centred and not clipped.
    EXPECT_DOUBLE_EQ(text.baselineOrigin.x, 100 - 24.5);
    EXPECT_TRUE(fixture.canvas.all<RecordingCanvas::Clip>().empty());
    const auto replayed = fixture.replayEffects(0);
    EXPECT_DOUBLE_EQ(replayed.all<RecordingCanvas::FilledPath>()[0].opacity, 0.03);
    EXPECT_DOUBLE_EQ(replayed.all<RecordingCanvas::StrokedPath>()[0].style.opacity, 0.225);
}

}  // namespace
}  // namespace pelmox
