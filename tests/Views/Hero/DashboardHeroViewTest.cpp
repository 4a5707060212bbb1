#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Models/Settings/SandboxConfig.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Hero/DashboardHeroView.h"
#include "Views/Hero/HeroCanvasView.h"
#include "Views/Hero/HeroHeaderView.h"
#include "Views/Hero/WirelessClusterView.h"
#include "ViewModels/Drawing/DigestCanvas.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {
namespace {

WirelessDevice wireless(std::string id, std::string name, std::optional<std::int64_t> level) {
    WirelessDevice device;
    device.id = std::move(id);
    device.name = std::move(name);
    device.category = WirelessDevice::Category::keyboard;
    device.batteryLevel = level;
    return device;
}

// A checkerboard of 7-pixel cells fixed to the widget: a picture laid at the wrong place on it
// shows.
class CheckerWidget : public QWidget {
  public:
    CheckerWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

    void paintChecker(QPainter& painter, const QRect& area) const {
        constexpr int cell = 7;
        painter.fillRect(area, QColor(30, 60, 90));
        for (int y = area.top() / cell * cell; y <= area.bottom(); y += cell) {
            for (int x = area.left() / cell * cell; x <= area.right(); x += cell) {
                if ((x / cell + y / cell) % 2 == 0) painter.fillRect(QRect(x, y, cell, cell), QColor(200, 170, 40));
            }
        }
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        paintChecker(painter, event->rect());
    }
};

// The same checkerboard, offered to the canvas as its backdrop.
class CheckerBackdrop final : public CheckerWidget, public PaintedBackdrop {
  public:
    void paintBackdrop(QPainter& painter, const QRect& area) override {
        painter.save();
        painter.translate(-area.topLeft());
        paintChecker(painter, area);
        painter.restore();
    }
};

// The hero on the fixture's view model inside a scroll area, shown off screen, on the charger
// with the sandbox's dock devices.
class DashboardHeroViewTest : public test::ViewModelFixture {
  protected:
    DashboardHeroViewTest() {
        test::qtApplication();
        makeViewModel();
        SandboxConfig::Values devices;
        devices.keyboard = true;
        display.usbDevices = devices.simulatedUSBDevices();
        display.phase = PowerPhase::charging;
        display.smoothedWattage = 30;
        display.connectionType = ConnectionType::magsafe3;
        PowerState reading;
        reading.externalConnected = true;
        reading.adapterWatts = 96;
        reading.systemPowerIn_W = 61.6;
        reading.phase = PowerPhase::charging;
        viewModel->currentState.set(reading);
        viewModel->displayState.set(display);
    }

    ~DashboardHeroViewTest() override {
        scroll.reset();
        QCoreApplication::processEvents();
    }

    // The active dashboard's hero on the charger, past its transition (whose picture follows the
    // time), on the time `now`, which starts 10 s on.
    HeroCanvasView& animatingHero(double& now) {
        viewModel->dashboardActive.set(true);
        HeroCanvasView& canvas = makeHero().canvas();
        now = canvas.now() + 10;
        canvas.setTimeSource([&now] { return now; });
        canvas.finishTransition();
        settle();
        return canvas;
    }

    DashboardHeroView& makeHero(int viewportHeight = 900, int spacerAbove = 0) {
        scroll = std::make_unique<QScrollArea>();
        scroll->setAttribute(Qt::WA_DontShowOnScreen);
        scroll->setWidgetResizable(true);
        environment = new HostEnvironment(*scroll);
        auto* content = new QWidget();
        auto* stack = new QVBoxLayout(content);
        if (spacerAbove > 0) stack->addSpacing(spacerAbove);
        hero = new DashboardHeroView({.viewModel = *viewModel,
                                      .settings = settings,
                                      .detectedModel = [] { return MacModel::macBookPro; },
                                      .chipName = "M3 Max",
                                      .sandbox = sandbox},
                                     content);
        stack->addWidget(hero);
        stack->addStretch(1);
        scroll->setWidget(content);
        scroll->resize(1200, viewportHeight);
        scroll->show();
        settle();
        return *hero;
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (hero) hero->canvas().repaint();
        }
        QCoreApplication::processEvents();
    }

    DisplayState display = DisplayState::loading();
    std::shared_ptr<SandboxConfig> sandbox = std::make_shared<SandboxConfig>();
    std::unique_ptr<QScrollArea> scroll;
    HostEnvironment* environment = nullptr;
    DashboardHeroView* hero = nullptr;
};

