#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/VerticalCompact.h"

namespace pelmox {
namespace {

std::vector<CanvasPoint> compactRoute(const PulseJobStore& pulses) {
    std::vector<CanvasPoint> points;
    for (const auto& piece : pulses.pending().front().segments) {
        if (points.empty()) points.push_back(piece.from);
        points.push_back(piece.to);
    }
    return points;
}

TEST(VerticalCompactTest, ChargerAboveTheMacAndTheCableAroundIt) {
    struct Case {
        MacModel model;  // charging port: left at 0.35, or right at 0.28
        std::vector<CanvasPoint> route;
    };
    const Case cases[] = {
        {MacModel::unknown, {{200, 114}, {200, 130}, {67, 130}, {67, 213.5}, {97, 213.5}}},
        {MacModel::iMac, {{200, 114}, {200, 130}, {333, 130}, {333, 201.6}, {303, 201.6}}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame(c.model);
        drawVerticalCompact(frame, {400, 400}, 14, 18, std::nullopt, 96);
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        EXPECT_EQ(bounds(fills[0].path), (CanvasRect{164, 76, 72, 36})) << "the charger centred at (200, 94)";
        const auto route = compactRoute(fixture.pulses);
        ASSERT_EQ(route.size(), c.route.size());
        for (std::size_t i = 0; i < route.size(); ++i) {
            EXPECT_NEAR(route[i].x, c.route[i].x, 1e-9) << i;
            EXPECT_NEAR(route[i].y, c.route[i].y, 1e-9) << i;
        }
        const auto gradients = fixture.canvas.all<RecordingCanvas::GradientFill>();
        EXPECT_EQ(gradients[0].gradient.start, (CanvasPoint{95, 154})) << "the Mac's top-left";
        const auto texts = fixture.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "+96W"), texts.end()) << "the rating without a measure";
    }
}

TEST(VerticalCompactTest, ShortAndNarrowCanvasesStayInside) {
    HeroDrawingFixture fixture;
    auto frame = fixture.frame(MacModel::unknown);
    drawVerticalCompact(frame, {240, 200}, 14, 0, 61.4, std::nullopt);
    const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
    EXPECT_EQ(bounds(fills[0].path), (CanvasRect{84, 12, 72, 36})) << "the top stops at 12";
    const auto clips = fixture.canvas.all<RecordingCanvas::Clip>();
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].rect, (CanvasRect{0, 0, 240, 200}));
    const auto texts = fixture.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "+61W"), texts.end());
}

}  // namespace
}  // namespace pelmox
