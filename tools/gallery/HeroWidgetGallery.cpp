/*
 * Shows the complete dashboard hero in five situations, from a docked MacBook Pro to a Mac Studio
 * with a display. Each entry picks simulated wired devices, adds wireless ones through withDevices
 * and passes the result to heroPage as a HeroFixture. heroPage writes the fixture into the
 * workspace's view model, builds the real hero view on top of it and fixes the page at the size
 * the hero asks for. The view model belongs to the workspace, so each page replaces the state an
 * earlier one left there.
 */
#include <memory>
#include <string>
#include <vector>

#include <QVBoxLayout>

#include "GalleryFixtures.h"
#include "HeroGallery.h"
#include "Models/Settings/SandboxConfig.h"
#include "Views/Hero/DashboardHeroView.h"
#include "Views/Hero/HeroCanvasView.h"

namespace pelmox::gallery {
namespace {

WirelessDevice wireless(std::string id, std::string name, WirelessDevice::Category category,
                        std::optional<std::int64_t> level) {
    WirelessDevice device;
    device.id = std::move(id);
    device.name = std::move(name);
    device.category = category;
    device.batteryLevel = level;
    return device;
}

// What one page shows. The display state and the reading go to the view model separately, so a
// fixture has to supply a pair that fits together.
struct HeroFixture {
    DisplayState display;
    std::optional<PowerState> reading;
    // Model and width come last with defaults, so an entry can leave them out: the first one names
    // neither, the Mac Studio one only its model.
    MacModel model = MacModel::macBookPro;
    int width = 1200;
};

// The whole hero as the dashboard shows it, `fixture.width` points wide and as tall as it
// asks, its pulses frozen.
std::unique_ptr<QWidget> heroPage(GalleryWorkspace& workspace, HeroFixture fixture) {
    PowerViewModel& vm = workspace.viewModel();
    // Both values are set before the hero is created, so it finds the fixture's state from the
    // start.
    vm.currentState.set(fixture.reading);
    vm.displayState.set(fixture.display);
    auto page = std::make_unique<QWidget>();
    auto* stack = new QVBoxLayout(page.get());
    stack->setContentsMargins(0, 0, 0, 0);
    const MacModel model = fixture.model;
    // The page is the parent and deletes the hero. The model is copied into the callback because
    // fixture ends with this function.
    auto* hero = new DashboardHeroView({.viewModel = vm,
                                        .settings = workspace.settings(),
                                        .detectedModel = [model] { return model; },
                                        .chipName = "M3 Max"},
                                       page.get());
    // Returns the same time on every call, so pulses stand still and the picture is the same each
    // time.
    hero->canvas().setTimeSource([] { return 800'000'000.25; });
    stack->addWidget(hero);
    page->resize(fixture.width, hero->minimumHeight());
    // The page has not been shown yet, so its layout may not have sized the hero; it gets its
    // width directly, before evaluate works with it.
    hero->resize(fixture.width, hero->minimumHeight());
    hero->evaluate();
    // The minimum height is read again, so that the page follows any change evaluate made at the
    // final width.
    page->setFixedSize(fixture.width, hero->minimumHeight());
    return page;
}

// Works on its own copy of the display state: it replaces the two device lists, the connection
// type and the footprint text and keeps everything else, such as the charge and the phase.
DisplayState withDevices(DisplayState display, const SandboxConfig::Values& devices,
                         std::vector<WirelessDevice> wirelessDevices) {
    display.usbDevices = devices.simulatedUSBDevices();
    display.wirelessDevices = std::move(wirelessDevices);
    display.connectionType = ConnectionType::magsafe3;
    display.carbonFootprintText = "Today: 42g CO₂";
    return display;
}

}  // namespace

std::vector<GalleryEntry> heroWidgetEntries() {
    using C = WirelessDevice::Category;
    return {
        {"dashboard-widget-hero", "The hero at 1200 points: a MacBook Pro charging with a dock, two wireless devices", 1,
         [](GalleryWorkspace& workspace) {
             SandboxConfig::Values devices;
             devices.dock = true;
             devices.keyboard = true;
             devices.mouse = true;
             return heroPage(workspace,
                             {withDevices(chargingState(), devices,
                                          {wireless("k", "Magic Keyboard with Touch ID", C::keyboard, 80),
                                           wireless("t", "Magic Trackpad", C::trackpad, 22)}),
                              chargingReading()});
         }},
        {"dashboard-widget-hero-battery",
         "The hero at 1000 points on battery with nothing wired and three wireless devices (the summary line)", 1,
         [](GalleryWorkspace& workspace) {
             // The empty braces stand for default device values with nothing switched on. The
             // controller has no battery level, which covers a device that reports none.
             return heroPage(workspace,
                             {withDevices(drainingState(), {},
                                          {wireless("k", "Magic Keyboard", C::keyboard, 64),
                                           wireless("m", "Magic Mouse", C::mouse, 18),
                                           wireless("g", "DualSense Wireless Controller", C::gameController, std::nullopt)}),
                              drainingReading(), MacModel::macBookAir, 1000});
         }},
        {"dashboard-widget-hero-wireless",
         "The hero at 1100 points: a Mac mini with a drive and two wireless devices (the full cluster)", 1,
         [](GalleryWorkspace& workspace) {
             SandboxConfig::Values devices;
             devices.externalDrive = true;
             return heroPage(workspace,
                             {withDevices(noBatteryState(), devices,
                                          {wireless("k", "Magic Keyboard with Touch ID and Numeric Keypad", C::keyboard, 100),
                                           wireless("t", "Magic Trackpad", C::trackpad, 24)}),
                              chargingReading(), MacModel::macMini, 1100});
         }},
        {"dashboard-widget-hero-narrow", "The hero at 700 points on the charger with nothing wired: the compact picture", 1,
         [](GalleryWorkspace& workspace) {
             // At 700 points with both device lists left empty, the hero has only the Mac and its
             // charger to draw.
             return heroPage(workspace, {withDevices(chargeLimitHoldState(), {}, {}), chargeLimitHoldReading(),
                                         MacModel::macBookPro, 700});
         }},
        {"dashboard-widget-hero-display", "The hero at 1200 points: a Mac Studio with a display feeding devices", 1,
         [](GalleryWorkspace& workspace) {
             // The monitor is switched on together with three other devices, which gives the
             // display something to feed.
             SandboxConfig::Values devices;
             devices.externalMonitor = true;
             devices.keyboard = true;
             devices.mouse = true;
             devices.externalDrive = true;
             return heroPage(workspace, {withDevices(noBatteryState(), devices, {}), chargingReading(),
                                         MacModel::macStudio});
         }},
    };
}

}  // namespace pelmox::gallery
