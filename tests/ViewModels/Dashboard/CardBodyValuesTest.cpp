#include <gtest/gtest.h>

#include <cmath>

#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/CardBodyValues.h"

namespace pelmox {
namespace {

TEST(CardBodyValuesTest, TheBatteryDirectionNeedsHalfAWattEitherWay) {
    struct Case {
        double watts;
        std::optional<bool> expected;
    };
    // The limit itself counts as a direction: 0.5 W is charging and -0.5 W discharging, while 0.49
    // W either way is treated as idle.
    const Case cases[] = {{0.5, true}, {-0.5, false}, {0.49, std::nullopt}, {-0.49, std::nullopt},
                          {0, std::nullopt}, {42, true}, {-12.3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watts);
        PowerState state;
        state.smoothedWattage = c.watts;
        EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(state), c.expected);
    }
    EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(std::nullopt), std::nullopt);
    PowerState broken;
    broken.smoothedWattage = std::nan("");
    // Comparisons with NaN are false in both directions, so a broken wattage has to end as no
    // direction, the same as a missing state.
    EXPECT_EQ(SystemPowerCardValues::batteryChargeDirection(broken), std::nullopt);
}

TEST(CardBodyValuesTest, TheScaleIsTheSettingsAndTheModelFollowsTheSandboxAtOnce) {
    PelmoxSettings settings;
    settings.historyTimeScale = HistoryTimeScale::sevenDays;
    EXPECT_EQ(SystemPowerCardValues::scale(settings), HistoryTimeScale::sevenDays);

    SandboxConfig sandbox;
    // The sandbox model is set while the sandbox is still off, so the next check shows that a
    // stored choice alone does not replace the real model.
    sandbox.update([](SandboxConfig::Values& values) { values.macModel = MacModel::macStudio; });
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macBookAir);
    sandbox.setEnabled(true);
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macStudio);
    sandbox.setEnabled(false);
    // Switching off brings back the detected model although the sandbox still holds its own
    // choice. The values are fetched again for each check, so the switch takes effect without
    // another step.
    EXPECT_EQ(HistoricalChartCardValues::activeMacModel(sandbox.values(), MacModel::macBookAir), MacModel::macBookAir);
}

TEST(CardBodyValuesTest, WhatTheHistoryCardsShowByWindowAndSamples) {
    using enum HistoryCardShows;
    struct Case {
        HistoryTimeScale scale;
        bool day;
        std::size_t samples;
        HistoryCardShows systemPower;
        HistoryCardShows charts;
    };
    const Case cases[] = {
        {HistoryTimeScale::sevenDays, false, 500, notice, notice},
        {HistoryTimeScale::thirtyDays, false, 0, notice, notice},
        {HistoryTimeScale::sevenDays, true, 500, chart, chart},
        {HistoryTimeScale::oneHour, false, 0, standIn, standIn},
        {HistoryTimeScale::today, false, 1, standIn, chart},
        {HistoryTimeScale::tenMinutes, false, 2, chart, chart},
    };
    for (const Case& c : cases) {
        // Packs scale and sample count into one number for the failure message. Counts stay below
        // 1000 here, so the two parts do not overlap.
        SCOPED_TRACE(static_cast<int>(c.scale) * 1000 + static_cast<int>(c.samples));
        EXPECT_EQ(SystemPowerCardValues::shows(c.scale, c.day, c.samples), c.systemPower);
        EXPECT_EQ(HistoricalChartCardValues::shows(c.scale, c.day, c.samples), c.charts);
    }
    EXPECT_EQ(SystemPowerCardValues::noticeMinHeight, 200);
    EXPECT_EQ(HistoricalChartCardValues::minHeight(HistoricalChartCardValues::Chart::powerFlow), 258);
    EXPECT_EQ(HistoricalChartCardValues::minHeight(HistoricalChartCardValues::Chart::batteryLevel), 110);
    // The energy card follows the same day flag for a long window, but takes no sample count.
    EXPECT_TRUE(EnergyCardValues::showsNotice(HistoryTimeScale::thirtyDays, false));
    EXPECT_FALSE(EnergyCardValues::showsNotice(HistoryTimeScale::thirtyDays, true));
    EXPECT_FALSE(EnergyCardValues::showsNotice(HistoryTimeScale::today, false));
}

