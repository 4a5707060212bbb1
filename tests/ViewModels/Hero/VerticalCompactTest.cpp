/*
 * Draws the stacked layout, with the charger above the Mac and the cable led around its side, and
 * checks it through the canvas recording, the queued pulse and the scene record. The canvas gives
 * shapes and texts, the pulse job gives the cable's corners, and the record gives named boxes for
 * the overlap checks. The canvas sizes run from roomy to cramped, so both the normal positions and
 * the limits are covered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/VerticalCompact.h"

namespace pelmox {
namespace {

// Reads the cable's corners from the first pending pulse job, so it can only be called after a
// draw that queued one.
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
    // The Mac spans x 95 to 305 and is 170 high from y 154. A port at 0.35 is at 154 + 0.35 * 170
    // = 213.5, and one at 0.28 at 201.6. The cable goes down 28 outside the Mac's edge, at 67 or
    // 333, and ends 2 inside it, at 97 or 303.
    const Case cases[] = {
        {MacModel::unknown, {{200, 114}, {200, 130}, {67, 130}, {67, 213.5}, {97, 213.5}}},
        {MacModel::iMac, {{200, 114}, {200, 130}, {333, 130}, {333, 201.6}, {303, 201.6}}},
    };
    for (const auto& c : cases) {
        HeroDrawingFixture fixture;
        auto frame = fixture.frame(c.model);
        // The last two arguments are the measured watts and the charger's rating. With nothing
        // measured, the label falls back to the rating of 96.
        drawVerticalCompact(frame, {400, 400}, 14, 18, std::nullopt, 96);
        const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
        EXPECT_EQ(bounds(fills[0].path), (CanvasRect{164, 76, 72, 36})) << "the charger centred at (200, 94)";
        const auto route = compactRoute(fixture.pulses);
        // Has to be fatal, because the loop indexes both lists by the same number.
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
    // Here only a measurement is given, and 61.4 is shown as a whole number, +61W.
    drawVerticalCompact(frame, {240, 200}, 14, 0, 61.4, std::nullopt);
    const auto fills = fixture.canvas.all<RecordingCanvas::FilledPath>();
    EXPECT_DOUBLE_EQ(bounds(fills[0].path).y, 12) << "the top stops at 12";
    const auto clips = fixture.canvas.all<RecordingCanvas::Clip>();
    ASSERT_FALSE(clips.empty());
    // The clip covers exactly the canvas, so whatever does not fit is cut at its edge.
    EXPECT_EQ(clips[0].rect, (CanvasRect{0, 0, 240, 200}));
    const auto texts = fixture.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "+61W"), texts.end());
}

// However narrow the card, the wattage beside the Mac is whole: the Mac moves away from the
// charging side and narrows rather than push the side run and its pill off the canvas.
TEST(VerticalCompactTest, TheWattageStaysWholeOnANarrowCanvas) {
    for (const MacModel model : {MacModel::macBookPro, MacModel::iMac}) {
        for (const double width : {240.0, 254.0, 300.0, 400.0}) {
            SCOPED_TRACE(std::string(caseName(model)) + " " + std::to_string(width));
            HeroDrawingFixture fixture;
            HeroSceneRecord record;
            auto frame = fixture.frame(model);
            // The boxes are recorded only while a record is attached, so this comes before the
            // draw. The record is declared before the frame that points to it and so outlives it.
            frame.record = &record;
            drawVerticalCompact(frame, {width, 340}, 14, 0, 61.4, std::nullopt);
            // The canvas clips, so a box that runs over the edge would merely look cut off.
            // Comparing the recorded boxes with the width makes it a failure and names the owner.
            for (const auto& box : record.boxes) {
                EXPECT_GE(box.rect.x, 0) << box.owner;
                EXPECT_LE(box.rect.x + box.rect.width, width) << box.owner;
            }
            const auto pill = std::find_if(record.boxes.begin(), record.boxes.end(),
                                           [](const auto& b) { return b.kind == HeroSceneRecord::Kind::pill; });
            const auto mac = std::find_if(record.boxes.begin(), record.boxes.end(),
                                          [](const auto& b) { return b.kind == HeroSceneRecord::Kind::mac; });
            // Both searches must have found something before their results are dereferenced below.
            ASSERT_NE(pill, record.boxes.end());
            ASSERT_NE(mac, record.boxes.end());
            // The pill must end before the Mac's left edge or begin after its right edge. Sharing
            // an edge is allowed.
            EXPECT_TRUE(pill->rect.x + pill->rect.width <= mac->rect.x || pill->rect.x >= mac->rect.x + mac->rect.width)
                << "beside the Mac, not under it";
        }
    }
}

}  // namespace
}  // namespace pelmox
