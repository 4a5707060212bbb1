/*
 * Builds gallery pages for the popover's sections, singly and as the whole popover. A fixture
 * pairs a display state with the raw reading behind it; small functions make one for each battery
 * condition, and page builders turn it into rows through the popover's own presenters or feed it
 * to the view model. The callbacks create their fixtures when a page is built, so pages share no
 * fixture data. Pages that use the workspace change its settings and services first and create the
 * views afterwards.
 */
#include "PopoverSectionFixtures.h"

#include <QVBoxLayout>

#include "ChartFixture.h"
#include "GalleryBlocks.h"
#include "GalleryFixtures.h"
#include "MenuBar/PopoverWindow.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/AdapterSectionPresenter.h"
#include "ViewModels/Popover/HabitScorePresenter.h"
#include "ViewModels/Popover/LifetimeStatsPresenter.h"
#include "ViewModels/Popover/PopoverDetailsPresenter.h"
#include "ViewModels/Popover/TimeEstimateSectionPresenter.h"
#include "Views/Popover/BatteryDetailsSection.h"
#include "Views/Popover/DetailRowsSection.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Popover/HabitGradeBadge.h"
#include "Views/Popover/PowerDialSection.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/RadialGaugeView.h"
#include "Views/Shared/StatusBadge.h"