TEST(CardBodyValuesTest, CoverageNotes) {
    EXPECT_EQ(SystemPowerCardValues::qualityNote(std::nullopt), "Component data unavailable");
    ComponentPower power;
    // A default ComponentPower already counts as validated, so the unavailable note below depends
    // on clearing the one flag.
    EXPECT_EQ(SystemPowerCardValues::qualityNote(power), "Validated component rails");
    power.cpuAndMemoryAvailable = false;
    EXPECT_EQ(SystemPowerCardValues::qualityNote(power), "CPU/RAM unavailable");
    EXPECT_EQ(HistoricalChartCardValues::coverageNote(HistoricalChartCardValues::Chart::powerFlow),
              "Battery flow inferred \u00B7 system inferred");
    EXPECT_EQ(HistoricalChartCardValues::coverageNote(HistoricalChartCardValues::Chart::batteryLevel),
              "Battery level measured");
}

TEST(CardBodyValuesTest, HabitFactorsInTheirFixedOrderAndUnknownOnesLeftOut) {
    const auto labels = [](const std::map<std::string, std::string>& factors) {
        std::vector<std::string> shown;
        for (const auto& row : HabitScoreCardValues::factorRows(factors)) shown.push_back(row.label + "=" + row.value);
        return shown;
    };
    EXPECT_TRUE(labels({}).empty());
    // A std::map iterates by key, which would put "Data Confidence" before "Temperature". The
    // expected order is the reverse, so it must come from the card's own list; "Mood" is not on
    // that list and vanishes.
    EXPECT_EQ(labels({{"Data Confidence", "High"}, {"Temperature", "Cool"}, {"Mood", "x"}}),
              (std::vector<std::string>{"Temperature=Cool", "Data Confidence=High"}));
    const auto rows = HabitScoreCardValues::factorRows({{"Charge Depth", "Shallow"}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].icon, "arrow.up.and.down.circle.fill");
    EXPECT_TRUE(rows[0].mono);
    EXPECT_FALSE(rows[0].wraps);
    const MetricHeadlineContent headline = HabitScoreCardValues::headline("B+", ThemeColors::blue());
    EXPECT_EQ(headline.primary, "B+");
    EXPECT_EQ(headline.subtitle, "overall grade");
    EXPECT_EQ(headline.accent, ThemeColors::blue());
    EXPECT_EQ(headline.size, MetricHeadlineSize::compact);
}

TEST(CardBodyValuesTest, TopProcessesRankEightWithTicksRelativeToTheBusiest) {
    // A fixed start time keeps the series independent of the clock.
    const WallTime now = WallTime(std::chrono::seconds(1'800'000'000));
    const auto flat = [&](double watts) {
        std::vector<EnergySeriesPoint> points;
        // Seven points, ten seconds apart, at one constant wattage, so the latest value and the
        // average are the same number.
        for (int second = 0; second <= 60; second += 10) points.emplace_back(now + std::chrono::seconds(second), watts);
        return points;
    };
    EnergySeries series;
    EnergySummaries summaries;
    const double watts[] = {10, 5, 1, 0.5, 0.4, 0.3, 0.2, 0.1, 0.05, 0.01};
    for (int index = 0; index < 10; ++index) {
        const std::string name = "proc" + std::to_string(index);
        series[name] = flat(watts[index]);
        // The energy is set to the same figure as the watts, which makes ranking by either give
        // the same order. The two smallest of the ten, 0.05 and 0.01, fall outside the eight rows.
        summaries[name].energyWh = watts[index];
    }
    const auto rows = TopProcessesCardValues::rows(series, summaries);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].label, "proc0");
    EXPECT_DOUBLE_EQ(rows[0].tickOpacity, 1);
    EXPECT_DOUBLE_EQ(rows[1].tickOpacity, 0.5);
    // The busiest process draws 10 W, so 1 W would give 0.1; the opacity is raised to the floor of
    // 0.15 to keep the tick visible.
    EXPECT_DOUBLE_EQ(rows[2].tickOpacity, 0.15);
    EXPECT_EQ(rows[0].now, "10.0");
    EXPECT_TRUE(TopProcessesCardValues::rows({}, {}).empty());

    EXPECT_DOUBLE_EQ(TopProcessesCardValues::tickOpacity(0, 0), 0.15);
    // Equal values would give 1, but the result is 0.5: with a busiest value this small the
    // divisor acts as 0.0001, and 0.00005 / 0.0001 is 0.5. The same lower bound keeps 0 / 0 from
    // occurring in the line above.
    EXPECT_DOUBLE_EQ(TopProcessesCardValues::tickOpacity(0.00005, 0.00005), 0.5);
    EXPECT_DOUBLE_EQ(TopProcessesCardValues::tickOpacity(1, 10), 0.15);
    EXPECT_DOUBLE_EQ(TopProcessesCardValues::tickOpacity(std::nan(""), 1), 0.15);
}

}  // namespace
}  // namespace pelmox
