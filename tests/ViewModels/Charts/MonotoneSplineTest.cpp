/*
 * Checks a smooth curve through points that must not swing past its data. The path takes a tangent
 * at each point, turns it into two control points per segment and limits tangents that are too
 * steep. The tests compare control points worked out by hand, then sample whole curves to confirm
 * that each segment stays between its end values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ViewModels/Charts/MonotoneSpline.h"

namespace pelmox {
namespace {

using Verb = CanvasPath::Verb;

// Control points come from divisions by 3 and 6, which are rarely exact in binary, hence a
// tolerance instead of equality.
void expectPoint(CanvasPoint actual, CanvasPoint expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// The y of the cubic piece `element` starting at `from`, at parameter t.
double cubicY(CanvasPoint from, const CanvasPath::Element& element, double t) {
    const double u = 1 - t;
    return u * u * u * from.y + 3 * u * u * t * element.control1.y +
           3 * u * t * t * element.control2.y + t * t * t * element.to.y;
}

TEST(MonotoneSplineTest, ShortInputsGiveMovesAndLines) {
    EXPECT_TRUE(MonotoneSpline::path({}).empty());
    // A single point still gives a move, so the path is not empty, but there is nothing to stroke.
    const std::vector<CanvasPoint> one{{3, 4}};
    EXPECT_EQ(MonotoneSpline::path(one).elements(),
              (std::vector<CanvasPath::Element>{{Verb::move, {3, 4}, {}, {}}}));
    const std::vector<CanvasPoint> two{{0, 0}, {10, 90}};
    EXPECT_EQ(MonotoneSpline::path(two).elements(),
              (std::vector<CanvasPath::Element>{{Verb::move, {0, 0}, {}, {}},
                                                {Verb::line, {10, 90}, {}, {}}}));
}

TEST(MonotoneSplineTest, ControlPointsFollowTheTangents) {
    struct Case {
        const char* name;
        std::vector<CanvasPoint> points;
        // Control points of each cubic piece.
        std::vector<std::pair<CanvasPoint, CanvasPoint>> controls;
    };
    // With a sloping tangent a control point lies a third of the segment's width away: 10 / 3
    // across and, at slope 1, 10 / 3 up. With a flat tangent it lies only a sixth away, so before
    // the turn at x = 10 it sits at 10 - 10 / 6. Two points with equal x have no slope to divide
    // out, so that piece puts its control points on its own ends and the neighbours treat the
    // points as flat.
    const Case cases[] = {
        {"collinear rising: a straight line",
         {{0, 0}, {10, 10}, {20, 20}},
         {{{10.0 / 3, 10.0 / 3}, {20.0 / 3, 20.0 / 3}}, {{40.0 / 3, 40.0 / 3}, {50.0 / 3, 50.0 / 3}}}},
        {"a turn is flat with a sixth's reach",
         {{0, 0}, {10, 10}, {20, 0}},
         {{{10.0 / 3, 10.0 / 3}, {10 - 10.0 / 6, 10}}, {{10 + 10.0 / 6, 10}, {20 - 10.0 / 3, 10.0 / 3}}}},
        {"a flat stretch is straight and flat",
         {{0, 5}, {10, 5}, {20, 5}},
         {{{10.0 / 6, 5}, {10 - 10.0 / 6, 5}}, {{10 + 10.0 / 6, 5}, {20 - 10.0 / 6, 5}}}},
        {"equal x: a degenerate piece on its end points",
         {{0, 0}, {10, 10}, {10, 20}, {20, 30}},
         {{{10.0 / 3, 10.0 / 3}, {10 - 10.0 / 6, 10}}, {{10, 10}, {10, 20}}, {{10 + 10.0 / 6, 20},
                                                                          {20 - 10.0 / 3, 30 - 10.0 / 3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = MonotoneSpline::path(c.points);
        const auto& elements = path.elements();
        // One element per point: the opening move, then one cubic for each of the segments between
        // them.
        ASSERT_EQ(elements.size(), c.points.size());
        EXPECT_EQ(elements[0].verb, Verb::move);
        for (std::size_t i = 0; i < c.controls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(elements[i + 1].verb, Verb::cubic);
            expectPoint(elements[i + 1].control1, c.controls[i].first);
            expectPoint(elements[i + 1].control2, c.controls[i].second);
            expectPoint(elements[i + 1].to, c.points[i + 1]);
        }
    }
}

TEST(MonotoneSplineTest, SteepTangentsAreLimitedSoNothingOvershoots) {
    // Slopes 0.1 and 9.9: the first segment's tangents 0.1 and 5 scale by 3 / √2501.
    const std::vector<CanvasPoint> points{{0, 0}, {1, 0.1}, {2, 10}};
    const auto path = MonotoneSpline::path(points);
    const auto& elements = path.elements();
    // The middle tangent is the mean of both slopes, (0.1 + 9.9) / 2 = 5. Relative to the first
    // slope the tangents are a = 1 and b = 50, and a² + b² = 2501 is above 9, so both shrink by 3
    // / √2501 ≈ 0.06. The middle point then goes into the second segment with the shrunken tangent
    // of about 0.3.
    const double t = 3 / std::sqrt(2501.0);
    expectPoint(elements[1].control1, {1.0 / 3, 0.1 * t / 3});
    expectPoint(elements[1].control2, {2.0 / 3, 0.1 - 5 * t / 3});
    // The second segment sees a² + b² ≈ 1.0009 and keeps its tangents.
    expectPoint(elements[2].control1, {1 + 1.0 / 3, 0.1 + 5 * t / 3});
    // The last point uses the slope of its only segment, 9.9, so the control point is at 10 - 3.3
    // = 6.7.
    expectPoint(elements[2].control2, {2 - 1.0 / 3, 10 - 9.9 / 3});

    // Monotone data of every shape stay within each segment's end values.
    const std::vector<std::vector<CanvasPoint>> series{
        points,
        {{0, 0}, {1, 50}, {2, 51}, {3, 51}, {4, 120}, {5, 121}},
        {{0, 100}, {2, 99}, {3, 20}, {7, 19.5}, {8, 0}},
        {{0, 0}, {0.5, 40}, {10, 41}, {10.5, 90}},
    };
    // The series rise and fall, with near-flat stretches beside steep ones, which is where
    // unlimited tangents would overshoot.
    for (const auto& data : series) {
        const auto smooth = MonotoneSpline::path(data);
        const auto& pieces = smooth.elements();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const double low = std::min(data[i - 1].y, data[i].y);
            const double high = std::max(data[i - 1].y, data[i].y);
            // 1/64 is exact in binary, so s reaches 1 and the end of each segment is checked too.
            for (double s = 0; s <= 1; s += 1.0 / 64) {
                const double y = cubicY(data[i - 1], pieces[i], s);
                EXPECT_GE(y, low - 1e-9) << "segment " << i << " at " << s;
                EXPECT_LE(y, high + 1e-9) << "segment " << i << " at " << s;
            }
        }
    }
}

}  // namespace
}  // namespace pelmox
