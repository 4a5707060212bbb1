/*
 * Checks the geometry and timing of a pulse of light that runs along a path made of straight
 * segments. Time becomes a phase within the cycle, the phase an eased progress over the active
 * part of the cycle, and the progress a span measured along the path's length. That span is then
 * given to the segments as strokes, each with its own gradient ends. Most expected numbers follow
 * from the path length L and the pulse width W, the centre moving from -W/2 to L + W/2.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ViewModels/Drawing/FlowingPulse.h"

namespace pelmox {
namespace {

using namespace FlowingPulse;

const FlowingPulseStyle standard = FlowingPulseStyle::standard();
const std::vector<PulseSegment> line100{{{0, 0}, {100, 0}}};
const std::vector<PulseSegment> bent{{{0, 0}, {100, 0}}, {{100, 0}, {100, 50}}};

// Lets the tests speak in phases; frame() takes a time and divides it by the cycle again.
double timeAt(double phase) {
    return phase * standard.cycleTime;
}

TEST(FlowingPulseTest, PhaseIsNormalisedIntoTheCycle) {
    const double inf = std::numeric_limits<double>::infinity();
    // Negative times wrap upwards: -1.125 / 4.5 is -0.25, which becomes 0.75. A cycle of zero or
    // less, or a time that is not finite, gives phase 0 and not a NaN.
    struct Case { double time, cycle, phase; } cases[] = {
        {0, 4.5, 0}, {2.25, 4.5, 0.5}, {4.5, 4.5, 0}, {6.75, 4.5, 0.5},
        {-1.125, 4.5, 0.75}, {1, 0, 0}, {1, -2, 0}, {inf, 4.5, 0}, {std::nan(""), 4.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " / " << c.cycle);
        const double p = phase(c.time, c.cycle);
        EXPECT_NEAR(p, c.phase, 1e-12);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 1);
    }
}

TEST(FlowingPulseTest, SpanAlongAStraightPath) {
    // L 100, W = max(14, 12) = 14.
    struct Case { double phase; bool reversed; double s0, s1; } cases[] = {
        {0, false, -14, 0},            // just before the start
        {0.35, false, 43, 57},         // eased 0.5: centred on the middle
        {0.35, true, 43, 57},          // reversed at the middle looks the same
        {0.7, false, 100, 114},        // rest of the cycle: just past the end
        {0.9, false, 100, 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const auto f = frame(line100, timeAt(c.phase), c.reversed, false, standard);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(f->spanStart, c.s0, 1e-9);
        EXPECT_NEAR(f->spanEnd, c.s1, 1e-9);
    }
    // Running backwards mirrors the path: the forward span's start is as far from 0 as the
    // backward span's end is from 100.
    const auto forward = frame(line100, timeAt(0.1), false, false, standard);
    const auto backward = frame(line100, timeAt(0.1), true, false, standard);
    EXPECT_NEAR(forward->spanStart - 0, 100 - backward->spanEnd, 1e-9);
}

TEST(FlowingPulseTest, NothingToDraw) {
    // No segments, a path of zero length, a true fourth argument and a cycle of zero or NaN each
    // give no frame at all.
    EXPECT_FALSE(frame({}, 1, false, false, standard));
    EXPECT_FALSE(frame({{{5, 5}, {5, 5}}}, 1, false, false, standard));
    EXPECT_FALSE(frame(line100, 1, false, true, standard));
    FlowingPulseStyle still = standard;
    still.cycleTime = 0;
    EXPECT_FALSE(frame(line100, 1, false, false, still));
    still.cycleTime = std::nan("");
    EXPECT_FALSE(frame(line100, 1, false, false, still));
    // Resting past the end, the span only touches the path: its gradient shows nothing there.
    EXPECT_GE(frame(line100, timeAt(0.8), false, false, standard)->spanStart, 100);
    EXPECT_LE(frame(line100, 0, false, false, standard)->spanEnd, 0);
}

TEST(FlowingPulseTest, APulseAcrossTheJointIsDrawnOnBothSegments) {
    // L 150, W 18; find the phase whose centre sits on the joint at 100.
    const double t = (100 + 9.0) / 168;  // c = 168 t - 9 = 100
    const double eased = std::acos(1 - 2 * t) / M_PI;
    const auto f = frame(bent, timeAt(eased * 0.7), false, false, standard);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->spanStart, 91, 1e-6);
    EXPECT_NEAR(f->spanEnd, 109, 1e-6);
    ASSERT_EQ(f->strokes.size(), 2u);
    EXPECT_NEAR(f->strokes[0].gradientStart.x, 91, 1e-6);
    EXPECT_NEAR(f->strokes[0].gradientEnd.x, 109, 1e-6);  // beyond the segment's end
    // The second segment starts 100 along the path and runs down, so the span 91 to 109 becomes -9
    // to 9 in y.
    EXPECT_NEAR(f->strokes[1].gradientStart.y, -9, 1e-6);
    EXPECT_NEAR(f->strokes[1].gradientEnd.y, 9, 1e-6);

    // A segment of zero length at the joint adds neither a stroke nor any length, so the pulse
    // stays where it was.
    auto withEmpty = bent;
    withEmpty.insert(withEmpty.begin() + 1, PulseSegment{{100, 0}, {100, 0}});
    const auto same = frame(withEmpty, timeAt(eased * 0.7), false, false, standard);
    ASSERT_EQ(same->strokes.size(), 2u);
    EXPECT_NEAR(same->strokes[1].gradientStart.y, -9, 1e-6);
}

TEST(FlowingPulseTest, ActiveFractionIsBounded) {
    // A fraction of 0.01 behaves like 0.05, the lower bound. Further down 1.5 behaves like 1:
    // phase 0.5 is then halfway, whereas an unbounded 1.5 would put it at a third of the movement.
    FlowingPulseStyle tiny = standard;
    tiny.activeFraction = 0.01;
    FlowingPulseStyle floor = standard;
    floor.activeFraction = 0.05;
    EXPECT_DOUBLE_EQ(progress(0.02, false, tiny), progress(0.02, false, floor));
    FlowingPulseStyle whole = standard;
    whole.activeFraction = 1.5;
    EXPECT_DOUBLE_EQ(progress(0.5, false, whole), 0.5);
    EXPECT_LT(progress(0.9, false, whole), 1);
}

TEST(FlowingPulseTest, GradientStops) {
    const auto bloom = bloomGradient(standard);
    EXPECT_EQ(bloom[1].location, 0.4);
    EXPECT_EQ(bloom[2].opacity, 0.18);
    EXPECT_EQ(bloom[3].opacity, 0);
    const auto core = coreGradient(standard);
    EXPECT_EQ(core[1].location, 0.45);
    EXPECT_EQ(core[2].opacity, 0.7);
}

}  // namespace
}  // namespace pelmox
