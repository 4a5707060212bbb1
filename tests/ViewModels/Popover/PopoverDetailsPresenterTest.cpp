/*
 * Pins down what the popover's Details and Battery lists show for a given state: which rows
 * appear, in what order, and with which text, tip and colour. Each fixture pairs a DisplayState,
 * holding finished texts, with an optional PowerState, holding raw numbers, and the tests alter
 * one or both before calling the presenter's static functions. Expected rows take their tips from
 * the table kept here. Later tests cover number formatting, the choice between battery chart and
 * notice, the status texts and the estimate predicates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/BatteryLevelChartModel.h"
#include "ViewModels/Popover/PopoverDetailsPresenter.h"
#include "ViewModels/PowerViewModel/ChargeStatusText.h"
#include "ViewModels/PowerViewModel/TimeEstimates.h"

namespace pelmox {

// GoogleTest finds this by argument-dependent lookup, so it stands in the namespace pelmox and
// outside the unnamed one. Tip and reserved flag are not printed: two rows that differ there alone
// look the same in a failure message.
void PrintTo(const DetailRow& row, std::ostream* out) {
    *out << '"' << row.label << "\" / \"" << row.value << '"'
         << (row.valueColor ? " in " + row.valueColor->name() : std::string());
}

namespace {

using Presenter = PopoverDetailsPresenter;
const std::string dash = "\u2014";

// The tip of every row, by label, as the user reads them.
const std::map<std::string, std::string>& tips() {
    static const std::map<std::string, std::string> table{
        {"Source", "Where your Mac is getting its power — the wall outlet (AC) or the internal "
                   "battery."},
        {"Status", "The current charging stage. \"Trickle\" means it's topping off slowly to "
                   "protect battery health. \"On Hold\" means macOS paused charging to extend "
                   "battery lifespan."},
        {"Not Charging", "Why your Mac isn't charging even though it's plugged in."},
        {"Slow Charging", "Why charging is slower than usual."},
        {"SoC Range", "The lowest and highest battery levels today. Staying between 20–80% is "
                      "best for long-term battery health."},
        {"macOS Estimate", "The time estimate from macOS, based on Apple's built-in calculation."},
        {"Pelmox Estimate", "Pelmox's own estimate based on your recent actual power usage — "
                            "often more accurate than macOS."},
        {"Health", "How much capacity your battery has compared to when it was new."},
        {"Cycles", "How many full charge-discharge cycles your battery has been through."},
        {"Capacity", "Today's maximum battery capacity in milliamp-hours."},
        {"Design", "Original maximum battery capacity in milliamp-hours when new."},
        {"Temperature", "Your battery's temperature. Batteries last longest between 20–35°C "
                        "(68–95°F)."},
        {"Power", "How much power the battery is delivering or receiving right now."},
        {"Current", "The rate of electrical flow in or out of the battery, in milliamps."},
        {"Voltage", "The battery's electrical pressure. Lower voltage generally means lower "
                    "charge level."},
    };
    return table;
}

// Builds the row a test expects. The tip is looked up with at(), which throws for a label missing
// from the table, so a new row needs its tip added there before a test can expect it.
DetailRow expected(const std::string& label, const std::string& value,
                   std::optional<Color> color = std::nullopt) {
    DetailRow row = detailRow(label, value, tips().at(label));
    row.valueColor = std::move(color);
    return row;
}

// The row of an estimate still to come: in its place, empty.
DetailRow stillToCome(const std::string& label) {
    DetailRow row = expected(label, "");
    row.reserved = true;
    return row;
}

// Starts from the loading state, so whatever is not set here, such as the estimates and the daily
// range, keeps its loading value until a fixture sets it.
DisplayState baseState(PowerPhase phase, double watts) {
    DisplayState state = DisplayState::loading();
    state.phase = phase;
    state.healthPercent = "96%";
    state.cycleCountText = "212 cycles";
    state.temperatureText = "31°C";
    state.smoothedWattage = watts;
    state.diagnostics = BatteryDiagnostics{};
    ChargingDiagnostics charging;
    // Both reasons are filled in whatever the phase, which lets the battery test show that they
    // are dropped there rather than missing from the input.
    charging.notChargingReason = "Battery is held at 80%";
    charging.slowChargingReason = "Charger below 60 W";
    state.diagnostics->charging = charging;
    return state;
}

// Raw figures in mAh, mA and mV, which the presenter turns into text: 12674 becomes "12.67 V". The
// draining fixture passes a negative wattage and amperage.
PowerState reading(bool external, PowerPhase phase, double watts, std::int64_t amperage) {
    PowerState state;
    state.externalConnected = external;
    state.phase = phase;
    state.smoothedWattage = watts;
    state.maxCapacity_mAh = 4382;
    state.designCapacity_mAh = 4563;
    state.instantAmperage_mA = amperage;
    state.voltage_mV = 12674;
    return state;
}

// Plugged in and charging: both reasons, today's range in its colour, both estimates.
struct ACFixture {
    // The lambda is called on the spot, which lets a member initializer run several statements.
    // Each fixture object gets its own state, so a test may change it freely.
    DisplayState state = [] {
        DisplayState s = baseState(PowerPhase::charging, 19.26);
        s.dailySocRangeText = "42–80%";
        s.dailySocRangeColor = ThemeNSColors::green();
        s.timeRemaining = "1:10";
        s.calculatedTimeRemaining = "~1h 5m until full";
        return s;
    }();
    // The function needs its namespace here, because the member being declared has the same name
    // and would hide it.
    std::optional<PowerState> reading = pelmox::reading(true, PowerPhase::charging, 19.26, 1520);
};

// On battery: the diagnostics still carry reasons, which on battery are not shown; the own
// estimate only.
struct BatteryFixture {
    DisplayState state = [] {
        DisplayState s = baseState(PowerPhase::draining, -7.46);
        s.calculatedTimeRemaining = "~6h 20m until empty";
        return s;
    }();
    std::optional<PowerState> reading = pelmox::reading(false, PowerPhase::draining, -7.46, -843);
};

// Vectors are compared element by element, so the order of the seven rows counts as well as their
// content. The two estimate texts pass through unchanged.
TEST(PopoverDetailsPresenterTest, DetailsRowsOnACPower) {
    ACFixture ac;
    EXPECT_EQ(Presenter::detailsRows(ac.state, ac.reading),
              (std::vector<DetailRow>{
                  expected("Source", "AC Power"),
                  expected("Status", "Charging"),
                  expected("Not Charging", "Battery is held at 80%"),
                  expected("Slow Charging", "Charger below 60 W"),
                  expected("SoC Range", "42–80%", ThemeNSColors::green()),
                  expected("macOS Estimate", "1:10"),
                  expected("Pelmox Estimate", "~1h 5m until full"),
              }));
}

// The Status row and the two reasons are absent without external power. A missing system estimate
// leaves no row at all, unlike a missing Pelmox estimate, which keeps an empty one.
TEST(PopoverDetailsPresenterTest, DetailsRowsOnBattery) {
    BatteryFixture battery;
    EXPECT_EQ(Presenter::detailsRows(battery.state, battery.reading),
              (std::vector<DetailRow>{
                  expected("Source", "Battery"),
                  expected("Pelmox Estimate", "~6h 20m until empty"),
              }));
}

TEST(PopoverDetailsPresenterTest, NoReadingShowsNoDetailsAndOnlyTheDisplayStatesBatteryRows) {
    const DisplayState& loading = DisplayState::loading();
    EXPECT_TRUE(Presenter::detailsRows(loading, std::nullopt).empty());
    // Of the eight battery rows two remain, with the texts as the DisplayState holds them.
    EXPECT_EQ(Presenter::batteryRows(loading, std::nullopt),
              (std::vector<DetailRow>{expected("Health", loading.healthPercent),
                                      expected("Cycles", loading.cycleCountText)}));
}

TEST(PopoverDetailsPresenterTest, DetailsRowsFollowTheirConditions) {
    ACFixture ac;
    // Diagnostics without reasons, no range, a phase in which estimates make no sense.
    ac.state.diagnostics->charging = ChargingDiagnostics{};
    ac.state.dailySocRangeText.reset();
    // The phase is held in both objects and both are changed: the estimate rows depend on the one
    // in the DisplayState, the Status text on the one in the reading. Both estimate texts are
    // still set, so it is the phase that removes their rows.
    ac.state.phase = PowerPhase::chargeLimitHold;
    ac.reading->phase = PowerPhase::chargeLimitHold;
    EXPECT_EQ(Presenter::detailsRows(ac.state, ac.reading),
              (std::vector<DetailRow>{expected("Source", "AC Power"),
                                      expected("Status", "Charge Limit Reached")}));

    // A range without its colour shows in the primary colour; no diagnostics at all is fine.
    ac.state.diagnostics.reset();
    ac.state.dailySocRangeText = "60–80%";
    ac.state.dailySocRangeColor.reset();
    // The DisplayState alone goes back to charging. The reading still says chargeLimitHold, so the
    // expected list has the estimates back while Status stays "Charge Limit Reached".
    ac.state.phase = PowerPhase::charging;
    ac.state.calculatedTimeRemaining.reset();
    EXPECT_EQ(Presenter::detailsRows(ac.state, ac.reading),
              (std::vector<DetailRow>{expected("Source", "AC Power"),
                                      expected("Status", "Charge Limit Reached"),
                                      expected("SoC Range", "60–80%"),
                                      expected("macOS Estimate", "1:10"), stillToCome("Pelmox Estimate")}));
}

// Pelmox's own estimate comes some seconds after the system's: its row keeps its place from the
// start, so the rows below do not jump under the pointer when it arrives.
TEST(PopoverDetailsPresenterTest, PelmoxsEstimateKeepsItsPlaceUntilItComes) {
    ACFixture ac;
    ac.state.calculatedTimeRemaining.reset();
    // Both lists come from the same fixture with one field changed, so equal sizes mean that the
    // late estimate adds no row.
    const auto waiting = Presenter::detailsRows(ac.state, ac.reading);
    ac.state.calculatedTimeRemaining = "~1h 5m until full";
    const auto arrived = Presenter::detailsRows(ac.state, ac.reading);
    ASSERT_EQ(waiting.size(), arrived.size());
    EXPECT_EQ(waiting.back(), stillToCome("Pelmox Estimate"));
    EXPECT_EQ(arrived.back(), expected("Pelmox Estimate", "~1h 5m until full"));
    // Without any estimate (a phase that has none) neither row shows.
    ac.state.phase = PowerPhase::full;
    // The estimate text is still set at this point, so it is the phase that has to keep the row
    // out.
    for (const DetailRow& row : Presenter::detailsRows(ac.state, ac.reading)) {
        EXPECT_NE(row.label, "Pelmox Estimate");
    }
}

// Power is rounded to one decimal and voltage to two: 19.26 W gives "19.3 W", and 12674 mV, or
// 12.674 V, gives "12.67 V".
TEST(PopoverDetailsPresenterTest, BatteryRowsOnACAndOnBattery) {
    ACFixture ac;
    EXPECT_EQ(Presenter::batteryRows(ac.state, ac.reading),
              (std::vector<DetailRow>{
                  expected("Health", "96%"), expected("Cycles", "212 cycles"),
                  expected("Capacity", "4382 mAh"), expected("Design", "4563 mAh"),
                  expected("Temperature", "31°C"), expected("Power", "19.3 W"),
                  expected("Current", "1520 mA"), expected("Voltage", "12.67 V"),
              }));
    BatteryFixture battery;
    const auto rows = Presenter::batteryRows(battery.state, battery.reading);
    // An assertion rather than an expectation, because the lines below index into the list and
    // would read past the end of a shorter one.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[5], expected("Power", "7.5 W"));  // the magnitude
    EXPECT_EQ(rows[6], expected("Current", "843 mA"));
}

TEST(PopoverDetailsPresenterTest, AMacWithoutABatteryShowsNoHealthCyclesOrPower) {
    DisplayState state = baseState(PowerPhase::noBattery, 0);
    // Both texts are filled in, so the dashes expected for Health and Cycles must come from the
    // noBattery phase and not from empty strings.
    state.healthPercent = "0%";
    state.cycleCountText = "0 cycles";
    PowerState none = reading(true, PowerPhase::noBattery, 0, 0);
    none.maxCapacity_mAh = 0;
    none.designCapacity_mAh = 0;
    none.voltage_mV = 0;
    const auto rows = Presenter::batteryRows(state, none);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], expected("Health", dash));
    EXPECT_EQ(rows[1], expected("Cycles", dash));
    EXPECT_EQ(rows[2], expected("Capacity", dash));
    // powerValue(0) gives "0.0 W", so this dash needs a decision about the battery beyond
    // formatting the number.
    EXPECT_EQ(rows[5], expected("Power", dash)) << "no battery delivers 0.0 W";
    EXPECT_EQ(rows[7], expected("Voltage", dash));
}

// What counts as no value differs by quantity: zero is a dash for capacity, current and voltage
// but a valid power, and a negative number is a dash for capacity and voltage but a plain
// magnitude for current and power.
TEST(PopoverDetailsPresenterTest, NumberTexts) {
    constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
    constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Presenter::capacityValue(0), dash);
    EXPECT_EQ(Presenter::capacityValue(-5), dash);
    EXPECT_EQ(Presenter::capacityValue(1), "1 mAh");
    EXPECT_EQ(Presenter::capacityValue(12000), "12000 mAh");  // no grouping

    EXPECT_EQ(Presenter::currentValue(-843), "843 mA");
    EXPECT_EQ(Presenter::currentValue(843), "843 mA");
    EXPECT_EQ(Presenter::currentValue(0), dash);
    EXPECT_EQ(Presenter::currentValue(-1), "1 mA");
    // The most negative current has a magnitude the signed type cannot hold.
    EXPECT_EQ(Presenter::currentValue(min64), "9223372036854775808 mA");
    EXPECT_EQ(Presenter::currentValue(max64), "9223372036854775807 mA");

    EXPECT_EQ(Presenter::voltageValue(12674), "12.67 V");
    EXPECT_EQ(Presenter::voltageValue(0), dash);
    EXPECT_EQ(Presenter::voltageValue(-12000), dash);

    EXPECT_EQ(Presenter::powerValue(-7.46), "7.5 W");
    EXPECT_EQ(Presenter::powerValue(0), "0.0 W");
    // Infinities of either sign and NaN end as a dash, so a meaningless measurement does not reach
    // the user as a number text.
    EXPECT_EQ(Presenter::powerValue(std::numeric_limits<double>::infinity()), dash);
    EXPECT_EQ(Presenter::powerValue(-std::numeric_limits<double>::infinity()), dash);
    EXPECT_EQ(Presenter::powerValue(std::nan("")), dash);
}

// chartInputs returns an empty optional when the notice is to be shown instead. That happens for
// seven or thirty days together with a false second argument. The history has no entry for these
// windows in either call, so the flag alone makes the difference.
TEST(PopoverDetailsPresenterTest, ChartOrNotice) {
    PowerHistoryCache history;
    PowerSample sample;
    sample.batteryPct = 64;
    history[HistoryTimeScale::today] = PowerSampleList{std::vector<PowerSample>{sample, sample}};
    const BatteryLevelForecast forecast{ForecastSeries{}, std::nullopt};
    using enum HistoryTimeScale;
    for (HistoryTimeScale scale : {sevenDays, thirtyDays}) {
        EXPECT_FALSE(Presenter::chartInputs(scale, false, history, forecast, 64, true)) << int(scale);
        EXPECT_TRUE(Presenter::chartInputs(scale, true, history, forecast, 64, true)) << int(scale);
    }
    // Short windows show the chart with little history, and a window without samples too.
    const auto daily = Presenter::chartInputs(today, false, history, forecast, 64, true);
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->samples.size(), 2u);
    EXPECT_EQ(daily->title, "Battery Level");
    EXPECT_EQ(daily->pelmoxForecast, forecast.pelmox);
    EXPECT_EQ(daily->systemForecast, std::nullopt);
    // 64 comes through unchanged, while the oversized value further down becomes an empty
    // optional.
    EXPECT_EQ(daily->currentDisplayPercent, 64);
    EXPECT_EQ(daily->inferredChargeLimit, std::nullopt);
    EXPECT_EQ(daily->chartMinHeight, 100);
    const auto hourly = Presenter::chartInputs(oneHour, false, history, forecast, 64, true);
    ASSERT_TRUE(hourly);
    EXPECT_TRUE(hourly->samples.empty());
    // A percentage no chart can take leaves the history unshifted.
    EXPECT_EQ(Presenter::chartInputs(today, true, history, forecast,
                                     std::numeric_limits<std::int64_t>::max(), true)
                  ->currentDisplayPercent,
              std::nullopt);
    // Without a battery the readings' level of 0 is not a battery's: the chart draws nothing
    // and says why.
    const auto none = Presenter::chartInputs(today, true, history, forecast, 0, false);
    // The last argument is false here: it marks the battery as absent and empties the samples,
    // though today has two in the history.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->batteryInstalled);
    EXPECT_TRUE(none->samples.empty());
    // The inputs are fed to the chart model itself, to see that the absent battery reaches the
    // placeholder and the accessibility value alike.
    const BatteryLevelChartModel shown(*none, true);
    EXPECT_TRUE(shown.showsPlaceholder());
    EXPECT_EQ(shown.placeholderText(), "No battery");
    EXPECT_EQ(shown.accessibilityValue(), "No battery");
    EXPECT_EQ(BatteryLevelChartModel(*daily, true).placeholderText(), "Collecting data…");
    // The forecast and the percentage are withheld as well, although both were passed in; the
    // title stays.
    EXPECT_EQ(none->pelmoxForecast, std::nullopt);
    EXPECT_EQ(none->currentDisplayPercent, std::nullopt);
    EXPECT_EQ(none->title, "Battery Level");
}

// The text follows from the phase, with the rest of the PowerState at its defaults. draining and
// noBattery name no charging stage and share "Connected".
TEST(PopoverDetailsPresenterTest, ChargeStatusTexts) {
    const std::pair<PowerPhase, const char*> cases[] = {
        {PowerPhase::charging, "Charging"},
        {PowerPhase::trickleCharge, "Trickle Charging"},
        {PowerPhase::full, "Full"},
        {PowerPhase::onHold, "On Hold (Optimized)"},
        {PowerPhase::chargeLimitHold, "Charge Limit Reached"},
        {PowerPhase::thermalHold, "Paused (Temperature)"},
        {PowerPhase::supplementing, "Battery Supplementing"},
        {PowerPhase::bootSurge, "Stabilizing"},
        {PowerPhase::draining, "Connected"},
        {PowerPhase::noBattery, "Connected"},
    };
    for (const auto& [phase, text] : cases) {
        PowerState state;
        state.phase = phase;
        EXPECT_EQ(chargeStatusText(state), text);
    }
}

// Two conditions are tested together: a phase in which an estimate means something, and at least
// one estimate text.
TEST(PopoverDetailsPresenterTest, TimeEstimatePredicates) {
    using enum PowerPhase;
    DisplayState state = DisplayState::loading();
    // Both texts stay set through the two loops, so the phase alone decides there; the texts are
    // removed one by one afterwards.
    state.timeRemaining = "2:00";
    state.calculatedTimeRemaining = "~2h until empty";
    for (PowerPhase phase : {draining, charging, trickleCharge, supplementing}) {
        state.phase = phase;
        EXPECT_TRUE(timeEstimateIsMeaningful(phase)) << caseName(phase);
        EXPECT_TRUE(timeEstimatesValid(state)) << caseName(phase);
    }
    for (PowerPhase phase :
         {full, onHold, chargeLimitHold, thermalHold, bootSurge, noBattery}) {
        state.phase = phase;
        EXPECT_FALSE(timeEstimateIsMeaningful(phase)) << caseName(phase);
        EXPECT_FALSE(timeEstimatesValid(state)) << caseName(phase);
    }
    state.phase = draining;
    state.calculatedTimeRemaining.reset();
    EXPECT_TRUE(timeEstimatesValid(state));  // the system's alone is enough
    state.timeRemaining.reset();
    EXPECT_FALSE(timeEstimatesValid(state));
}

}  // namespace
}  // namespace pelmox