namespace pelmox::gallery {
namespace {

using Details = PopoverDetailsPresenter;
// The column width shared by the pages that show a section on its own.
constexpr int popoverColumn = 340;

// The two halves must describe the same moment, because presenters read from both. An empty
// reading stands for the time before the first one.
struct Fixture {
    DisplayState state;
    std::optional<PowerState> reading;
};

// Charging, with a slow-charging reason, today's range and both estimates.
Fixture charging() {
    DisplayState state = chargingState();
    // Makes the optional hold a value, replacing any earlier diagnostics; the assignment through
    // the arrow below needs that.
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
    // Sets thermal text and colour together, since the badge needs both. The reading stays the
    // plain draining one.
    DisplayState state = drainingState();
    state.thermalStateText = "Fair";
    state.thermalStateColor = ThemeNSColors::yellow();
    state.dailySocRangeText = "80–100%";
    return {state, drainingReading()};
}

Fixture holding() { return {chargeLimitHoldState(), chargeLimitHoldReading()}; }

// The only fixture without a reading, so what is built from it has to cope with an empty optional.
Fixture loading() { return {DisplayState::loading(), std::nullopt}; }

std::unique_ptr<QWidget> dialPage(const Fixture& fixture) {
    auto widget = page(popoverColumn, 0, 0);
    // Replaces the zero margins that page() was called with. The cast relies on page() installing
    // a QVBoxLayout.
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(0, 14, 0, 12);
    auto* dial = new PowerDialSection(widget.get());
    // Pins the gauge's time at zero, so an animated part is drawn at the same point on each
    // render. It is set before display() hands over the data.
    dial->gauge().setTimeSource([] { return 0.0; });
    dial->display(fixture.state, fixture.reading, ColorBlindMode::off);
    widget->layout()->addWidget(dial);
    return widget;
}

std::unique_ptr<QWidget> detailsPage(const Fixture& fixture) {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(16, 6, 16, 14);
    auto* rows = new DetailRowsView(widget.get());
    // The rows come from the presenter and not from the fixture, so the page shows the real choice
    // and wording of rows for this state.
    rows->setRows(Details::detailsRows(fixture.state, fixture.reading));
    widget->layout()->addWidget(rows);
    return widget;
}

std::unique_ptr<QWidget> batteryPage(GalleryWorkspace& workspace, const Fixture& fixture,
                                     HistoryTimeScale scale, bool withSamples) {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(0, 8, 0, 12);
    PowerHistoryCache history;
    // Without samples the history stays empty, and that is how the notice and the empty chart come
    // about.
    if (withSamples) {
        // Stored under the same scale that chartInputs() receives below; under another key the
        // chosen window would have no samples.
        history[scale] = batteryLevelInputs(
            readFixture(chartFixtureDirectory() / "battery-level-charging.json")).samples;
    }
    auto* section = new BatteryDetailsSection(workspace.settings(), widget.get());
    section->setRows(Details::batteryRows(fixture.state, fixture.reading));
    // The chart gets its own inputs apart from the rows. The last argument tells whether there is
    // a battery at all, judged from the phase.
    section->setChart(Details::chartInputs(scale, false, history, {},
                                           fixture.state.currentDisplayPercent,
                                           fixture.state.phase != PowerPhase::noBattery));
    widget->layout()->addWidget(section);
    return widget;
}

// Rows of each shape: plain, coloured, with a symbol, a profile list too long for the row.
std::unique_ptr<QWidget> rowShapesPage() {
    auto widget = page(popoverColumn, 0, 0);
    static_cast<QVBoxLayout*>(widget->layout())->setContentsMargins(16, 10, 16, 10);
    auto* rows = new DetailRowsView(widget.get());
    // Serves as the template: the rows below copy it and change only the fields that make their
    // shape, so they all keep its tip.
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
    // Gives the list of profiles its own value style. The row after it keeps the ordinary style
    // with a long sentence, so the page shows both kinds of shortening.
    profiles.style = DetailRow::ValueStyle::profiles;
    DetailRow longValue = plain;
    longValue.label = "Not Charging";
    longValue.value = "Battery is held at the charge limit set by the helper";
    rows->setRows({plain, coloured, symbol, profiles, longValue});
    widget->layout()->addWidget(rows);
    return widget;
}

// One section expanded in the popover's column, with its rows (and footnote, accessory).
std::unique_ptr<QWidget> rowsSectionPage(GalleryWorkspace& workspace, const char* title,
                                         const char* identifier, std::vector<DetailRow> rows,
                                         int verticalPadding = 0, QString footnote = {},
                                         QWidget* accessory = nullptr) {
    // An empty set of collapsed sections lets the section appear unfolded. It is cleared before
    // the CollapsibleSection below is given the settings.
    workspace.settings().settings.modify(
        [](PelmoxSettings& settings) { settings.collapsedSections.clear(); });
    auto widget = page(popoverColumn, 0, 0);
    // The section receives a function that makes its content, not the content itself. Rows,
    // padding and footnote are captured by value, so the function still works after this one has
    // returned, and each call gives a new section a copy of the rows.
    auto content = [rows = std::move(rows), verticalPadding, footnote] {
        auto* section = new DetailRowsSection(verticalPadding, footnote);
        section->setRows(rows);
        return section;
    };
    // The accessory may be null, which is the default for sections with nothing beside their
    // title.
    widget->layout()->addWidget(new CollapsibleSection(
        {title, identifier, true}, workspace.settings(), content, accessory, widget.get()));
    // addSpacing() belongs to QBoxLayout and not to QLayout, hence the cast.
    static_cast<QVBoxLayout*>(widget->layout())->addSpacing(8);
    return widget;
}

// This presenter takes the reading first and the state second, the reverse of the Details
// functions used above.
std::unique_ptr<QWidget> adapterPage(GalleryWorkspace& workspace, const Fixture& fixture) {
    return rowsSectionPage(workspace, "Power Adapter", "powerAdapter",
                           AdapterSectionPresenter::rows(fixture.reading, fixture.state));
}

// MagSafe at the limit: no cable or data row, a profile list too long for the row.
Fixture magSafeHolding() {
    // withAdapterFacts() has to come first: the lines below reach into the diagnostics and the
    // adapter info without checking that either is there.
    DisplayState state = withAdapterFacts(chargeLimitHoldState());
    state.connectionType = ConnectionType::magsafe3;
    AdapterInfo& info = *state.diagnostics->adapterInfo;
    info.cableType = CableType::magsafe;
    // Cleared after the adapter facts were filled in, so that no port is left over from them.
    info.chargingPort.reset();
    // Replaces the whole list. Just the fourth of the six profiles carries the true flag, and the
    // number of profiles is what makes the row too long.
    state.diagnostics->usbPDProfiles = std::vector<USBPDProfile>{
        {1, 5000, 3000, false}, {2, 9000, 3000, false}, {3, 15000, 5000, false},
        {4, 20000, 4700, true}, {5, 28000, 5000, false}, {6, 48000, 5000, false}};
    return {state, chargeLimitHoldReading()};
}

std::unique_ptr<QWidget> habitPage(GalleryWorkspace& workspace) {
    const DisplayState state = withLongTermFacts(drainingState());
    // Converted below with an explicit length, so the text need not end in a null character.
    const auto closing = HabitScorePresenter::closingLine;
    return rowsSectionPage(
        workspace, "Battery Habit", "habitScore",
        HabitScorePresenter::factorRows(state.habitScoreFactors), 4,
        QString::fromUtf8(closing.data(), static_cast<qsizetype>(closing.size())),
        makeHabitGradeBadge(HabitScorePresenter::badge(state)));
}

// The whole popover with every section unfolded, on a screen tall enough that nothing scrolls.
std::unique_ptr<QWidget> wholePopover(GalleryWorkspace& workspace, const Fixture& fixture) {
    workspace.settings().settings.modify(
        [](PelmoxSettings& settings) { settings.collapsedSections.clear(); });
    // The screen, the view model and the gate are all prepared before popoverEnvironment() is
    // called at the end, so the content view starts with the full picture.
    workspace.popoverServices().screen = std::make_shared<FixedScreenInfo>(4000.0);
    workspace.viewModel().currentState.set(fixture.reading);
    workspace.viewModel().displayState.set(fixture.state);
    // The Charge Limit section leads the list, as in the program.
    const bool plugged = fixture.reading && fixture.reading->externalConnected;
    // Without a reading both flags are false, so the gate counts as charging and the discharging
    // history is used. A reading held at the limit sets the gate to paused, and its
    // externalConnected flag alone picks the history file.
    const bool held = fixture.reading && fixture.reading->phase == PowerPhase::chargeLimitHold;
    workspace.useChargeLimitGate(held ? ChargeGateState::paused : ChargeGateState::charging);
    // The Battery section's chart draws the chosen window's history.
    const char* history =
        plugged ? "battery-level-charging.json" : "battery-level-discharging-gap.json";
    // Filed under whatever time scale the settings hold at this moment, so the samples belong to
    // the window the chart is set to. Changing the scale afterwards would leave the chart without
    // them.
    workspace.viewModel().historicalCache.set(
        {{workspace.settings().settings.get().historyTimeScale,
          batteryLevelInputs(readFixture(chartFixtureDirectory() / history)).samples}});
    auto window = std::make_unique<PopoverWindow>();
    window->setContent(new PopoverContentView(workspace.popoverEnvironment()));
    return window;
}

// On battery before the first estimate, with a grade and lifetime statistics.
Fixture drainingAwaitingEstimate() {
    Fixture fixture = draining();
    // The long-term facts are added first and the history facts on top of the result.
    fixture.state = withHistoryFacts(withLongTermFacts(fixture.state));
    // Cleared last, after the two helpers have run, so an estimate cannot come back through them.
    fixture.state.calculatedTimeRemaining.reset();
    return fixture;
}

// Takes its fixture by value and returns the changed copy. Adapter facts go in before the
// long-term ones, and the reading is passed on untouched.
Fixture withEveryFact(Fixture fixture) {
    fixture.state = withLongTermFacts(withAdapterFacts(fixture.state));
    return fixture;
}

// Takes a std::function, so the callbacks may capture, although those passed below need nothing
// but the workspace.
GalleryEntry popoverEntry(std::string name, std::string description,
                          std::function<std::unique_ptr<QWidget>(GalleryWorkspace&)> make) {
    // The popover is always dark.
    return {std::move(name), std::move(description), 2, std::move(make), Appearance::dark};
}

}  // namespace

std::vector<GalleryEntry> popoverSectionEntries() {
    using enum HistoryTimeScale;
    return {
        popoverEntry("power-dial-charging", "Power dial while charging from a 96 W charger, time to full",
                     [](GalleryWorkspace&) { return dialPage(charging()); }),
        popoverEntry("power-dial-draining-warm", "Power dial on battery at 80 %, warm (Fair badge)",
                     [](GalleryWorkspace&) { return dialPage(draining()); }),
        popoverEntry("power-dial-hold", "Power dial held at the charge limit: no time text",
                     [](GalleryWorkspace&) { return dialPage(holding()); }),
        popoverEntry("power-dial-loading", "Power dial before the first reading",
                     [](GalleryWorkspace&) { return dialPage(loading()); }),
        popoverEntry("details-ac", "Details block while charging: status, reason, range, estimates",
                     [](GalleryWorkspace&) { return detailsPage(charging()); }),
        popoverEntry("details-battery", "Details block on battery",
                     [](GalleryWorkspace&) { return detailsPage(draining()); }),
        popoverEntry("details-hold", "Details block at the charge limit: no estimates",
                     [](GalleryWorkspace&) { return detailsPage(holding()); }),
        popoverEntry("battery-details-ac", "Battery section while charging, with the chart (24h)",
                     [](GalleryWorkspace& workspace) {
                         // The bare scale names come from the using enum declaration above. The
                         // last argument asks for samples, so this is the one Battery section page
                         // with a filled chart.
                         return batteryPage(workspace, charging(), today, true);
                     }),
        popoverEntry("battery-details-notice",
                     "Battery section on battery, 7D before a day of history: the notice",
                     [](GalleryWorkspace& workspace) {
                         // Asks for seven days with no samples at all, which is the case where the
                         // notice replaces the curve.
                         return batteryPage(workspace, draining(), sevenDays, false);
                     }),
        popoverEntry("battery-details-loading",
                     "Battery section before the first reading: health, cycles, empty chart",
                     [](GalleryWorkspace& workspace) {
                         // Combines the loading state, an empty reading and an empty history, so
                         // neither the rows nor the chart have live data.
                         return batteryPage(workspace, loading(), today, false);
                     }),
        {"detail-rows", "Detail rows: plain, coloured, with a symbol, elided profiles and value",
         2, [](GalleryWorkspace&) { return rowShapesPage(); }},
        popoverEntry("section-adapter", "Power Adapter: a USB-C PD charger, every row",
                     [](GalleryWorkspace& workspace) {
                         // The fixture is made in place: only the state gains adapter facts, while
                         // the reading is the plain charging one.
                         return adapterPage(workspace, {withAdapterFacts(chargingState()),
                                                        chargingReading()});
                     }),
        popoverEntry("section-adapter-magsafe",
                     "Power Adapter: MagSafe at the limit, no cable or data row, long profiles",
                     [](GalleryWorkspace& workspace) {
                         return adapterPage(workspace, magSafeHolding());
                     }),
        popoverEntry("section-time-estimates", "Time Estimates while no estimate exists yet",
                     [](GalleryWorkspace& workspace) {
                         DisplayState state = drainingState();
                         // The draining state is stripped of its calculated estimate first, so the
                         // presenter has to produce its rows for a missing value.
                         state.calculatedTimeRemaining.reset();
                         return rowsSectionPage(workspace, "Time Estimates", "timeEstimates",
                                                TimeEstimateSectionPresenter::rows(state));
                     }),
        popoverEntry("section-habit", "Battery Habit with its grade badge and five factors",
                     [](GalleryWorkspace& workspace) { return habitPage(workspace); }),
        popoverEntry("popover-facts-battery",
                     "The popover on battery awaiting its first estimate, every section unfolded",
                     [](GalleryWorkspace& workspace) {
                         // The reading here is the draining one, which is not held at the limit,
                         // so the gate is set to charging.
                         return wholePopover(workspace, drainingAwaitingEstimate());
                     }),
        popoverEntry("popover-facts-charging",
                     "The popover charging from a USB-C PD charger, every section unfolded",
                     [](GalleryWorkspace& workspace) {
                         return wholePopover(workspace, withEveryFact(charging()));
                     }),
        popoverEntry("popover-facts-hold",
                     "The popover held at the charge limit on AC, every section unfolded",
                     [](GalleryWorkspace& workspace) {
                         // The holding reading carries the chargeLimitHold phase, which makes
                         // wholePopover() set the gate to paused.
                         return wholePopover(workspace, withEveryFact(holding()));
                     }),
        popoverEntry("section-lifetime", "Lifetime Stats: the pack's five figures",
                     [](GalleryWorkspace& workspace) {
                         // The lifetime rows need the state alone, with the long-term facts added;
                         // no reading takes part.
                         return rowsSectionPage(
                             workspace, "Lifetime Stats", "lifetimeStats",
                             LifetimeStatsPresenter::rows(withLongTermFacts(drainingState())));
                     }),
    };
}

}  // namespace pelmox::gallery
