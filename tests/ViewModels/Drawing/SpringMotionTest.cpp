/*
 * Checks a spring that is placed with settle(), sent to a new target at a given time with
 * retarget(), and then read by absolute time.
 */
#include <gtest/gtest.h>

#include "ViewModels/Drawing/SpringMotion.h"

namespace pelmox {
namespace {

TEST(SpringMotionTest, SpringsToTheTargetAndSettles) {
    SpringMotion spring(0.5, 0.8);
    spring.settle(270);
    EXPECT_TRUE(spring.isSettled(0));
    // The clock starts at 10, so the value there must still be the old 270.
    spring.retarget(282.4, 10);
    EXPECT_DOUBLE_EQ(spring.value(10), 270);
    EXPECT_FALSE(spring.isSettled(10.1));
    const double early = spring.value(10.1);
    EXPECT_GT(early, 270);
    EXPECT_LT(early, 282.4);
    EXPECT_NEAR(spring.value(12), 282.4, 1e-4);
    EXPECT_TRUE(spring.isSettled(13));
}

TEST(SpringMotionTest, RetargetingMidwayKeepsPositionAndSpeed) {
    SpringMotion spring(0.5, 0.8);
    spring.settle(0);
    spring.retarget(100, 0);
    // Both are read before the second retarget, which replaces the motion; at that same moment the
    // new motion must continue from them without a jump.
    const double x = spring.value(0.1), v = spring.velocity(0.1);
    spring.retarget(-50, 0.1);
    EXPECT_DOUBLE_EQ(spring.value(0.1), x);
    EXPECT_NEAR(spring.velocity(0.1), v, 1e-9);
    EXPECT_NEAR(spring.value(5), -50, 1e-6);
}

}  // namespace
}  // namespace pelmox
