/*
 * Follows artwork on its way to the menu bar mark: the box around its visible pixels is found, the
 * picture is cropped to it, scaled to a height in points at two pixels per point, and tinted. A
 * fixture with a known layout gives exact numbers; faint and null images cover the edges.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "MenuBar/PelmoxMark.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

const QString fixture = QStringLiteral(PELMOX_MENUBAR_FIXTURE_DIR "/alpha-box.png");

TEST(PelmoxMarkTest, AlphaBoundingBoxCoversThePixelsAboveTheThreshold) {
    test::qtApplication();
    const QImage image(fixture);
    ASSERT_FALSE(image.isNull());
    // An opaque block at columns 4-12, rows 3-9, one pixel of alpha 11 at (16, 13); the two
    // corner pixels of alpha 10 do not count.
    EXPECT_EQ(alphaBoundingBox(image), QRect(QPoint(4, 3), QPoint(16, 13)));
}

TEST(PelmoxMarkTest, NoBoxWithoutOpaquePixels) {
    test::qtApplication();
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(QColor(255, 0, 0, 10));
    EXPECT_EQ(alphaBoundingBox(clear), std::nullopt);
    EXPECT_EQ(alphaBoundingBox(QImage()), std::nullopt);

    // Without a box the whole 8 x 8 picture is scaled: 11 points high, 22 pixels.
    const QImage mark = makePelmoxMark(clear, 11, Qt::black);
    EXPECT_EQ(mark.size(), QSize(22, 22)) << "used uncropped: 11 x 11 points";
}

TEST(PelmoxMarkTest, MarkIsCroppedScaledAndTinted) {
    test::qtApplication();
    const QImage mark = makePelmoxMark(QImage(fixture), 11, QColor(10, 132, 255));
    // Cropped to 13 x 11, scaled to 11 points high: ceil(11 x 13 / 11) = 13 points wide.
    EXPECT_EQ(mark.deviceIndependentSize(), QSizeF(13, 11));
    EXPECT_EQ(mark.size(), QSize(26, 22));
    // Pixel (8, 8) is point (4, 4) of the crop, inside the opaque block, which fills columns 0-8
    // and rows 0-6 there.
    const QColor centre = mark.pixelColor(8, 8);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.rgb(), QColor(10, 132, 255).rgb());
    EXPECT_EQ(mark.pixelColor(25, 0).alpha(), 0) << "the block's transparent top-right stays";
}

TEST(PelmoxMarkTest, ApplicationArtworkHasAnOpaqueMark) {
    test::qtApplication();
    const QImage asset = loadPelmoxMarkAsset();
    ASSERT_FALSE(asset.isNull());
    const auto box = alphaBoundingBox(asset);
    ASSERT_TRUE(box.has_value());
    EXPECT_LT(box->width(), asset.width()) << "the artwork has a transparent margin";
    // A null picture stays null instead of becoming an empty mark.
    EXPECT_EQ(makePelmoxMark(QImage(), 11, Qt::black), QImage());
}

}  // namespace
}  // namespace pelmox
