/*
 * Checks a curve that joins neighbouring points with cubic pieces whose control points share one
 * x, halfway between the two. The tests compare the path's elements exactly, then sample the
 * pieces to show that the curve never leaves the heights of its ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ViewModels/Charts/MidpointCurve.h"

namespace pelmox {
namespace {

using Verb = CanvasPath::Verb;

TEST(MidpointCurveTest, ShortInputs) {
    EXPECT_TRUE(MidpointCurve::path({}).empty());
    const std::vector<CanvasPoint> one{{3, 4}};
    // One point gives no path at all, not even a move; two give a straight line instead of a
    // cubic.
    EXPECT_TRUE(MidpointCurve::path(one).empty());
    const std::vector<CanvasPoint> two{{0, 0}, {10, 90}};
    EXPECT_EQ(MidpointCurve::path(two).elements(),
              (std::vector<CanvasPath::Element>{{Verb::move, {0, 0}, {}, {}},
                                                {Verb::line, {10, 90}, {}, {}}}));
}

TEST(MidpointCurveTest, ControlPointsAtTheMidXAtEachEndsHeight) {
    // The shared x is (0 + 10) / 2 = 5 for the first piece and (10 + 30) / 2 = 20 for the second.
    const std::vector<CanvasPoint> points{{0, 10}, {10, 50}, {30, 20}};
    EXPECT_EQ(MidpointCurve::path(points).elements(),
              (std::vector<CanvasPath::Element>{
                  {Verb::move, {0, 10}, {}, {}},
                  {Verb::cubic, {10, 50}, {5, 10}, {5, 50}},
                  {Verb::cubic, {30, 20}, {20, 50}, {20, 20}},
              }));
}

// Every piece stays within the heights of its two ends.
TEST(MidpointCurveTest, NeverOvershootsVertically) {
    const std::vector<CanvasPoint> points{{0, 0}, {1, 100}, {2, 0}, {3, 100}, {10, 99}, {11, 0}};
    const auto elements = MidpointCurve::path(points).elements();
    // Element 0 is the move, so pieces start at 1 and each begins where the one before it ended.
    for (std::size_t i = 1; i < elements.size(); ++i) {
        const CanvasPoint from = elements[i - 1].to;
        const auto& piece = elements[i];
        for (double t = 0; t <= 1; t += 0.05) {
            const double u = 1 - t;
            const double y = u * u * u * from.y + 3 * u * u * t * piece.control1.y +
                             3 * u * t * t * piece.control2.y + t * t * t * piece.to.y;
            EXPECT_GE(y, std::min(from.y, piece.to.y) - 1e-9);
            EXPECT_LE(y, std::max(from.y, piece.to.y) + 1e-9);
        }
    }
}

}  // namespace
}  // namespace pelmox
