/*
 * Tables of plain values check two small rules behind the hero's pointer and motion. One decides
 * when a stored hover point gives way to a new one or is cleared. The other decides whether a
 * transition window runs, with the time passed in as a number so that no clock is needed.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ViewModels/Hero/HeroPointer.h"

namespace pelmox {
namespace {

TEST(HeroPointerTest, HoverMovesInStepsOfFourPoints) {
    using P = std::optional<CanvasPoint>;
    struct Case {
        P stored;
        P incoming;
        P expected;
    };
    // Each axis is measured by itself: 13, 13 is about 4.24 away in a straight line but only 3 on
    // either axis, so the old point stays.
    const Case cases[] = {
        {std::nullopt, CanvasPoint{10, 10}, CanvasPoint{10, 10}},
        {CanvasPoint{10, 10}, CanvasPoint{13, 13}, CanvasPoint{10, 10}},
        {CanvasPoint{10, 10}, CanvasPoint{14, 10}, CanvasPoint{14, 10}},
        {CanvasPoint{10, 10}, CanvasPoint{10, 6}, CanvasPoint{10, 6}},
        {CanvasPoint{10, 10}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(updatedHover(c.stored, c.incoming), c.expected);
}

TEST(HeroPointerTest, TransitionWindowOpensOnlyWhenTheHeroCanBeSeenMoving) {
    struct Case {
        bool active;
        bool inViewport;
        bool reduceMotion;
        bool opens;
    };
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        TransitionWindow window;
        window.open(c.active, c.inViewport, c.reduceMotion, 100);
        EXPECT_EQ(window.running(100), c.opens);
        EXPECT_EQ(window.running(100.74), c.opens);
        // The end is exclusive: opened at 100, the window is already over at exactly 100.75.
        EXPECT_FALSE(window.running(100.75));
    }
    TransitionWindow window;
    window.open(true, true, false, 100);
    window.open(true, true, true, 100.2);
    EXPECT_FALSE(window.running(100.3)) << "a new transition first closes the open window";
}

}  // namespace
}  // namespace pelmox
