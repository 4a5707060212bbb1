/*
 * Checks the arithmetic behind a half-circle power gauge: its size and centre, the needle and
 * adapter angles, the tick and bolt positions, and the text in the middle. The geometry is
 * computed first from the available size, and the drawing functions derive their points from it.
 * Angles run clockwise from 180 at the left end through 270 at the top to 360 at the right, in
 * coordinates where y grows downwards.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ViewModels/Shared/RadialGaugeModel.h"

namespace pelmox {
namespace {

using namespace RadialGauge;

struct GeometryCase {
    double width, height;
    bool centered;
    double radius, stroke, centerX, centerY;
};

TEST(RadialGaugeModelTest, GeometryFollowsTheProposedSize) {
    // The radius is 0.78 times the smaller of half the width and the full height, up to 220; the
    // stroke is 0.14 times the radius, but at least 6. For 600x200 that is 0.78 * 200 = 156 and
    // 21.84. For 100x40 the stroke would be 4.368, so 6 is used.
    const GeometryCase cases[] = {
        {1000, 1000, true, 220, 30.8, 500, 610},          // capped
        {100, 40, true, 31.2, 6, 50, 33},                 // minimum stroke
        {600, 200, false, 156, 21.84, 194.576, 178},      // leading
        {200, 100, false, 78, 10.92, 100, 89},            // leading, capped at the middle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto g = geometry(c.width, c.height, c.centered);
        EXPECT_NEAR(g.radius, c.radius, 1e-9);
        EXPECT_NEAR(g.strokeWidth, c.stroke, 1e-9);
        EXPECT_NEAR(g.center.x, c.centerX, 1e-9);
        EXPECT_NEAR(g.center.y, c.centerY, 1e-9);
        EXPECT_NEAR(g.readoutCenter.y, c.centerY - 0.34 * c.radius, 1e-9);
    }
}

struct ReadoutCase {
    double watts;
    const char* sign;
    const char* digits;
    const char* subtitle;
    double angle;  // NaN: the needle stays put
    const char* accessibility;
};

TEST(RadialGaugeModelTest, ReadoutAndNeedleAngle) {
    const double stays = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The needle moves one degree per watt from 270 and stops at 180 and 360, so 12.4 W gives
    // 282.4 and 140 W gives 360. The text rounds halves away from zero, while the angle keeps the
    // fraction: 0.49 W reads as hold yet moves the needle slightly.
    const ReadoutCase cases[] = {
        {12.4, "+", "12", "CHARGING", 282.4, "12 W, charging"},
        {-12.5, "\u2212", "13", "DRAINING", 257.5, "13 W, draining"},
        {0.49, "", "0", "HOLD", 270.49, "0 W, hold"},
        {-0.49, "", "0", "HOLD", 269.51, "0 W, hold"},
        {0.5, "+", "1", "CHARGING", 270.5, "1 W, charging"},
        {140, "+", "140", "CHARGING", 360, "140 W, charging"},
        {-300, "\u2212", "300", "DRAINING", 180, "300 W, draining"},
        {std::nan(""), "", "0", "HOLD", stays, "0 W, hold"},
        {inf, "", "0", "HOLD", stays, "0 W, hold"},
        {-inf, "", "0", "HOLD", stays, "0 W, hold"},
        {1e30, "", "0", "HOLD", 360, "0 W, hold"},  // no integer: reads as hold, needle flat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        const auto r = readout(c.watts);
        EXPECT_EQ(r.sign, c.sign);
        EXPECT_EQ(r.digits, c.digits);
        EXPECT_EQ(r.subtitle, c.subtitle);
        EXPECT_EQ(r.accessibilityValue, c.accessibility);
        const auto angle = targetAngle(c.watts);
        // NaN compares unequal to itself, so the marker for a resting needle has to be detected
        // with isnan.
        if (std::isnan(c.angle)) {
            EXPECT_FALSE(angle.has_value());
        } else {
            ASSERT_TRUE(angle.has_value());
            EXPECT_NEAR(*angle, c.angle, 1e-9);
        }
    }
}

TEST(RadialGaugeModelTest, AdapterMarkerAngle) {
    // Same scale as the needle, with 96 W stopped at the right end. A missing, zero or negative
    // rating gives no marker instead of one at the top.
    EXPECT_EQ(adapterAngle(96), 360);
    EXPECT_EQ(adapterAngle(30), 300);
    EXPECT_EQ(adapterAngle(1), 271);
    EXPECT_FALSE(adapterAngle(std::nullopt));
    EXPECT_FALSE(adapterAngle(0));
    EXPECT_FALSE(adapterAngle(-20));
}

TEST(RadialGaugeModelTest, GlowOnlyWhileTheNeedleMoves) {
    EXPECT_FALSE(showsMotionGlow(282.4, 282.4));
    // A gap of 0.04 degrees counts as at rest and 0.05 as moving, in either direction.
    EXPECT_FALSE(showsMotionGlow(270.04, 270));
    EXPECT_TRUE(showsMotionGlow(270.05, 270));
    EXPECT_TRUE(showsMotionGlow(269.95, 270));
    EXPECT_TRUE(showsMotionGlow(270, 282.4));
}

TEST(RadialGaugeModelTest, NeedleTicksAndBoltLieOnTheDial) {
    const auto g = geometry(600, 200, false);  // r 156, s 21.84, centre (194.576, 178)
    const auto n = needle(g, 270);             // straight up
    EXPECT_NEAR(n.tip.x, g.center.x, 1e-9);
    EXPECT_NEAR(n.tip.y, g.center.y - (156 - 0.45 * 21.84), 1e-9);
    EXPECT_NEAR(n.hubCenter.y, g.center.y - 0.68 * 156, 1e-9);
    EXPECT_NEAR(n.hubRadius, 0.32 * 21.84, 1e-9);
    EXPECT_NEAR(n.baseLeft.x - n.baseRight.x, 2 * 0.32 * 21.84, 1e-9);

    const auto all = ticks(g);
    EXPECT_NEAR(all[0].from.x, g.center.x - (156 + 0.7 * 21.84), 1e-9);  // left end
    EXPECT_NEAR(all[6].to.y, g.center.y - (156 + 0.7 * 21.84 + 0.65 * 21.84), 1e-9);  // top, major
    // Index 1 lies 15 degrees past the left end. Its outward step is negative in x, and as a minor
    // tick it is 0.35 strokes long against 0.65 for a major one.
    EXPECT_NEAR(all[1].to.x - all[1].from.x, -0.35 * 21.84 * std::cos(15 * M_PI / 180), 1e-9);
    int major = 0;
    for (const auto& t : all) major += t.major;
    EXPECT_EQ(major, 7);
    EXPECT_EQ(all[12].lineWidth, 1.5);
    EXPECT_EQ(all[11].opacity, 0.25);

    const auto bolt = adapterBolt(g, 360);  // right end: along is +x, across is +y
    // The bolt is centred on the arc itself, with half its length inside the radius and half
    // outside.
    const double h = 21.84 * 0.95, w = h * 0.55;
    EXPECT_NEAR(bolt[0].x, g.center.x + 156 - h / 2, 1e-9);
    EXPECT_NEAR(bolt[0].y, g.center.y - 0.1 * w, 1e-9);
    EXPECT_NEAR(bolt[3].x, g.center.x + 156 + h / 2, 1e-9);
    EXPECT_NEAR(bolt[4].y, g.center.y - 0.55 * w, 1e-9);
}

TEST(RadialGaugeModelTest, ReadoutSizesHaveFloors) {
    // At radius 10 the scaled number would be 0.45 * 10 = 4.5, so the floor of 20 applies; at
    // radius 200 the scaled 90 is used.
    const auto small = readoutMetrics(10);
    EXPECT_EQ(small.numberSize, 20);
    EXPECT_EQ(small.signSize, 12);
    EXPECT_EQ(small.captionSize, 7);
    EXPECT_EQ(small.flipDistance, 4);
    const auto large = readoutMetrics(200);
    EXPECT_NEAR(large.numberSize, 90, 1e-9);
    EXPECT_NEAR(large.unitBaselineOffset, 16, 1e-9);
    EXPECT_NEAR(large.captionTracking, 3, 1e-9);
}

}  // namespace
}  // namespace pelmox
