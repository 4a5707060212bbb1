/*
 * Drives a FlipNumber with explicit times instead of a real clock, so each moment of a roll can be
 * checked exactly. setValue() takes the text, the time of the change and a reduce-motion flag;
 * isAnimating() and paint() are then asked about a chosen time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Support/QtTestApplication.h"
#include "Views/Shared/FlipNumber.h"

namespace pelmox {
namespace {

// A token that stays the same across setValue() marks a cell that was kept, and a new one marks a
// cell that rolls.
std::vector<std::uint64_t> tokensOf(const FlipNumber& number) {
    std::vector<std::uint64_t> tokens;
    for (const auto& slot : number.slots()) tokens.push_back(slot.token);
    return tokens;
}

TEST(FlipNumberTest, SeedsAtOnceThenRollsOnlyChangedCells) {
    FlipNumber number;
    number.setValue("128", 0, false);
    EXPECT_FALSE(number.isAnimating(0));
    const auto seeded = tokensOf(number);
    // From 128 to 129 only the last digit differs, so the first two cells keep their tokens.
    number.setValue("129", 10, false);
    const auto rolled = tokensOf(number);
    ASSERT_EQ(rolled.size(), 3u);
    EXPECT_EQ(rolled[0], seeded[0]);
    EXPECT_EQ(rolled[1], seeded[1]);
    EXPECT_NE(rolled[2], seeded[2]);
    EXPECT_TRUE(number.isAnimating(10.1));
    EXPECT_FALSE(number.isAnimating(12));
}

TEST(FlipNumberTest, ReduceMotionSwapsAtOnce) {
    FlipNumber number;
    number.setValue("100", 0, false);
    number.setValue("99", 1, true);
    EXPECT_EQ(number.slots().size(), 2u);
    // Asked at the very time of the change, when an animated roll would still be under way.
    EXPECT_FALSE(number.isAnimating(1));
}

TEST(FlipNumberTest, LeavingCellsFadeWhileNewOnesWaitForTheirDelay) {
    QApplication& application = test::qtApplication();
    (void)application;
    QFont font = QGuiApplication::font();
    font.setPixelSize(40);
    FlipNumber number;
    number.setValue("8", 0, false);
    number.setValue("1", 5, false);
    // Counts the pixels more than half opaque, so fading or blurred strokes drop out of the total
    // and an 8 outweighs a 1.
    auto inkAt = [&](double now) {
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        number.paint(painter, QPointF(10, 45), font, Qt::black, 4, now);
        painter.end();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y).alpha() > 128;
        return ink;
    };
    const int eight = inkAt(5);  // the old 8 still whole, the new 1 not in yet
    EXPECT_GT(eight, 0);
    EXPECT_LT(inkAt(5.2), eight);  // mid-flip: rotated, fading, blurred
    const int one = inkAt(8);     // settled: only the 1
    EXPECT_GT(one, 0);
    EXPECT_LT(one, eight);
    EXPECT_FALSE(number.isAnimating(8));
}

}  // namespace
}  // namespace pelmox
