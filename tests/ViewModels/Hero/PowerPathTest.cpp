/*
 * Draws cables and connection dots onto a recording canvas and reads back what was stroked, filled
 * and queued. A cable leaves its line on the canvas at once and, when animated and motion is
 * allowed, also a job in the fixture's pulse store. A breathing dot puts nothing on the canvas
 * when drawn: it leaves an effect that the fixture replays at a chosen time. The remaining tests
 * cover the route between two ends as bare points and the caption for a display's adapter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "HeroDrawingFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/PowerPath.h"

namespace pelmox {
namespace {

using Verb = CanvasPath::Verb;

// Flattens a route to its corner points by taking the start of the first piece and then the end of
// each piece, so three pieces give four points. The starts of later pieces are not looked at, and
// an empty route gives an empty list.
std::vector<CanvasPoint> pointsOf(const CableRoute& route) {
    std::vector<CanvasPoint> points;
    for (const auto& piece : route) {
        if (points.empty()) points.push_back(piece.from);
        points.push_back(piece.to);
    }
    return points;
}

TEST(OrthogonalSegmentsTest, RoutesStraightOrThroughTheColumn) {
    struct Case {
        CanvasPoint from, to;
        // The x of the vertical run. Without one the column falls halfway between the ends, so x
        // 100 and 200 give 150.
        std::optional<double> midX;
        std::vector<CanvasPoint> points;
    };
    // The first two cases sit on either side of the threshold: a rise of 0.4 stays one piece even
    // with a column of 500, while exactly 0.5 already takes the three-piece route.
    const Case cases[] = {
        // Less than 0.5 apart in y: one slanted piece, whatever the column.
        {{0, 10}, {100, 10.4}, 500, {{0, 10}, {100, 10.4}}},
        {{0, 10}, {100, 10.5}, std::nullopt, {{0, 10}, {50, 10}, {50, 10.5}, {100, 10.5}}},
        {{100, 50}, {200, 90}, std::nullopt, {{100, 50}, {150, 50}, {150, 90}, {200, 90}}},
        // A column outside both ends: the horizontal runs overshoot and come back.
        {{100, 50}, {200, 90}, 260, {{100, 50}, {260, 50}, {260, 90}, {200, 90}}},
        {{200, 90}, {100, 50}, 20, {{200, 90}, {20, 90}, {20, 50}, {100, 50}}},
    };
    for (const auto& c : cases) {
        // The target's y and the column, -1 standing for none, identify the failing case in the
        // output.
        EXPECT_EQ(pointsOf(orthogonalSegments(c.from, c.to, c.midX)), c.points) << c.to.y << " " << c.midX.value_or(-1);
    }
}

TEST(CableTest, StrokesRoundedCornersAndRecordsItsPulse) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    cable(frame, {100, 50}, {200, 90}, HeroPalette::cableColor(), {.animated = true});
    const auto strokes = fixture.canvas.all<RecordingCanvas::StrokedPath>();
    // Fatal, because the checks below index the first stroke.
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].style.color, HeroPalette::cableColor());
    EXPECT_DOUBLE_EQ(strokes[0].style.width, 1.5);
    EXPECT_EQ(strokes[0].style.cap, LineCap::butt);
    EXPECT_EQ(strokes[0].style.join, LineJoin::miter);
    // The quadratic corners (144,50) ctrl (150,50) → (150,56) and (150,84) ctrl (150,90) → (156,90),
    // each as the cubic that traces it.
    const std::vector<CanvasPath::Element> expected{
        {Verb::move, {100, 50}, {}, {}},
        {Verb::line, {144, 50}, {}, {}},
        {Verb::cubic, {150, 56}, {148, 50}, {150, 52}},
        {Verb::line, {150, 84}, {}, {}},
        {Verb::cubic, {156, 90}, {150, 88}, {152, 90}},
        {Verb::line, {200, 90}, {}, {}},
    };
    // A quadratic corner equals a cubic whose controls lie two thirds of the way from each end to
    // the quadratic's control point. For the first corner that is 144 + 2/3 * 6 = 148 on the way
    // in and 56 - 2/3 * 6 = 52 on the way out. The thirds are not exact in floating point, hence
    // the tolerance.
    const auto& elements = strokes[0].path.elements();
    ASSERT_EQ(elements.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(elements[i].verb, expected[i].verb) << i;
        EXPECT_NEAR(elements[i].to.x, expected[i].to.x, 1e-9) << i;
        EXPECT_NEAR(elements[i].to.y, expected[i].to.y, 1e-9) << i;
        // Only a cubic has meaningful control points, so moves and lines are done after their end
        // point.
        if (expected[i].verb != Verb::cubic) continue;
        EXPECT_NEAR(elements[i].control1.x, expected[i].control1.x, 1e-9) << i;
        EXPECT_NEAR(elements[i].control1.y, expected[i].control1.y, 1e-9) << i;
        EXPECT_NEAR(elements[i].control2.x, expected[i].control2.x, 1e-9) << i;
        EXPECT_NEAR(elements[i].control2.y, expected[i].control2.y, 1e-9) << i;
    }
    const auto& jobs = fixture.pulses.pending();
    ASSERT_EQ(jobs.size(), 1u);
    // The pulse gets the square-cornered route, although the line itself is stroked with corners
    // of radius 6.
    EXPECT_EQ(pointsOf(jobs[0].segments), (std::vector<CanvasPoint>{{100, 50}, {150, 50}, {150, 90}, {200, 90}}));
    // 150 is the middle of x 100 and 200, and 70 the middle of y 50 and 90, so the phase is 0.45 +
    // 0.56 = 1.01. It depends on position, which keeps cables in different places from pulsing in
    // step.
    EXPECT_DOUBLE_EQ(jobs[0].phase, 150 * 0.003 + 70 * 0.008);
    EXPECT_EQ(jobs[0].color, DashboardColors::electricBlue());
    EXPECT_FALSE(jobs[0].reversed);
}

TEST(CableTest, CornerRadiusShrinksWithShortPiecesWithoutDividingByZero) {
    struct Case {
        CanvasPoint from, to;
        std::optional<CableRoute> segs;
        // Where the first straight line ends and the curve begins. In the first case the corner at
        // (5, 0) joins pieces 5 and 8 long; half the shorter is 2.5, below the usual 6, so the
        // curve starts at 5 - 2.5 = 2.5.
        CanvasPoint firstCornerStart;
    };
    const Case cases[] = {
        // The 5-point runs halve the radius to 2.5.
        {{0, 0}, {10, 8}, std::nullopt, {2.5, 0}},
        // A piece of no length: radius 0, the corner is a point, nothing is divided by zero.
        {{0, 0}, {10, 20}, CableRoute{{{0, 0}, {0, 0}}, {{0, 0}, {0, 20}}, {{0, 20}, {10, 20}}}, {0, 0}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame();
        cable(frame, c.from, c.to, HeroPalette::cableColor(), {.customSegs = c.segs});
        const auto strokes = fixture.canvas.all<RecordingCanvas::StrokedPath>();
        const auto& elements = strokes[0].path.elements();
        // Element 0 is the move to the start, so element 1 is the line that runs up to the first
        // corner.
        EXPECT_EQ(elements[1].to, c.firstCornerStart);
        for (const auto& element : elements) {
            // Scaling a direction by the length of an empty piece would be 0/0, and the resulting
            // NaN would show up here as a coordinate that is not finite.
            EXPECT_TRUE(std::isfinite(element.to.x) && std::isfinite(element.to.y));
            EXPECT_TRUE(std::isfinite(element.control1.x) && std::isfinite(element.control2.y));
        }
    }
}

TEST(CableTest, CustomRouteIsFollowedByThePulseWhileTheLineStartsAtFrom) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    // The route begins at (10, 10), away from the cable's own start at (0, 0), so that the two
    // starting points can be told apart.
    const CableRoute route{{{10, 10}, {60, 10}}, {{60, 10}, {60, 80}}};
    // The forced column of 999 is there to be overruled: with a custom route, no point of the line
    // or the pulse may come from it.
    cable(frame, {0, 0}, {60, 80}, HeroPalette::cableColor(),
          {.animated = true, .forcedMidX = 999, .customSegs = route});
    const auto strokes = fixture.canvas.all<RecordingCanvas::StrokedPath>();
    const auto& elements = strokes[0].path.elements();
    EXPECT_EQ(elements[0].to, (CanvasPoint{0, 0}));
    // The corner at (60, 10) has the full radius of 6, so the line ends at x 54. It slants,
    // because it skips the route's own first point.
    EXPECT_EQ(elements[1].to, (CanvasPoint{54, 10})) << "straight from `from` to the first corner";
    EXPECT_EQ(elements.back().to, (CanvasPoint{60, 80}));
    EXPECT_EQ(pointsOf(fixture.pulses.pending()[0].segments), pointsOf(route));
}

TEST(CableTest, PulseColourAndWhenNothingIsRecorded) {
    struct Case {
        Appearance appearance;
        bool reduceMotion;
        CableOptions options;
        std::optional<RGBAColor> pulse;  // resolved; none: no job
    };
    const RGBAColor blueDark = DashboardColors::electricBlue().dark();
    // A plain pulse is electric blue. A reversed one is white on dark and black on light, unless a
    // dot colour is given, which then wins. No job is queued without animation or under reduced
    // motion.
    const Case cases[] = {
        {Appearance::dark, false, {.animated = true}, blueDark},
        {Appearance::dark, false, {.animated = true, .reversed = true}, RGBAColor{1, 1, 1, 1}},
        {Appearance::light, false, {.animated = true, .reversed = true}, RGBAColor{0, 0, 0, 1}},
        {Appearance::dark,
         false,
         {.animated = true, .reversed = true, .dotColor = ThemeColors::beige()},
         ThemeColors::beige().dark()},
        {Appearance::dark, false, {.animated = false}, std::nullopt},
        {Appearance::dark, true, {.animated = true}, std::nullopt},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture(c.appearance);
        auto frame = fixture.frame(MacModel::macBookPro, c.reduceMotion);
        cable(frame, {0, 0}, {80, 0}, HeroPalette::cableColor(), c.options);
        EXPECT_EQ(fixture.canvas.all<RecordingCanvas::StrokedPath>().size(), 1u) << "the line is always drawn";
        const auto& jobs = fixture.pulses.pending();
        // The size check has to be fatal and the cases without a pulse have to leave the loop
        // here, since the lines below read the first job and the expected colour.
        ASSERT_EQ(jobs.size(), c.pulse ? 1u : 0u);
        if (!c.pulse) continue;
        // The job keeps a colour that still depends on the appearance, so it is resolved for the
        // case's appearance before comparing.
        EXPECT_EQ(jobs[0].color.resolved(c.appearance), *c.pulse);
        EXPECT_EQ(jobs[0].reversed, c.options.reversed);
    }
}

TEST(ConnectionDotTest, BreathesThroughAnEffectOrStandsStillUnderReduceMotion) {
    // Both squares are centred on (50, 20): the dot has radius 3 and starts at 47, the halo has
    // radius 5 and starts at 45.
    const CanvasRect dot{47, 17, 6, 6}, halo{45, 15, 10, 10};
    HeroDrawingFixture still;
    auto stillFrame = still.frame(MacModel::macBookPro, true);
    drawConnectionDot(stillFrame, {50, 20}, ThemeColors::beige(), 2);
    const auto fills = still.canvas.all<RecordingCanvas::FilledPath>();
    ASSERT_EQ(fills.size(), 1u) << "no halo";
    EXPECT_EQ(bounds(fills[0].path), dot);
    EXPECT_DOUBLE_EQ(fills[0].opacity, 1);
    // The still dot was filled directly, so no effect may remain that would draw it a second time
    // on replay.
    EXPECT_EQ(still.replayEffects(0).operations.size(), 0u);

    HeroDrawingFixture moving;
    auto frame = moving.frame();
    drawConnectionDot(frame, {50, 20}, ThemeColors::beige(), 5);
    EXPECT_TRUE(moving.canvas.operations.empty()) << "nothing drawn at once";
    // At 1.4 t + phase = π/2 the dot is at full strength, a half-cycle later at 0.4.
    for (const auto& [time, k] :
         {std::pair{(std::numbers::pi / 2 - 5) / 1.4, 1.0}, std::pair{(3 * std::numbers::pi / 2 - 5) / 1.4, 0.4}}) {
        // The strength follows 0.7 + 0.3 * sin(1.4 t + 5), which gives 1.0 at the crest and 0.4 at
        // the trough. The halo has 0.15 of that, so 0.15 and 0.06, and is filled first so that the
        // dot lies on top of it.
        const auto replayed = moving.replayEffects(time).all<RecordingCanvas::FilledPath>();
        ASSERT_EQ(replayed.size(), 2u);
        EXPECT_EQ(bounds(replayed[0].path), halo);
        EXPECT_NEAR(replayed[0].opacity, 0.15 * k, 1e-12);
        EXPECT_EQ(bounds(replayed[1].path), dot);
        EXPECT_NEAR(replayed[1].opacity, k, 1e-12);
        EXPECT_EQ(replayed[1].color, ThemeColors::beige());
    }
}

// The caption is absent in two separate ways, with no state at all and with a state that has no
// adapter watts, so both are checked before the rated text.
TEST(DisplayRatedCaptionTest, NeedsAStateWithAdapterWatts) {
    EXPECT_EQ(displayRatedCaption(std::nullopt), std::nullopt);
    PowerState state;
    EXPECT_EQ(displayRatedCaption(state), std::nullopt);
    state.adapterWatts = 96;
    EXPECT_EQ(displayRatedCaption(state), "96W rated");
}

}  // namespace
}  // namespace pelmox
