/*
 * Checks how the power dial turns a DisplayState and an optional PowerState into its gauge
 * figures, phase label, time text and thermal badge. The texts are tested one by one on their own
 * functions, then content() is tested as the place where they come together with the gauge. The
 * last test covers batteryChargeDirection, a free function that reads the smoothed wattage alone
 * in these cases and decides whether the battery is charging, discharging or neither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/PowerDialPresenter.h"

namespace pelmox {
namespace {

using DialPresenter = PowerDialPresenter;

// Without iops the reading carries no system percentage, so the label has to fall back on
// batteryPercentage.
PowerState reading(bool external, double percent, std::optional<std::int64_t> iops = {}) {
    PowerState state;
    state.externalConnected = external;
    state.batteryPercentage = percent;
    state.iopsPercent = iops;
    return state;
}

TEST(PowerDialPresenterTest, PhaseLabel) {
    DisplayState state = DisplayState::loading();
    state.phaseLabel = "On Battery";
    const double nan = std::nan("");
    struct Case {
        std::optional<PowerState> reading;
        std::string label;
    };
    const Case cases[] = {
        {std::nullopt, "On Battery"},                // before the first reading
        {reading(false, 84.5), "On Battery 85%"},    // rounded half away from zero
        {reading(false, 84.4), "On Battery 84%"},
        {reading(false, 84.5, 83), "On Battery 83%"},  // the system's percentage first
        {reading(true, 84.5, 83), "On Battery"},       // on external power, whatever the level
        {reading(false, nan), "On Battery"},           // no finite level: no percentage
        {reading(false, nan, 40), "On Battery 40%"},
    };
    for (const auto& c : cases) EXPECT_EQ(DialPresenter::phaseLabel(state, c.reading), c.label);
    // With no reading there is no percentage to add, so the state's own label passes through
    // unchanged.
    EXPECT_EQ(DialPresenter::phaseLabel(DisplayState::loading(), std::nullopt),
              DisplayState::loading().phaseLabel);
}

TEST(PowerDialPresenterTest, TimeText) {
    using enum PowerPhase;
    struct Case {
        PowerPhase phase;
        std::optional<std::string> own;
        std::optional<std::string> system;
        std::optional<std::string> text;
    };
    // The state's own estimate wins over the system's: draining with both gives 6h 20m, not 6:25.
    // Its ending is rewritten, "until empty" to "left" and "until full" to "to full", and its
    // tilde stays. The system's bare time gets its ending from the phase: "left" for draining and
    // supplementing, "to full" for charging and trickle charge. In the full and hold phases both
    // estimates are ignored, and there is no text at all.
    const Case cases[] = {
        {draining, "~6h 20m until empty", "6:25", "~6h 20m left"},
        {charging, "~1h 5m until full", std::nullopt, "~1h 5m to full"},
        {trickleCharge, std::nullopt, "0:40", "0:40 to full"},
        {charging, std::nullopt, "1:10", "1:10 to full"},
        {supplementing, std::nullopt, "3:00", "3:00 left"},
        {draining, std::nullopt, "3:00", "3:00 left"},
        {draining, std::nullopt, std::nullopt, "Calculating\u2026"},
        // Literal, case-sensitive, every occurrence.
        {draining, "until empty; Until Empty; until empty", std::nullopt,
         "left; Until Empty; left"},
        {full, "~1h until full", "1:00", std::nullopt},
        {onHold, "~1h until full", "1:00", std::nullopt},
        {chargeLimitHold, "~1h until full", "1:00", std::nullopt},
        {thermalHold, "~1h until full", "1:00", std::nullopt},
        {bootSurge, std::nullopt, std::nullopt, std::nullopt},
        {noBattery, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh state for each row, so an estimate from one case cannot leak into the next.
        DisplayState state = DisplayState::loading();
        state.phase = c.phase;
        state.calculatedTimeRemaining = c.own;
        state.timeRemaining = c.system;
        EXPECT_EQ(DialPresenter::timeText(state), c.text) << caseName(c.phase);
    }
}

TEST(PowerDialPresenterTest, ThermalBadge) {
    DisplayState state = DisplayState::loading();
    state.thermalStateText = "Nominal";
    EXPECT_EQ(DialPresenter::thermalBadge(state), std::nullopt);
    state.thermalStateText = "Serious";
    state.thermalStateColor = ThemeNSColors::orange();
    EXPECT_EQ(DialPresenter::thermalBadge(state),
              (DialPresenter::ThermalBadge{"Serious", ThemeNSColors::orange()}));
    state.thermalStateText = "";  // anything but "Nominal" shows
    EXPECT_TRUE(DialPresenter::thermalBadge(state));
    // The comparison is case-sensitive, so a lower-case spelling already counts as another state
    // and shows the badge.
    state.thermalStateText = "nominal";
    EXPECT_TRUE(DialPresenter::thermalBadge(state));
}

TEST(PowerDialPresenterTest, GaugeFollowsDisplayStateAndReading) {
    const DisplayState& loading = DisplayState::loading();
    // Before the first reading the gauge still has a wattage, colour and label, all taken from the
    // loading state; only the adapter watts are absent. A scale of 1 gives the base height of 100.
    const auto placeholder =
        DialPresenter::content(loading, std::nullopt, ColorBlindMode::off, 1);
    EXPECT_EQ(placeholder.gaugeWattage, double(loading.smoothedWattage));
    EXPECT_EQ(placeholder.gaugeColor, loading.wattageColor);
    EXPECT_EQ(placeholder.adapterWatts, std::nullopt);
    EXPECT_EQ(placeholder.gaugeHeight, 100);
    EXPECT_EQ(placeholder.phaseLabel, loading.phaseLabel);

    DisplayState state = DisplayState::loading();
    state.smoothedWattage = 12.6;
    state.wattageColor = ThemeNSColors::blue();
    state.phase = PowerPhase::charging;
    state.phaseLabel = "Charging";
    state.calculatedTimeRemaining = "~1h 5m until full";
    PowerState plugged = reading(true, 64);
    plugged.adapterWatts = 96;
    const auto charging =
        DialPresenter::content(state, plugged, ColorBlindMode::deuteranopia, 1.3);
    EXPECT_EQ(charging.gaugeWattage, 12.6);
    EXPECT_EQ(charging.gaugeColor, ThemeNSColors::blue());
    // The adapter watts come from the reading, while the wattage and colour beside them come from
    // the display state.
    EXPECT_EQ(charging.adapterWatts, 96);
    EXPECT_EQ(charging.colorBlindMode, ColorBlindMode::deuteranopia);
    // Base height 100 times the scale 1.3. The comparison allows for rounding, as 1.3 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(charging.gaugeHeight, 130);
    EXPECT_EQ(charging.phaseLabel, "Charging");
    EXPECT_EQ(charging.thermalBadge, std::nullopt);
    EXPECT_EQ(charging.timeText, "~1h 5m to full");
}

TEST(PowerDialPresenterTest, BatteryChargeDirection) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double watts;
        std::optional<bool> direction;
    };
    // Small flows count as no direction: 0.3 W either way gives none, while exactly 0.5 W already
    // gives true for charging and -0.5 W false for discharging. NaN and both infinities give none
    // too, so an infinite value does not pass as a very large flow.
    const Case cases[] = {{-0.3, std::nullopt}, {0.3, std::nullopt}, {-0.5, false},
                          {0.5, true},          {12, true},          {-8.4, false},
                          {std::nan(""), std::nullopt}, {inf, std::nullopt},
                          {-inf, std::nullopt}};
    for (const auto& c : cases) {
        PowerState state;
        state.smoothedWattage = c.watts;
        EXPECT_EQ(batteryChargeDirection(state), c.direction) << c.watts;
    }
    EXPECT_EQ(batteryChargeDirection(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace pelmox
