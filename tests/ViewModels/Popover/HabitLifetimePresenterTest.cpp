/*
 * Checks two popover sections that explain the battery's past: the habit score with its factors,
 * and the lifetime statistics recorded by the pack. Each presenter turns plain values into
 * labelled rows with tips, leaving out what is missing or cannot be shown. Rows are compared in
 * full once per presenter, and after that by label and value only. popoverShows then tells whether
 * the section appears for a given display state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/HabitScorePresenter.h"
#include "ViewModels/Popover/LifetimeStatsPresenter.h"
#include "ViewModels/Popover/PopoverSectionShown.h"

namespace pelmox {
namespace {

using test::popoverShows;

// Drops the tips, so the edge cases need to spell out only labels and values, in order.
std::vector<std::string> texts(const std::vector<DetailRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.label + "=" + row.value);
    return result;
}

TEST(HabitScorePresenterTest, FactorRowsInTheirOrderWithTheirTips) {
    // A map iterates by key, which would put Cycle Pattern second and Temperature last. The
    // expected order differs, so it has to come from the presenter.
    const std::map<std::string, std::string> all{
        {"Cycle Pattern", "Steady"},     {"Charge Depth", "B+"},  {"Data Confidence", "High"},
        {"High SoC Exposure", "32%"},    {"Temperature", "A"},
    };
    const std::vector<DetailRow> expected{
        detailRow("Charge Depth", "B+",
         "How deeply you discharge before recharging. Shallow cycles (staying 20\u201380%) score "
         "highest."),
        detailRow("Temperature", "A", "How often your battery stays in a comfortable temperature range."),
        detailRow("High SoC Exposure", "32%",
         "How much time your battery spends above 80%. Less time at high charge is better for "
         "longevity."),
        detailRow("Cycle Pattern", "Steady",
         "How consistent your charging habits are. Steady, predictable patterns are healthiest."),
        detailRow("Data Confidence", "High",
         "How much recent, gap-aware session and temperature history supports this grade."),
    };
    EXPECT_EQ(HabitScorePresenter::factorRows(all), expected);

    // Missing factors leave no gap; unknown names never show; none leaves only the closing line.
    EXPECT_EQ(texts(HabitScorePresenter::factorRows(
                  {{"Temperature", "C"}, {"Data Confidence", "Low"}, {"Vibes", "Great"}})),
              (std::vector<std::string>{"Temperature=C", "Data Confidence=Low"}));
    EXPECT_TRUE(HabitScorePresenter::factorRows({}).empty());
}

TEST(HabitScorePresenterTest, BadgeAndWhetherTheSectionShows) {
    DisplayState state = DisplayState::loading();
    // A colour without a grade must not bring up the section; the grade set next does.
    state.habitScoreColor = ThemeColors::green();
    EXPECT_FALSE(popoverShows(PopoverSection::habitScore, state));
    state.habitScore = "B";
    EXPECT_TRUE(popoverShows(PopoverSection::habitScore, state));
    // The last argument hides the section even though there is a grade. The empty optional stands
    // in the reading's place, which this section does not need.
    EXPECT_FALSE(popoverShows(PopoverSection::habitScore, state, std::nullopt, false));
    EXPECT_EQ(HabitScorePresenter::badge(state), (HabitScorePresenter::Badge{"B", ThemeColors::green()}));
}

// Values are picked to show the formats: the average 29.96 rounds to one decimal as "30.0", and
// 11.4 V is padded to "11.40V". The lowest and highest temperatures are whole degrees.
LifetimeStats stats() {
    LifetimeStats result;
    result.totalOperatingHours = 12480;
    result.avgTemperature = 29.96;
    result.minTemperature = 8;
    result.maxTemperature = 46;
    result.timeAtHighSocHours = 3100;
    result.minPackVoltage = 11.4;
    result.maxPackVoltage = 13.05;
    return result;
}

TEST(LifetimeStatsPresenterTest, FiveRowsWithTheirTips) {
    const std::vector<DetailRow> expected{
        detailRow("Pack Lifetime", "12480h",
         "Hours on the battery's own clock since it left the factory. It keeps counting while "
         "your Mac sleeps or is shut down, so this is the pack's age \u2014 not how long you've "
         "been using the Mac \u2014 and it starts before you bought it."),
        detailRow("Avg Temperature", "30.0\u00B0C",
         "The average battery temperature over its entire lifetime."),
        detailRow("Temp Range", "8\u00B0C \u2014 46\u00B0C",
         "The lowest and highest temperatures your battery has ever reached."),
        detailRow("Time at High SoC", "3100h",
         "Hours the pack has rested in its top charge band (roughly 80% and up), counted by the "
         "battery itself over its whole life. Long periods at high charge accelerate battery "
         "aging."),
        detailRow("Voltage Range", "11.40V \u2014 13.05V",
         "The lowest and highest battery voltage ever recorded."),
    };
    EXPECT_EQ(LifetimeStatsPresenter::rows(stats()), expected);
}

TEST(LifetimeStatsPresenterTest, EdgeValues) {
    // These have to stay constexpr: the lambdas in the table capture nothing and can use them only
    // as constants.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        std::function<void(LifetimeStats&)> edit;
        std::vector<std::string> rows;
    };
    // Zero hours is a value and keeps its row. An average of -0.04 rounds to zero but keeps its
    // minus sign, giving "-0.0". A range needs both ends, so an infinite highest voltage removes
    // the whole Voltage Range row although the lowest is still 11.4.
    const Case cases[] = {
        {"zero hours", [](LifetimeStats& s) { s.totalOperatingHours = 0; s.timeAtHighSocHours = 0; },
         {"Pack Lifetime=0h", "Avg Temperature=30.0\u00B0C", "Temp Range=8\u00B0C \u2014 46\u00B0C",
          "Time at High SoC=0h", "Voltage Range=11.40V \u2014 13.05V"}},
        {"below freezing, the most negative integer",
         [](LifetimeStats& s) { s.minTemperature = int64Min; s.avgTemperature = -0.04; },
         {"Pack Lifetime=12480h", "Avg Temperature=-0.0\u00B0C",
          "Temp Range=-9223372036854775808\u00B0C \u2014 46\u00B0C", "Time at High SoC=3100h",
          "Voltage Range=11.40V \u2014 13.05V"}},
        {"figures that are not numbers leave their rows out",
         [](LifetimeStats& s) { s.avgTemperature = nan; s.maxPackVoltage = inf; },
         {"Pack Lifetime=12480h", "Temp Range=8\u00B0C \u2014 46\u00B0C", "Time at High SoC=3100h"}},
    };
    for (const auto& c : cases) {
        // Each case edits its own fresh copy, so no change carries over to the next.
        LifetimeStats edited = stats();
        c.edit(edited);
        EXPECT_EQ(texts(LifetimeStatsPresenter::rows(edited)), c.rows) << c.name;
    }
}

TEST(LifetimeStatsPresenterTest, SectionOnlyWithStatistics) {
    DisplayState state = DisplayState::loading();
    EXPECT_FALSE(popoverShows(PopoverSection::lifetimeStats, state));
    // A cycle figure alone is no lifetime statistic: no header over nothing.
    state.cycleProgress = 0.4;
    // Diagnostics are present but hold no lifetime statistics, so a check for diagnostics alone
    // would wrongly show the section.
    state.diagnostics = BatteryDiagnostics{};
    EXPECT_FALSE(popoverShows(PopoverSection::lifetimeStats, state));
    // This overload takes the display state and finds the statistics itself. It must agree with
    // popoverShows: empty when the section is hidden, five rows when it is shown.
    EXPECT_TRUE(LifetimeStatsPresenter::rows(state).empty());
    state.diagnostics->lifetimeStats = stats();
    EXPECT_TRUE(popoverShows(PopoverSection::lifetimeStats, state));
    EXPECT_EQ(LifetimeStatsPresenter::rows(state).size(), 5u);
}

}  // namespace
}  // namespace pelmox
