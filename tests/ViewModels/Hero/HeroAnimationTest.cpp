/*
 * Checks the timing rules behind the hero's animation: when a frame counts as visible, when the
 * two layers run, and how the charger fades in and out. The transition tests follow one order of
 * calls: appear sets the first state, follow starts a fade at a given time, and
 * computeAdapterPaintPhase turns a later time into two fractions from 0 to 1. Times are passed in
 * as plain seconds, so no test waits on a clock.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ViewModels/Hero/HeroAnimation.h"

namespace pelmox {
namespace {

namespace Policy = DashboardAnimationPolicy;

// A shared edge gives an overlap of zero: a frame starting at y 600 has no area in a viewport 600
// high. NaN has to land outside as well, although it compares false with everything.
TEST(HeroAnimationTest, InViewportNeedsAPositiveOverlap) {
    const CanvasSize viewport{800, 600};
    struct Case {
        const char* name;
        CanvasRect frame;
        CanvasSize viewport;
        bool inside;
    };
    const Case cases[] = {
        {"inside", {10, 10, 100, 100}, viewport, true},
        {"partly above", {0, -50, 100, 60}, viewport, true},
        {"zero width", {10, 10, 0, 100}, viewport, false},
        {"viewport of zero height", {10, 10, 100, 100}, {800, 0}, false},
        {"touches the bottom edge only", {10, 600, 100, 50}, viewport, false},
        {"touches the left edge only", {-100, 10, 100, 50}, viewport, false},
        {"below", {10, 700, 100, 50}, viewport, false},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 0, 100, 100}, viewport, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Policy::isInViewport(c.frame, c.viewport), c.inside);
    }
}

TEST(HeroAnimationTest, TheBaseRedrawsOnItsTimerOnlyDuringATransition) {
    // The third flag stops both layers whatever the others say; the fourth is an extra condition
    // for the base.
    EXPECT_TRUE(Policy::runsEffects(true, true, false));
    EXPECT_FALSE(Policy::runsEffects(true, true, true));
    EXPECT_FALSE(Policy::runsEffects(false, true, false));
    EXPECT_FALSE(Policy::runsEffects(true, false, false));
    EXPECT_FALSE(Policy::runsBase(true, true, false, false)) << "active and visible is not enough";
    EXPECT_TRUE(Policy::runsBase(true, true, false, true));
    EXPECT_FALSE(Policy::runsBase(true, true, true, true));
}

TEST(HeroAnimationTest, EaseInOut) {
    EXPECT_DOUBLE_EQ(easeInOut(-1), 0);
    EXPECT_DOUBLE_EQ(easeInOut(0), 0);
    // These points fit 2t² up to the middle and its mirror after it: 2 * 0.25² = 0.125 and 1 - 2 *
    // 0.25² = 0.875.
    EXPECT_DOUBLE_EQ(easeInOut(0.25), 0.125);
    EXPECT_DOUBLE_EQ(easeInOut(0.5), 0.5);
    EXPECT_DOUBLE_EQ(easeInOut(0.75), 0.875);
    EXPECT_DOUBLE_EQ(easeInOut(1), 1);
    EXPECT_DOUBLE_EQ(easeInOut(3), 1);
    EXPECT_DOUBLE_EQ(easeInOut(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(HeroAnimationTest, ChargerFadesInBodyFirstAndOutCableFirst) {
    AdapterTransition plugged;
    plugged.appear(false);
    ASSERT_TRUE(plugged.follow(true, 100));
    AdapterTransition removed;
    removed.appear(true);
    ASSERT_TRUE(removed.follow(false, 100));
    struct Case {
        const AdapterTransition& transition;
        double after;
        AdapterPaintPhase phase;
    };
    // The values fit a body fade of 0.24 s and a cable fade of 0.36 s, run one after the other and
    // swapped on removal. At 0.4 s after plugging in, the cable is at (0.4 - 0.24) / 0.36 = 0.444,
    // eased to 2 * 0.444² = 0.395.
    const Case cases[] = {
        {plugged, 0, {0, 0}},
        {plugged, 0.1, {0.3472222, 0}},
        {plugged, 0.4, {1, 0.3950617}},
        {plugged, 0.6, {1, 1}},
        {removed, 0.2, {1, 0.3950617}},
        {removed, 0.5, {0.3472222, 0}},
        {removed, 0.6, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        const AdapterPaintPhase phase = c.transition.computeAdapterPaintPhase(100 + c.after, false);
        EXPECT_NEAR(phase.adapter, c.phase.adapter, 1e-6);
        EXPECT_NEAR(phase.cable, c.phase.cable, 1e-6);
    }
    EXPECT_EQ(plugged.computeAdapterPaintPhase(100.1, true), (AdapterPaintPhase{1, 1})) << "reduce motion: at once";
    EXPECT_EQ(removed.computeAdapterPaintPhase(100.1, true), (AdapterPaintPhase{0, 0}));
}

TEST(HeroAnimationTest, FirstShowingIsSettledAndAChangeRestartsTheFade) {
    AdapterTransition transition;
    transition.appear(true);
    // A charger that is already there when the hero first shows must not fade in, so the start
    // lies far enough back for the fade to be over.
    EXPECT_EQ(transition.start(), AdapterTransition::settledStart);
    EXPECT_EQ(transition.computeAdapterPaintPhase(5, false), (AdapterPaintPhase{1, 1}));
    EXPECT_FALSE(transition.follow(true, 5)) << "no change";
    EXPECT_TRUE(transition.follow(false, 10));
    EXPECT_TRUE(transition.follow(true, 10.3)) << "reconnected within 0.6 s";
    EXPECT_EQ(transition.start(), 10.3);
    EXPECT_EQ(transition.computeAdapterPaintPhase(10.3, false), (AdapterPaintPhase{0, 0})) << "from hidden, not from where it was";
}

}  // namespace
}  // namespace pelmox
