/*
 * Drives a PowerFlowView through its inputs, its window's state and a clock, then checks frame
 * counts, spoken texts, cache counters and pixels. Most tests use the fixture's window and a
 * virtual clock, so a second of animation passes in one call and frame counts are exact. A running
 * timeline needs the view shown, its window active, the host's consent and motion allowed;
 * separate tests take these away one at a time. The pixel tests render the view into images and
 * compare them with a reference built by another drawing path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "Platform/Concurrency/VirtualClock.h"
#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"
#include "Utilities/ThemeColors.h"
#include "Views/Charts/Live/PowerFlowView.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Charts/Live/PowerFlowPainter.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/GradientBackdrop.h"
#include "Views/Shared/PaintedBackdrop.h"
#include "Views/Shared/SettingsFixture.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The fractions are picked to show rounding in the spoken summary: 60.4 becomes 60, 14.5 becomes
// 15 and 45.6 becomes 46.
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
    // The inputs are set before the window is shown and made active, so a test starts with a
    // charging diagram whose timeline is already running.
    PowerFlowViewTest() {
        window.resize(308, 120);
        view = new PowerFlowView(settings.settings, clock, &window);
        view->setGeometry(0, 0, 308, view->height());
        view->setInputs(charging());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Active window is application-wide state; it is cleared here, while the window still exists,
    // so the next test doesn't inherit it.
    ~PowerFlowViewTest() override { QApplication::setActiveWindow(nullptr); }

    // Frames delivered over one second of the virtual clock.
    std::uint64_t framesInASecond() {
        // The frame count keeps growing for the life of the timeline, so the difference is taken;
        // a stopped timeline gives 0.
        const auto before = view->timeline().frameCount();
        clock->advance(1s);
        return view->timeline().frameCount() - before;
    }

    // DrawChildren without DrawWindowBackground leaves unpainted pixels transparent, so a pixel's
    // alpha tells whether the diagram drew there. The image has no device pixel ratio set, which
    // makes its coordinates those of the view.
    QImage render() {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QApplication& application = test::qtApplication();
    test::SettingsFixture settings;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // The window owns the view as its child. Declared after the settings and the clock, it is
    // destroyed before them, so the view never outlives what it was built with.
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
    // Showing and being active are separate conditions, so the window is made active again before
    // frames are expected.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(framesInASecond(), 60u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWhenTheWindowIsInactive) {
    QWidget other;
    other.setAttribute(Qt::WA_DontShowOnScreen);
    other.show();
    // The view's own window stays shown, so what stops the timer here is the loss of activity
    // alone.
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(view->timeline().isRunning());
    EXPECT_EQ(framesInASecond(), 0u);
}

TEST_F(PowerFlowViewTest, TheTimerStopsWhenTheHostPausesIt) {
    // This switch belongs to the view and is independent of the window, which stays shown and
    // active throughout.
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
    // Frames still run with an environment in place, which ties the zero below to the
    // reduced-motion switch rather than to the environment's presence.
    EXPECT_EQ(framesInASecond(), 60u);
    environment->setReduceMotion(true);
    EXPECT_EQ(framesInASecond(), 0u);
}

TEST_F(PowerFlowViewTest, TheEnvironmentVariableReducesMotionForANewWindow) {
    // Set before the environment is constructed and unset once the window is shown. The checks
    // come after the unset, so the value must have been taken up by then, and later tests don't
    // see the variable.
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
    // Watts are rounded to whole numbers, with halves going up: the load of 14.5 is spoken as 15.
    EXPECT_EQ(view->accessibleDescription(), "Adapter 60 watts in, system load 15 watts, battery charging at 46 watts.");
    PowerFlowInputs onBattery;
    // No input power is given, so the text begins with the battery. The sign turns into the word
    // draining, and the magnitude 8.5 is rounded to 9.
    onBattery.batteryWattage = -8.5;
    onBattery.phase = PowerPhase::draining;
    view->setInputs(onBattery);
    EXPECT_EQ(view->accessibleDescription(), "Running on battery, battery draining at 9 watts.");
}

TEST_F(PowerFlowViewTest, TheTextScaleSetsTheHeight) {
    EXPECT_EQ(view->height(), 90);
    // The view follows the settings record by itself: no setInputs call comes between the change
    // and the new height. The step from 90 to 99 is a tenth more.
    settings.settings.settings.modify([](PelmoxSettings& s) { s.textScale = TextScale::xxl; });
    EXPECT_EQ(view->height(), 99);
    EXPECT_EQ(view->diagram().textMultiplier(), multiplier(TextScale::xxl));
}

TEST_F(PowerFlowViewTest, TextsAreLaidOutOnceAndFramesLayWhatHoldsStill) {
    render();
    EXPECT_EQ(view->textCache().misses(), 8u);  // eight texts in the charging diagram
    const auto runs = view->layers().runsDrawn();
    EXPECT_EQ(runs, 3u) << "the texts and links after the adapter's, the system's and the battery's boxes";
    for (int frame = 0; frame < 10; ++frame) {
        // About one frame at 60 per second, so each render shows a different moment of the
        // animation while texts and boxes hold still.
        clock->advance(16ms);
        render();
    }
    EXPECT_EQ(view->textCache().misses(), 8u);
    EXPECT_EQ(view->layers().runsDrawn(), runs) << "frames lay the kept pictures";
    PowerFlowInputs slower = charging();
    // Adapter and system keep their figures, so their texts are found in the cache. The battery's
    // wattage appears in two texts, which takes the misses from 8 to 10.
    slower.batteryWattage = 40.2;
    view->setInputs(slower);
    render();
    EXPECT_EQ(view->textCache().misses(), 10u) << "the battery's value and its link's label";
    EXPECT_EQ(view->layers().runsDrawn(), runs + 1) << "the battery's run alone is drawn again";
}

// The frames as the view lays them (kept pictures, boxes from sprites) against Qt drawing every
// element of the same scene in turn: the same pixels up to rounding, moving or not, at 1x and 2x.
TEST_F(PowerFlowViewTest, AFrameShowsWhatDrawingEveryElementShows) {
    // With the charging inputs these make three phases. Each is compared at two ratios and four
    // moments, 3 x 2 x 4 = 24 pairs of images.
    PowerFlowInputs draining;
    draining.batteryWattage = -8.5;
    draining.systemLoad = 8.5;
    draining.phase = PowerPhase::draining;
    PowerFlowInputs full;
    full.inputPower = 14;
    full.systemLoad = 14;
    full.phase = PowerPhase::full;
    for (const auto& inputs : {charging(), draining, full}) {
        view->setInputs(inputs);
        for (const double ratio : {1.0, 2.0}) {
            for (int frame = 0; frame < 4; ++frame) {
                // Steps of 370 ms put the four frames at clearly different points of the
                // animation. The clock then stands still until both images are done, so they show
                // the same moment.
                clock->advance(370ms);
                // The pixel size grows with the ratio while painting stays in view coordinates: at
                // 2x a 308 x 90 view fills 616 x 180 pixels.
                QImage laid(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                laid.setDevicePixelRatio(ratio);
                laid.fill(Qt::transparent);
                view->render(&laid, QPoint(), QRegion(), QWidget::DrawChildren);
                QImage drawn(laid.size(), QImage::Format_ARGB32_Premultiplied);
                drawn.setDevicePixelRatio(ratio);
                drawn.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the image is read for the
                    // comparison.
                    QPainter painter(&drawn);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setRenderHint(QPainter::TextAntialiasing);
                    // The scene is laid out without the side padding, so the painter is shifted by
                    // one padding and the canvas is narrower by two. Both must match the view's
                    // own layout or the images would be offset.
                    painter.translate(PowerFlowDiagram::horizontalPadding, 0);
                    const double time = view->timeline().time();
                    const CanvasSize size{view->width() - 2 * PowerFlowDiagram::horizontalPadding,
                                          static_cast<double>(view->height())};
                    // A new cache for every frame keeps texts already laid out by the view out of
                    // the reference.
                    CanvasLabelCache cache;
                    paintPowerFlowScene(painter, PowerFlowScene::make(view->diagram(), size, time, false), cache,
                                        nullptr, appearanceOf(*view), view->diagram().textMultiplier(), time);
                }
                EXPECT_LE(test::largestChannelDifference(laid, drawn), 2) << "ratio " << ratio << ", frame " << frame;
            }
        }
    }
}

TEST_F(PowerFlowViewTest, OverABackdropTheViewIsOpaqueAndShowsWhatLiesBelow) {
    EXPECT_FALSE(view->holdsBackdrop()) << "over a plain window what lies below shows through";
    test::GradientBackdrop backdrop;
    backdrop.resize(340, 140);
    auto* onBackdrop = new PowerFlowView(settings.settings, clock, &backdrop);
    // Placed away from the corner, with 16 pixels left on either side (16 + 308 + 16 = 340), so a
    // backdrop taken from the wrong origin would show up as a colour difference on the gradient.
    onBackdrop->setGeometry(16, 20, 308, onBackdrop->height());
    onBackdrop->setInputs(charging());
    backdrop.setAttribute(Qt::WA_DontShowOnScreen);
    backdrop.show();
    EXPECT_TRUE(onBackdrop->holdsBackdrop());

    QImage whole(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.render(&whole);
    // What the window shows under the view, with the view drawn over it as a translucent one is.
    QImage expected(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.render(&expected, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    {
        QPainter painter(&expected);
        QImage content(onBackdrop->size(), QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        // Switched off for this one render, so the view fills the transparent image as it would
        // without a backdrop of its own, and set back right after.
        onBackdrop->setAttribute(Qt::WA_OpaquePaintEvent, false);
        onBackdrop->render(&content, QPoint(), QRegion(), QWidget::DrawChildren);
        onBackdrop->setAttribute(Qt::WA_OpaquePaintEvent, true);
        // The position is relative to the backdrop, which is also the coordinate system of the
        // expected image.
        painter.drawImage(onBackdrop->pos(), content);
    }
    EXPECT_LE(test::largestChannelDifference(whole, expected), 2);
}

// On the system clock the frames are timed on the GUI thread itself.
TEST_F(PowerFlowViewTest, OnTheSystemClockFramesComeOnTheGuiThread) {
    QWidget shown;
    shown.resize(308, 120);
    auto* live = new PowerFlowView(settings.settings, Clock::system(), &shown);
    live->setGeometry(0, 0, 308, live->height());
    live->setInputs(charging());
    shown.setAttribute(Qt::WA_DontShowOnScreen);
    shown.show();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(live->timeline().isRunning());
    QElapsedTimer waited;
    waited.start();
    // Real time has to pass and timers need the event loop, so events are processed until three
    // frames have come. The limit of ten seconds ends the wait if they don't, and the check below
    // then fails.
    while (live->timeline().frameCount() < 3 && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_GE(live->timeline().frameCount(), 3u);
    // Activity goes back to the fixture's window before the local one is destroyed.
    QApplication::setActiveWindow(&window);
}

TEST_F(PowerFlowViewTest, PulsesShowOnlyWhileMotionIsOn) {
    // The pulse's centre crosses the adapter link's middle (x = 93 + 4) about 0.4 s into a
    // cycle; the clock's cycle starts at an unknown phase, so look across one whole cycle.
    auto pulseSeen = [&] {
        // 45 steps of 100 ms look across 4.5 s of the animation.
        for (int step = 0; step < 45; ++step) {
            clock->advance(100ms);
            // The second search must stay at or below an alpha of 120 in all 45 steps, so the
            // threshold lies above what the resting link paints at this point and below the pulse.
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
