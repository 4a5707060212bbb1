#include "PopoverSectionFixtures.h"

#include <QVBoxLayout>

#include "ChartFixture.h"
#include "GalleryBlocks.h"
#include "GalleryFixtures.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PopoverDetailsPresenter.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/HeroSection.h"
#include "Views/Shared/RadialGaugeView.h"

namespace pelmox::gallery {
namespace {

using Details = PopoverDetailsPresenter;
constexpr int popoverColumn = 340;

struct Fixture {
    DisplayState state;
    std::optional<PowerState> reading;
};

// Charging, with a slow-charging reason, today's range and both estimates.
Fixture charging() {
    DisplayState state = chargingState();
    state.diagnostics = BatteryDiagnostics{};
    ChargingDiagnostics reasons;
    reasons.slowChargingReason = "Charger below 60 W";
    state.diagnostics->charging = reasons;
    state.dailySocRangeText = "31–64%";
    state.dailySocRangeColor = ThemeNSColors::green();
    state.timeRemaining = "1:10";
    return {state, chargingReading()};
}

// On battery and warm: the thermal badge shows.
Fixture draining() {
    DisplayState state = drainingState();
    state.thermalStateText = "Fair";
    state.thermalStateColor = ThemeNSColors::yellow();
    state.dailySocRangeText = "80–100%";
    return {state, drainingReading()};
}

Fixture holding() { return {chargeLimitHoldState(), chargeLimitHoldReading()}; }

Fixture loading() { return {DisplayState::loading(), std::nullopt}; }

std::unique_ptr<QWidget> heroPage(const Fixture& fixture) {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(0, 14, 0, 12);
    auto* hero = new HeroSection(widget.get());
    hero->gauge().setTimeSource([] { return 0.0; });
    hero->display(fixture.state, fixture.reading, ColorBlindMode::off);
    widget->layout()->addWidget(hero);
    return widget;
}

std::unique_ptr<QWidget> detailsPage(const Fixture& fixture) {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(16, 6, 16, 14);
    auto* rows = new DetailRowsView(widget.get());
    rows->setRows(Details::detailsRows(fixture.state, fixture.reading));
    widget->layout()->addWidget(rows);
    return widget;
}

std::unique_ptr<QWidget> batteryPage(GalleryWorkspace& workspace, const Fixture& fixture,
                                     HistoryTimeScale scale, bool withSamples) {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(0, 8, 0, 12);
    PowerHistoryCache history;
    if (withSamples) {
        history[scale] = batteryLevelInputs(
            readFixture(chartFixtureDirectory() / "battery-level-charging.json")).samples;
    }
    auto* section = new BatteryDetailsSection(workspace.settings(), widget.get());
    section->setRows(Details::batteryRows(fixture.state, fixture.reading));
    section->setChart(Details::chartInputs(scale, false, history, {},
                                           fixture.state.currentDisplayPercent));
    widget->layout()->addWidget(section);
    return widget;
}

// Rows of each shape: plain, coloured, with a symbol, a profile list too long for the row.
std::unique_ptr<QWidget> rowShapesPage() {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(16, 10, 16, 10);
    auto* rows = new DetailRowsView(widget.get());
    DetailRow plain{.label = "Health", .value = "96%", .valueColor = std::nullopt,
                    .tip = "A tip", .symbol = std::nullopt};
    DetailRow coloured = plain;
    coloured.label = "SoC Range";
    coloured.value = "42–80%";
    coloured.valueColor = ThemeNSColors::green();
    DetailRow symbol = plain;
    symbol.label = "Connection";
    symbol.value = "USB-C PD";
    symbol.symbol = "bolt.fill";
    DetailRow profiles = plain;
    profiles.label = "USB-PD";
    profiles.value = "5V/3.0A · 9V/3.0A · 15V/3.0A · [20V/4.7A] · 28V/5.0A · 36V/5.0A";
    profiles.style = DetailRow::ValueStyle::profiles;
    DetailRow longValue = plain;
    longValue.label = "Not Charging";
    longValue.value = "Battery is held at the charge limit set by the helper";
    rows->setRows({plain, coloured, symbol, profiles, longValue});
    widget->layout()->addWidget(rows);
    return widget;
}

GalleryEntry popoverEntry(std::string name, std::string description,
                          std::function<std::unique_ptr<QWidget>(GalleryWorkspace&)> make) {
    // The popover is always dark.
    return {std::move(name), std::move(description), 2, std::move(make), Appearance::dark};
}

}  // namespace

std::vector<GalleryEntry> popoverSectionEntries() {
    using enum HistoryTimeScale;
    return {
        popoverEntry("hero-charging", "Hero while charging from a 96 W charger, time to full",
                     [](GalleryWorkspace&) { return heroPage(charging()); }),
        popoverEntry("hero-draining-warm", "Hero on battery at 80 %, warm (Fair badge)",
                     [](GalleryWorkspace&) { return heroPage(draining()); }),
        popoverEntry("hero-hold", "Hero held at the charge limit: no time text",
                     [](GalleryWorkspace&) { return heroPage(holding()); }),
        popoverEntry("hero-loading", "Hero before the first reading",
                     [](GalleryWorkspace&) { return heroPage(loading()); }),
        popoverEntry("details-ac", "Details block while charging: status, reason, range, estimates",
                     [](GalleryWorkspace&) { return detailsPage(charging()); }),
        popoverEntry("details-battery", "Details block on battery",
                     [](GalleryWorkspace&) { return detailsPage(draining()); }),
        popoverEntry("details-hold", "Details block at the charge limit: no estimates",
                     [](GalleryWorkspace&) { return detailsPage(holding()); }),
        popoverEntry("battery-details-ac", "Battery section while charging, with the chart (24h)",
                     [](GalleryWorkspace& workspace) {
                         return batteryPage(workspace, charging(), today, true);
                     }),
        popoverEntry("battery-details-notice",
                     "Battery section on battery, 7D before a day of history: the notice",
                     [](GalleryWorkspace& workspace) {
                         return batteryPage(workspace, draining(), sevenDays, false);
                     }),
        popoverEntry("battery-details-loading",
                     "Battery section before the first reading: health, cycles, empty chart",
                     [](GalleryWorkspace& workspace) {
                         return batteryPage(workspace, loading(), today, false);
                     }),
        {"detail-rows", "Detail rows: plain, coloured, with a symbol, elided profiles and value",
         2, [](GalleryWorkspace&) { return rowShapesPage(); }},
    };
}

}  // namespace pelmox::gallery
