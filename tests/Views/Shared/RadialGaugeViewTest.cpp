#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/RadialGaugeView.h"

namespace pelmox {
namespace {

using namespace RadialGauge;

constexpr int kWidth = 260, kHeight = 130;

class RadialGaugeViewTest : public ::testing::Test {
  protected:
    RadialGaugeViewTest() {
        gauge.setTimeSource([this] { return clock; });
        gauge.setFixedSize(kWidth, kHeight);
        gauge.setAttribute(Qt::WA_DontShowOnScreen);
        gauge.show();
    }

    QImage render() {
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        gauge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    QColor probe(const QImage& image, double distance, double angleDeg) const {
        const auto p = pointAt(geometry(kWidth, kHeight, true).center, distance, angleDeg);
        return image.pixelColor(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }

    QApplication& application = test::qtApplication();
    double clock = 100;
    RadialGaugeView gauge{12.4, ThemeColors::green(), ColorBlindMode::off, 96, true};
    const Geometry g = geometry(kWidth, kHeight, true);
    const QColor green = resolvedColor(ThemeColors::green(), Appearance::light);
};

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST_F(RadialGaugeViewTest, ArcAndNeedleInTheCallersColour) {
    const QImage image = render();
    EXPECT_TRUE(near(probe(image, g.radius, 276), green)) << probe(image, g.radius, 276).name(QColor::HexArgb).toStdString();
    // The needle halfway between its base and tip, along 282.4 degrees.
    const double middle = (0.68 * g.radius + g.radius - 0.45 * g.strokeWidth) / 2;
    EXPECT_TRUE(near(probe(image, middle, 282.4), green)) << probe(image, middle, 282.4).name(QColor::HexArgb).toStdString();
    // The track beyond the needle is only a faint shade.
    EXPECT_LT(probe(image, g.radius, 320).alpha(), 60);
    EXPECT_EQ(gauge.drawnAngle(), 282.4);
}

TEST_F(RadialGaugeViewTest, GlowOnlyWhileTheNeedleSprings) {
    gauge.setWattage(60);
    const double outside = g.radius + 0.6 * g.strokeWidth;  // beyond the arc, short of the ticks
    clock += 0.08;
    const QImage moving = render();
    ASSERT_LT(gauge.drawnAngle(), 330 - 1);
    EXPECT_GT(probe(moving, outside, 277.5).alpha(), 20);
    clock += 5;
    const QImage resting = render();
    EXPECT_EQ(gauge.drawnAngle(), 330);
    EXPECT_LT(probe(resting, outside, 277.5).alpha(), 5);
}

// The track, ticks and bolt are drawn once and kept; a new appearance or charger redraws them.
TEST_F(RadialGaugeViewTest, KeptDialPartsFollowTheAppearanceAndTheCharger) {
    const QColor blue = resolvedColor(ThemeColors::blue(), Appearance::light);
    gauge.setPalette(paletteFor(Appearance::light));
    // Inside the bolt's upper arm.
    const double bolt = g.radius - 0.25 * 0.95 * g.strokeWidth;
    QImage image = render();
    EXPECT_TRUE(near(probe(image, bolt, 360), blue)) << "96 W marked at the right end";
    EXPECT_LT(probe(image, g.radius, 330).lightness(), 60) << "a dark track on light";
    gauge.setPalette(paletteFor(Appearance::dark));
    EXPECT_GT(probe(render(), g.radius, 330).lightness(), 200) << "a light track on dark";

    gauge.setPalette(paletteFor(Appearance::light));
    gauge.setAdapterWatts(30);
    image = render();
    EXPECT_TRUE(near(probe(image, bolt, 300), blue));
    EXPECT_FALSE(near(probe(image, bolt, 360), blue));
    gauge.setAdapterWatts(std::nullopt);
    EXPECT_FALSE(near(probe(render(), bolt, 300), blue));
}

// Rendered at two pixels per point (as the gallery does), the kept parts are drawn at that
// resolution too: the top tick, 1.5 points wide on a whole point, covers two device columns in
// full, where a layer drawn at one pixel per point and scaled up reaches only three quarters.
TEST_F(RadialGaugeViewTest, KeptDialPartsHaveTheTargetsResolution) {
    gauge.setPalette(paletteFor(Appearance::light));
    QImage image(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    gauge.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto top = pointAt(g.center, g.radius + 0.7 * g.strokeWidth, 270);
    ASSERT_GT(top.y, 2);
    int peak = 0;
    for (int x = static_cast<int>(2 * top.x) - 4; x <= static_cast<int>(2 * top.x) + 4; ++x) {
        peak = std::max(peak, image.pixelColor(x, 2).alpha());
    }
    EXPECT_GE(peak, resolvedColor(SystemColors::label(), Appearance::light, 0.45).alpha() - 3);
}

TEST_F(RadialGaugeViewTest, NonFiniteWattageHoldsTheNeedle) {
    gauge.setWattage(std::nan(""));
    clock += 1;
    EXPECT_EQ(gauge.drawnAngle(), 282.4);
    EXPECT_EQ(gauge.readout().subtitle, "HOLD");
    EXPECT_EQ(gauge.accessibleDescription().toStdString(), "0 W, hold");
    EXPECT_EQ(gauge.accessibleName().toStdString(), "Power gauge");
    render();  // draws without a NaN reaching the painter
}

TEST_F(RadialGaugeViewTest, ReduceMotionMovesAtOnce) {
    QWidget window;
    HostEnvironment environment(window);
    environment.setReduceMotion(true);
    gauge.setParent(&window);
    gauge.setWattage(-40);
    EXPECT_EQ(gauge.drawnAngle(), 230);
    gauge.setParent(nullptr);
}

TEST_F(RadialGaugeViewTest, DigitsRollOnlyOnScreen) {
    RadialGaugeView hidden(0, ThemeColors::green(), ColorBlindMode::off);
    hidden.setTimeSource([this] { return clock; });
    hidden.setWattage(40);  // the first reading, before the popover shows
    EXPECT_FALSE(hidden.digitsRolling());
    gauge.setWattage(40);
    EXPECT_TRUE(gauge.digitsRolling());
    clock += 5;
    EXPECT_FALSE(gauge.digitsRolling());
}

TEST_F(RadialGaugeViewTest, CaptionFollowsTheWindowsTypeSize) {
    QWidget window;
    HostEnvironment environment(window);
    gauge.setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const auto captionInk = [&] {
        const QImage image = render();
        const auto g = geometry(kWidth, kHeight, true);
        // The caption sits under the number, in the lower part of the readout.
        int ink = 0;
        for (int y = static_cast<int>(g.readoutCenter.y + 0.12 * g.radius); y < static_cast<int>(g.center.y); ++y)
            for (int x = 0; x < kWidth; ++x) ink += image.pixelColor(x, y).alpha() > 100;
        return ink;
    };
    const int standard = captionInk();
    environment.setDynamicTypeSize(DynamicTypeSize::accessibility5);
    EXPECT_GT(captionInk(), standard);
    gauge.setParent(nullptr);
}

// Counts the paints a widget gets.
class PaintCounter final : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(RadialGaugeFramesTest, AGaugeAtRestIsPaintedOnceAndNeverAsksForTheNext) {
    QApplication& application = test::qtApplication();
    (void)application;
    RadialGaugeView gauge{12.4, ThemeColors::green(), ColorBlindMode::off, 96, true};
    gauge.resize(kWidth, kHeight);
    PaintCounter counter;
    gauge.installEventFilter(&counter);
    gauge.show();
    for (int round = 0; round < 5 && counter.paints == 0; ++round) QCoreApplication::processEvents();
    ASSERT_GT(counter.paints, 0);
    const int first = counter.paints;
    // A paint that asked for the next one would be painted again in every round.
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, first);
    EXPECT_FALSE(gauge.isAnimating());
}

TEST_F(RadialGaugeViewTest, FramesRunOnlyWhileSomethingMovesOnScreen) {
    EXPECT_FALSE(gauge.isAnimating());
    gauge.setWattage(60);
    EXPECT_TRUE(gauge.isAnimating());
    gauge.hide();
    EXPECT_FALSE(gauge.isAnimating());
    gauge.show();
    EXPECT_TRUE(gauge.isAnimating());  // the spring carries on where it was
}

}  // namespace
}  // namespace pelmox
