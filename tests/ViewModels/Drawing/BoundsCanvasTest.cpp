#include <gtest/gtest.h>

#include "ViewModels/Drawing/BoundsCanvas.h"
#include "ViewModels/Drawing/CanvasPath.h"

namespace pelmox {
namespace {

const Color ink = Color::fixed("ink", RGBAColor{0, 0, 0, 1});

// Every drawing is measured by its shape, grown by its stroke's reach and a pixel of edge
// smoothing, and cut to the clip of its moment; a clip ends with its saved state.
TEST(BoundsCanvasTest, EachDrawingReachesItsShapeGrownByItsStrokeWithinTheClip) {
    BoundsCanvas canvas;
    canvas.fillPath(roundedRectPath({10, 20, 30, 40}, 6), ink, 0.5);
    canvas.strokePath(rectPath({0, 0, 10, 10}), {.color = ink, .width = 2, .join = LineJoin::round});
    canvas.strokeLine({5, 5}, {5, 50}, {.color = ink, .width = 4, .join = LineJoin::miter, .miterLimit = 2});
    canvas.saveState();
    canvas.clipToPath(roundedRectPath({100, 100, 20, 10}, 3));
    canvas.fillPathWithGradient(rectPath({80, 100, 30, 10}), CanvasGradient::linear({80, 105}, {110, 105}, {}));
    canvas.fillPath(rectPath({0, 0, 5, 5}), ink, 1);  // clipped away
    canvas.restoreState();
    canvas.drawSymbol("bolt", {50, 50, 8, 8}, ink, 1);

    const std::vector<CanvasRect> expected{
        {9, 19, 32, 42},     // a fill: its bounds and a pixel
        {-2, -2, 14, 14},    // a round-joined stroke 2 wide: one point and a pixel
        {0, 0, 10, 55},      // a miter limit of 2 on a stroke 4 wide: four points and a pixel
        {100, 100, 11, 10},  // the gradient fill grown by a pixel, cut to the clip
        {49, 49, 10, 10},    // after the clip ended
    };
    EXPECT_EQ(canvas.areas(), expected);
    EXPECT_FALSE(canvas.unbounded());

    canvas.drawText("W", {0, 10}, {}, ink);
    EXPECT_TRUE(canvas.unbounded()) << "text is not measured: the whole canvas counts";
}

TEST(BoundsCanvasTest, ControlPointBoundsHoldACubicAndNothingForAnEmptyPath) {
    CanvasPath curve;
    curve.moveTo({0, 10});
    curve.cubicTo({5, -10}, {15, 30}, {20, 10});
    const auto bounds = controlPointBounds(curve);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(*bounds, (CanvasRect{0, -10, 20, 40}));
    EXPECT_FALSE(controlPointBounds(CanvasPath{}).has_value());
}

}  // namespace
}  // namespace pelmox