TEST_F(DashboardHeroViewTest, UnchangedPublishDoesNotRedrawTheBasePicture) {
    HeroCanvasView& canvas = makeHero().canvas();
    const auto renders = canvas.baseRenders();
    EXPECT_GT(renders, 0u);
    viewModel->displayState.set(display);  // a publish of the same values
    viewModel->currentState.set(viewModel->currentState.get());
    settle();
    canvas.repaint();
    EXPECT_EQ(canvas.baseRenders(), renders);

    display.smoothedWattage = 12;
    viewModel->displayState.set(display);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 1);

    // A publish whose changes the picture does not draw keeps it; a change it draws redraws it.
    PowerState reading = *viewModel->currentState.get();
    reading.cycleCount += 1;
    reading.voltage_mV += 7;
    viewModel->currentState.set(reading);
    display.timeRemaining = "1:23";
    viewModel->displayState.set(display);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 1) << "nothing it shows changed";

    reading.systemPowerIn_W = 70.2;
    viewModel->currentState.set(reading);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 2) << "the charger's figure changed";
}

// A battery charging by a hair each reading moves its fill by a small fraction of a pixel: with
// motion reduced, where the fill is part of the still picture, the picture is drawn again once
// the fill has moved by a quarter of a pixel or so, not at every reading.
TEST_F(DashboardHeroViewTest, TheBatteryFillRedrawsThePictureOnlyOnceItMovesVisibly) {
    viewModel->dashboardActive.set(true);
    HeroCanvasView& canvas = makeHero().canvas();
    environment->setReduceMotion(true);
    settle();
    display.batteryPercentageRaw = 61;
    viewModel->displayState.set(display);
    settle();
    const auto renders = canvas.baseRenders();

    display.batteryPercentageRaw = 61.004;
    viewModel->displayState.set(display);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders) << "a thousandth of a pixel";

    display.batteryPercentageRaw = 62.5;
    viewModel->displayState.set(display);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 1) << "a visible part of a pixel";
}

// A reading that changes the figures only beyond their drawn digits changes the strength of the
// system's glow, which moves over the picture: the glow follows without a redraw, and the canvas
// shows what a picture drawn afresh from that reading shows.
TEST_F(DashboardHeroViewTest, APublishThatChangesOnlyWhatMovesKeepsThePicture) {
    viewModel->dashboardActive.set(true);
    HeroCanvasView& canvas = makeHero().canvas();
    const double now = canvas.now() + 10;
    canvas.setTimeSource([now] { return now; });
    canvas.finishTransition();
    settle();
    const auto whole = [&canvas] {
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QImage before = whole();
    const auto renders = canvas.baseRenders();

    PowerState reading = *viewModel->currentState.get();
    reading.systemPowerIn_W = 69.2;  // still "+69W" in, and the system's "−39W", but more load
    viewModel->currentState.set(reading);
    settle();
    reading.systemPowerIn_W = 69.4;
    viewModel->currentState.set(reading);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 1) << "only the first reading changed a drawn figure";
    const QImage kept = whole();
    // The glow's change is below a pixel's step, so it is compared as drawn.
    const auto moving = [&canvas, now] {
        const QtTextMeasure measure;
        DigestCanvas digest(measure, Appearance::light);
        canvas.pulses().replay(digest, now, nullptr);
        return digest.digest();
    };
    const std::uint64_t keptMoving = moving();

    // Drawn afresh: the appearance there and back.
    const QPalette palette = canvas.palette();
    canvas.setPalette(paletteFor(Appearance::dark));
    settle();
    canvas.setPalette(palette);
    settle();
    EXPECT_EQ(canvas.baseRenders(), renders + 3);
    EXPECT_TRUE(whole() == kept);
    EXPECT_EQ(moving(), keptMoving) << "the glow moved with the reading";
    EXPECT_FALSE(kept == before);
}

