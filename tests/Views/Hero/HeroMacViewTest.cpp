/*
 * Feeds the Mac picture fixed charging inputs and checks when it animates, how often it measures
 * text, and which gallery pages show it. The widget tests set inputs, paint, and then read the
 * animation flag or the text cache's miss count, so a paint has to come before those readings. The
 * gallery test needs no widget of its own: it walks the catalogue and renders the hero pages to
 * images.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "GalleryCatalog.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Hero/HubShapes.h"
#include "Views/Hero/HeroMacView.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

// The charge stays at 64% and the phase at charging, so two calls differ in nothing but the two
// wattages.
HeroMacView::Inputs inputs(double batteryWatts, double systemWatts) {
    HeroMacView::Inputs result;
    result.model = MacModel::macBookAir;
    result.display.batteryPercent = "64%";
    result.display.batteryPercentageRaw = 64;
    result.display.phase = PowerPhase::charging;
    result.batteryWatts = batteryWatts;
    result.systemWatts = systemWatts;
    return result;
}

// Paints once and lets the paint's follow-up run.
void paint(HeroMacView& view) {
    // repaint() paints before it returns; what the paint queued runs in processEvents(), so
    // callers can check the state right after.
    view.repaint();
    QCoreApplication::processEvents();
}

TEST(HeroMacViewTest, AnimatesOnlyWhileSomethingMovesOnScreen) {
    test::qtApplication();
    QWidget window;
    HostEnvironment environment(window);
    // The window is the parent and deletes the view, so the test must not.
    auto* view = new HeroMacView(&window);
    view->setFixedSize(300, 240);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();

    view->setInputs(inputs(0, 10));
    paint(*view);
    EXPECT_FALSE(view->animating()) << "nothing flows: a still picture";

    // Battery power goes from 0 to 18 W while the system load stays at 10 W, so the change in
    // battery flow alone starts the animation.
    view->setInputs(inputs(18, 10));
    paint(*view);
    EXPECT_TRUE(view->animating()) << "the internal cable pulses and the fill sweeps";

    environment.setReduceMotion(true);
    paint(*view);
    EXPECT_FALSE(view->animating());

    environment.setReduceMotion(false);
    paint(*view);
    EXPECT_TRUE(view->animating());
    window.hide();
    // No paint or event pass comes between hiding and this check: the hide itself must stop the
    // animation.
    EXPECT_FALSE(view->animating());
}

TEST(HeroMacViewTest, SteadyRepaintsMeasureNoText) {
    test::qtApplication();
    HeroMacView view;
    view.setFixedSize(300, 240);
    view.setInputs(inputs(18, 42));
    QImage image(300, 240, QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    const auto misses = view.textCache().misses;
    // Without a miss in the first render, the equality below would also hold for a counter that
    // never counts.
    EXPECT_GT(misses, 0u);
    view.render(&image);
    view.render(&image);
    EXPECT_EQ(view.textCache().misses, misses);
}

TEST(HeroMacViewTest, SceneAroundTheMacIsDrawnInsteadAndMeasuresNoTextWhenSteady) {
    test::qtApplication();
    HeroMacView view;
    view.setFixedSize(420, 240);
    view.setInputs(inputs(18, 42));
    int drawn = 0;
    view.setScene([&](HeroFrame& frame, CanvasSize size) {
        // Counts the scene's calls: two renders must give exactly two, so the second one draws the
        // scene again while finding its texts in the cache.
        ++drawn;
        EXPECT_EQ(size, (CanvasSize{420, 240}));
        drawMonitor(frame, {20, 40, 180, 142}, "Apple Studio Display", {80, 120}, true, "96W rated");
        drawDockShape(frame, 260, 298, {80, 120}, PortLayout::Side::right, 100);
    });
    QImage image(420, 240, QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    const auto misses = view.textCache().misses;
    view.render(&image);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(view.textCache().misses, misses);
}

TEST(HeroMacViewTest, GalleryShowsEveryModelAndThePowerPath) {
    test::qtApplication();
    std::vector<std::string> expected;
    // The vectors are compared in order: the models as allMacModels lists them, then the scenes
    // below. An added, missing or moved hero page fails the test.
    for (const MacModel model : allMacModels) expected.push_back("dashboard-hero-" + std::string(caseName(model)));
    for (const char* scene :
         {"dashboard-hero-adapter", "dashboard-hero-dock", "dashboard-hero-display-hub",
          "dashboard-hero-flowchart-dock", "dashboard-hero-flowchart-display", "dashboard-hero-list",
          "dashboard-hero-compact", "dashboard-hero-topologies-600", "dashboard-hero-topologies-1000",
          "dashboard-hero-topologies-1500", "dashboard-hero-topologies-2500"}) {
        expected.push_back(scene);
    }
    std::vector<std::string> pages;
    for (const auto& entry : gallery::galleryEntries()) {
        if (!entry.name.starts_with("dashboard-hero-")) continue;
        pages.push_back(entry.name);
        const QImage dark = gallery::renderGalleryEntry(entry, Appearance::dark);
        EXPECT_GE(dark.width(), 900) << entry.name;
        if (entry.name == "dashboard-hero-macBookPro" || entry.name == "dashboard-hero-display-hub") {
            EXPECT_NE(dark, gallery::renderGalleryEntry(entry, Appearance::light)) << "drawn for each appearance";
        }
    }
    EXPECT_EQ(pages, expected);
}

}  // namespace
}  // namespace pelmox
