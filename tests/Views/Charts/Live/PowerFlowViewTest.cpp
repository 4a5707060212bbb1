#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QApplication>
#include <QImage>

#include "Platform/Concurrency/VirtualClock.h"
#include "Support/QtTestApplication.h"
#include "Utilities/ThemeColors.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SettingsFixture.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

PowerFlowInputs charging() {
    PowerFlowInputs inputs;
    inputs.inputPower = 60.4;
    inputs.systemLoad = 14.5;
    inputs.batteryWattage = 45.6;
    inputs.phase = PowerPhase::charging;
    return inputs;
}

// The diagram in a window of its own, shown (off screen) and active, on a virtual clock.
class PowerFlowViewTest : public ::testing::Test {
  protected:
    PowerFlowViewTest() {
        window.resize(308, 120);
        view = new PowerFlowView(settings.settings, clock, &window);
        view->setGeometry(0, 0, 308, view->height());
        view->setInputs(charging());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    ~PowerFlowViewTest() override { QApplication::setActiveWindow(nullptr); }

    // Frames delivered over one second of the virtual clock.
    std::uint64_t framesInASecond() {
        const auto before = view->timeline().frameCount();
        clock->advance(1s);
        return view->timeline().frameCount() - before;
    }

    QImage render() {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QApplication& application = test::qtApplication();
    test::SettingsFixture settings;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    QWidget window;
    PowerFlowView* view = nullptr;
};

TEST_F(PowerFlowViewTest, AnimatesAtDisplayRateWhileShownActiveAndWanted) {
    ASSERT_TRUE(view->isActiveWindow());
    EXPECT_TRUE(view->timeline().isRunning());
    EXPECT_EQ(framesInASecond(), 60u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWhenHidden) {
    window.hide();
    EXPECT_FALSE(view->timeline().isRunning());
    EXPECT_EQ(framesInASecond(), 0u);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(framesInASecond(), 60u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWhenTheWindowIsInactive) {
    QWidget other;
    other.setAttribute(Qt::WA_DontShowOnScreen);
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(view->timeline().isRunning());
    EXPECT_EQ(framesInASecond(), 0u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWhenTheHostPausesIt) {
    view->setActive(false);
    EXPECT_EQ(framesInASecond(), 0u);
    view->setActive(true);
    EXPECT_EQ(framesInASecond(), 60u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWithReducedMotion) {
    auto* environment = new HostEnvironment(window);
    window.hide();
    window.show();  // the view finds its environment when shown
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(framesInASecond(), 60u);
    environment->setReduceMotion(true);
    EXPECT_EQ(framesInASecond(), 0u);
}

TEST_F(PowerFlowViewTest, TheEnvironmentVariableReducesMotionForANewWindow) {
    qputenv("PELMOX_REDUCE_MOTION", "1");
    QWidget reduced;
    reduced.resize(308, 120);
    new HostEnvironment(reduced);
    auto* other = new PowerFlowView(settings.settings, clock, &reduced);
    reduced.setAttribute(Qt::WA_DontShowOnScreen);
    reduced.show();
    QApplication::setActiveWindow(&reduced);
    qunsetenv("PELMOX_REDUCE_MOTION");
    EXPECT_FALSE(other->timeline().isRunning());
    clock->advance(1s);
    EXPECT_EQ(other->timeline().frameCount(), 0u);
}

TEST_F(PowerFlowViewTest, OneSpokenElementWithTheSummary) {
    EXPECT_EQ(view->accessibleName(), "Power flow");
    EXPECT_EQ(view->accessibleDescription(), "Adapter 60 watts in, system load 15 watts, battery charging at 46 watts.");
    PowerFlowInputs onBattery;
    onBattery.batteryWattage = -8.5;
    onBattery.phase = PowerPhase::draining;
    view->setInputs(onBattery);
    EXPECT_EQ(view->accessibleDescription(), "Running on battery, battery draining at 9 watts.");
}

TEST_F(PowerFlowViewTest, TheTextScaleSetsTheHeight) {
    EXPECT_EQ(view->height(), 90);
    settings.settings.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::xxl; });
    EXPECT_EQ(view->height(), 99);
    EXPECT_EQ(view->diagram().textMultiplier(), multiplier(TextScale::xxl));
}

TEST_F(PowerFlowViewTest, TextsAreLaidOutOnceAndThenDrawnFromTheCache) {
    render();
    const auto laidOut = view->textCache().misses();
    EXPECT_EQ(laidOut, 8u);  // eight texts in the charging diagram
    for (int frame = 0; frame < 10; ++frame) {
        clock->advance(16ms);
        render();
    }
    EXPECT_EQ(view->textCache().misses(), laidOut);
    EXPECT_EQ(view->textCache().hits(), 80u);
}

TEST_F(PowerFlowViewTest, PulsesShowOnlyWhileMotionIsOn) {
    // The pulse's centre crosses the adapter link's middle (x = 93 + 4) about 0.4 s into a
    // cycle; the clock's cycle starts at an unknown phase, so look across one whole cycle.
    auto pulseSeen = [&] {
        for (int step = 0; step < 45; ++step) {
            clock->advance(100ms);
            const QColor pixel = render().pixelColor(97, 38);
            if (pixel.alpha() > 120) return true;
        }
        return false;
    };
    EXPECT_TRUE(pulseSeen());
    auto* environment = new HostEnvironment(window);
    environment->setReduceMotion(true);
    EXPECT_FALSE(pulseSeen());
}

}  // namespace
}  // namespace pelmox