// The canvas's own texts follow the window's text scale (at XXL 1.2 times their size), and the
// picture is drawn again whenever it changes.
TEST_F(DashboardHeroViewTest, CanvasTextsFollowTheWindowsTextScale) {
    HeroCanvasView& canvas = makeHero().canvas();
    // The pulses stand still in the picture at the time it is drawn.
    const double now = canvas.now() + 10;
    canvas.setTimeSource([now] { return now; });
    const auto pictureAt = [&](TextScale scale) {
        environment->setDynamicTypeSize(dynamicTypeSize(scale));
        settle();
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QImage largest = pictureAt(TextScale::xxl);
    EXPECT_DOUBLE_EQ(canvasTextMultiplierOf(canvas), 1.2);
    const QImage standard = pictureAt(TextScale::m);
    EXPECT_DOUBLE_EQ(canvasTextMultiplierOf(canvas), 1.0);
    EXPECT_FALSE(standard == largest) << "drawn again with smaller texts";
    EXPECT_TRUE(pictureAt(TextScale::xxl) == largest);
}

TEST_F(DashboardHeroViewTest, TimersRunOnlyWhileActiveVisibleAndMotionAllowed) {
    HeroCanvasView& canvas = makeHero().canvas();
    EXPECT_TRUE(canvas.inViewport());
    EXPECT_FALSE(canvas.effectsTimerActive()) << "the dashboard is not active";
    EXPECT_FALSE(canvas.baseTimerActive());

    viewModel->dashboardActive.set(true);
    settle();
    EXPECT_TRUE(canvas.transitionRunning()) << "becoming active opens a transition";
    EXPECT_TRUE(canvas.baseTimerActive());
    EXPECT_TRUE(canvas.effectsTimerActive()) << "the charger's cable pulses";

    canvas.finishTransition();
    settle();
    EXPECT_FALSE(canvas.baseTimerActive()) << "no base redraws outside a transition";
    EXPECT_TRUE(canvas.effectsTimerActive());
    const auto renders = canvas.baseRenders();
    for (int i = 0; i < 5; ++i) canvas.repaint();
    EXPECT_EQ(canvas.baseRenders(), renders) << "replays never redraw the picture";

    environment->setReduceMotion(true);
    settle();
    EXPECT_FALSE(canvas.effectsTimerActive());
    EXPECT_FALSE(canvas.baseTimerActive());
    EXPECT_FALSE(canvas.transitionRunning());

    environment->setReduceMotion(false);
    settle();
    canvas.finishTransition();
    settle();
    EXPECT_TRUE(canvas.effectsTimerActive());
    scroll->hide();
    settle();
    EXPECT_FALSE(canvas.effectsTimerActive());
    EXPECT_FALSE(canvas.baseTimerActive());
}

// A replay repaints the areas the pulses and glows reach, not the whole canvas, and the picture
// it leaves is the one a whole paint at the same moment shows.
TEST_F(DashboardHeroViewTest, AReplayRepaintsWhatMovesAndShowsWhatAWholePaintShows) {
    double now = 0;
    HeroCanvasView& canvas = animatingHero(now);
    ASSERT_TRUE(canvas.effectsTimerActive());
    const QRegion replayed = canvas.replayRegion();
    ASSERT_FALSE(replayed.isEmpty());
    EXPECT_FALSE(QRegion(canvas.rect()).subtracted(replayed).isEmpty()) << "the still parts are not repainted";

    // Where the widget would lay those pixels itself: render() moves a region to the offset.
    const auto paint = [&canvas](QImage& image, const QRegion& region) {
        canvas.render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    };
    QImage before(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    before.fill(Qt::transparent);
    paint(before, QRegion());
    const auto renders = canvas.baseRenders();
    const double start = now;
    for (const double later : {0.65, 1.35, 3.1}) {
        now = start + later;
        QImage replay = before;
        {
            // What lies under the translucent canvas is painted again beneath a replay.
            QPainter under(&replay);
            under.setCompositionMode(QPainter::CompositionMode_Source);
            under.setClipRegion(replayed);
            under.fillRect(replay.rect(), Qt::transparent);
        }
        paint(replay, replayed);
        QImage whole(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        paint(whole, QRegion());
        EXPECT_FALSE(replay == before) << "something moved by " << later;
        EXPECT_TRUE(replay == whole) << "at " << later;
        EXPECT_EQ(canvas.baseRenders(), renders) << "the picture under the replays stayed";
    }
}

// A frame repaints where the pulses reach, which move every frame, and a glow's area only when
// the pixels it lays change; frames painted that way show what a whole paint shows.
TEST_F(DashboardHeroViewTest, AFrameRepaintsGlowsOnlyWhenTheirPixelsChange) {
    double now = 0;
    HeroCanvasView& canvas = animatingHero(now);
    ASSERT_TRUE(canvas.effectsTimerActive());
    const QRegion everything = canvas.replayRegion();

    QImage shown(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    canvas.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(canvas.changedReplayAreas(), everything) << "after a whole paint every area is laid again";
    const QRegion moving = canvas.changedReplayAreas();
    EXPECT_FALSE(moving.isEmpty()) << "the pulses move every frame";
    EXPECT_FALSE(everything.subtracted(moving).isEmpty()) << "nothing else changed";

    int framesWithAStillGlow = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        now += 1.0 / 60;
        const QRegion changed = canvas.changedReplayAreas();
        if (changed != everything) ++framesWithAStillGlow;
        {
            QPainter under(&shown);
            under.setCompositionMode(QPainter::CompositionMode_Source);
            under.setClipRegion(changed);
            under.fillRect(shown.rect(), Qt::transparent);
        }
        canvas.render(&shown, changed.boundingRect().topLeft(), changed, QWidget::RenderFlags());
    }
    EXPECT_GT(framesWithAStillGlow, 20) << "a slow breath skips frames";

    QImage whole(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    canvas.render(&whole, QPoint(), QRegion(), QWidget::RenderFlags());
    int largest = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(largest, 2) << "the frames show what a whole paint shows, to a step of a colour";
}

TEST_F(DashboardHeroViewTest, OutOfTheViewportNothingAnimates) {
    viewModel->dashboardActive.set(true);
    HeroCanvasView& canvas = makeHero(400, 2000).canvas();
    EXPECT_FALSE(canvas.inViewport());
    EXPECT_FALSE(canvas.transitionRunning());
    EXPECT_FALSE(canvas.effectsTimerActive());
    EXPECT_FALSE(canvas.baseTimerActive());

    scroll->ensureWidgetVisible(&canvas);
    settle();
    EXPECT_TRUE(canvas.inViewport()) << "scrolled in";
    EXPECT_TRUE(canvas.effectsTimerActive());
}

// Over a painted backdrop the canvas is opaque and lays the backdrop itself; the window must look
// exactly as with a translucent canvas over the same backdrop, also after a scroll moves the
// canvas on it.
TEST_F(DashboardHeroViewTest, AnOpaqueCanvasShowsWhatATranslucentOneShows) {
    struct Host {
        std::unique_ptr<CheckerWidget> window;
        QScrollArea* scroll = nullptr;
        DashboardHeroView* hero = nullptr;
    };
    const auto makeHost = [this](std::unique_ptr<CheckerWidget> window) {
        Host host{std::move(window)};
        host.window->setAttribute(Qt::WA_DontShowOnScreen);
        new HostEnvironment(*host.window);
        auto* stack = new QVBoxLayout(host.window.get());
        stack->setContentsMargins(5, 3, 5, 3);
        host.scroll = new QScrollArea(host.window.get());
        host.scroll->setFrameShape(QFrame::NoFrame);
        host.scroll->setWidgetResizable(true);
        host.scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->addSpacing(50);
        host.hero = new DashboardHeroView({.viewModel = *viewModel,
                                           .settings = settings,
                                           .detectedModel = [] { return MacModel::macBookPro; },
                                           .chipName = "M3 Max",
                                           .sandbox = sandbox},
                                          content);
        host.hero->canvas().setTimeSource([] { return 1000.25; });
        column->addWidget(host.hero);
        column->addSpacing(400);
        host.scroll->setWidget(content);
        content->setAutoFillBackground(false);
        stack->addWidget(host.scroll);
        host.window->resize(1100, 500);
        host.window->show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return host;
    };
    Host opaque = makeHost(std::make_unique<CheckerBackdrop>());
    Host translucent = makeHost(std::make_unique<CheckerWidget>());
    ASSERT_TRUE(opaque.hero->canvas().holdsBackdrop());
    ASSERT_FALSE(translucent.hero->canvas().holdsBackdrop());

    for (const int scrolled : {0, 37}) {
        opaque.scroll->verticalScrollBar()->setValue(scrolled);
        translucent.scroll->verticalScrollBar()->setValue(scrolled);
        QCoreApplication::processEvents();
        const QImage seen = opaque.window->grab().toImage();
        const QImage expected = translucent.window->grab().toImage();
        ASSERT_EQ(seen.size(), expected.size());
        EXPECT_TRUE(seen == expected) << "scrolled " << scrolled;
    }
}

TEST_F(DashboardHeroViewTest, AccessibleNamesAndHeader) {
    display.wirelessDevices = {wireless("k", "Magic Keyboard with Touch ID", 80)};
    display.carbonFootprintText = "Today: 12g CO₂";
    viewModel->displayState.set(display);
    DashboardHeroView& view = makeHero();
    EXPECT_EQ(view.canvas().accessibleName(), "Device topology");
    const std::size_t rows = view.model().rows().size();
    EXPECT_EQ(view.canvas().accessibleDescription().toStdString(),
              std::to_string(rows) + " connected device" + (rows == 1 ? "" : "s") +
                  ", adapter delivering 62 watts in, system load 32 watts");
    ASSERT_EQ(view.wireless().placement(), WirelessPlacement::cluster);
    ASSERT_EQ(view.wireless().rows().size(), 1u);
    EXPECT_EQ(view.wireless().rows()[0]->accessibleName(),
              "Magic Keyboard with Touch ID, wireless, Bluetooth, battery 80%");
    EXPECT_EQ(view.header().modelLine().text(), "MacBook Pro");
    EXPECT_EQ(view.header().chipLine().text(), "M3 Max");
    EXPECT_EQ(view.header().carbonBadge().text(), "12g CO₂");
    EXPECT_EQ(view.header().content().chipLabel, "Charging");
}

TEST_F(DashboardHeroViewTest, HeightFollowsTheRowsAndTheWirelessPlacementTheRoomLeft) {
    display.usbDevices.clear();
    display.wirelessDevices = {wireless("a", "A", 90), wireless("b", "B", 40)};
    viewModel->displayState.set(display);
    DashboardHeroView& view = makeHero();
    EXPECT_EQ(view.heights(), (HeroHeights{220, 0, 320}));
    EXPECT_EQ(view.minimumHeight(), 320 + 28);
    // 220 + 32 + 2 × 24 + 12 = 312 fits in 320.
    EXPECT_EQ(view.wireless().placement(), WirelessPlacement::cluster);

    display.wirelessDevices.push_back(wireless("c", "C", 20));
    viewModel->displayState.set(display);
    settle();
    // 220 + 116 does not fit; the 42-point summary does.
    EXPECT_EQ(view.wireless().placement(), WirelessPlacement::summary);
    ASSERT_EQ(view.wireless().rows().size(), 1u);
    EXPECT_EQ(view.wireless().rows()[0]->accessibleName(),
              "3 wireless devices, open the menu bar for details, lowest battery 20%");

    SandboxConfig::Values many;
    many.externalMonitor = true;
    many.keyboard = true;
    many.mouse = true;
    many.dock = true;
    display.usbDevices = many.simulatedUSBDevices();
    viewModel->displayState.set(display);
    settle();
    const double rows = static_cast<double>(view.model().rows().size());
    ASSERT_GT(rows, 3);
    EXPECT_EQ(view.heights().list, 250 + 30 * rows);
    EXPECT_EQ(view.minimumHeight(), static_cast<int>(std::ceil(view.heights().minimum)) + 28);
}

// A host that, like the hero, places the wireless devices again whenever it is resized: the
// summary when it grows, the rows when it shrinks.
class ResizingHost final : public QWidget {
  public:
    ResizingHost() {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        cluster = new WirelessClusterView(this);
        stack->addWidget(cluster);
        stack->addStretch(1);
    }
    WirelessClusterView* cluster = nullptr;
    std::vector<DeviceNode> nodes;
    int lastHeight = 0;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const bool grew = height() > lastHeight;
        lastHeight = height();
        cluster->show(grew ? WirelessPlacement::summary : WirelessPlacement::cluster, nodes);
    }
};

// Showing the wireless rows resizes the card that holds them, and the card places them anew
// from within that showing: the rows being shown must outlive it (their showing then carries on
// in them).
TEST_F(DashboardHeroViewTest, WirelessRowsReplacedWhileTheyAreShownOutliveTheirShowing) {
    auto window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(window.get());
    auto* host = new ResizingHost;
    DeviceNode keyboard;
    keyboard.id = "kb";
    keyboard.name = "Magic Keyboard";
    keyboard.batteryLevel = 82;
    DeviceNode mouse = keyboard;
    mouse.id = "mouse";
    mouse.name = "Magic Mouse";
    host->nodes = {keyboard, mouse};
    column->addWidget(host);
    column->addStretch(1);
    window->resize(500, 400);
    window->show();
    QCoreApplication::processEvents();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        host->cluster->show(round % 2 ? WirelessPlacement::summary : WirelessPlacement::cluster, host->nodes);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_NE(host->cluster->placement(), WirelessPlacement::none);
        for (QWidget* row : host->cluster->rows()) EXPECT_EQ(row->parentWidget(), host->cluster);
    }
    window.reset();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace pelmox
