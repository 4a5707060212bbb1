/*
 * Checks how per-consumer energy becomes the rows of a bar chart, and how those rows become text,
 * pills and bar lengths. The static layout and pill functions are tested directly with tables of
 * cases. The later tests build a whole model from series, summaries and forecasts, then pass rows
 * of its own layout back to it for display content. Each consumer's series is a constant load, so
 * expected energies can be read straight from the inputs.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Support/EnergySamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Energy/ProcessEnergyBarChartModel.h"

namespace pelmox {
namespace {

using test::energyPoints;
using test::energySummary;
using Model = ProcessEnergyBarChartModel;

// A consumer whose series integrates to `wh` watt-hours over one hour.
std::vector<EnergySeriesPoint> hourAt(double wh) {
    // A constant `wh` watts held for 3600 s integrates to `wh` watt-hours. Keep the points at most
    // 300 s apart: integration counts longer intervals as missing, and the energy would fall
    // short.
    return energyPoints({{0, wh}, {300, wh}, {600, wh}, {900, wh}, {1200, wh}, {1500, wh},
                         {1800, wh}, {2100, wh}, {2400, wh}, {2700, wh}, {3000, wh}, {3300, wh},
                         {3600, wh}});
}

// Keeps the layout's order, so a single comparison covers which consumers got a row, their ranking
// and whether Other was appended.
std::vector<std::string> rowNames(const Model::Layout& layout) {
    std::vector<std::string> names;
    for (const auto& row : layout.rows) names.push_back(row.name);
    return names;
}

TEST(ProcessEnergyBarChartModelTest, TopFourAndOtherAboveATenthOfAWattHour) {
    // With no summaries at all, energies come from integrating the series.
    const EnergySummaries none;
    const struct {
        const char* name;
        EnergySeries data;
        std::vector<std::string> rows;
        // Checked when the last row is Other. In the remaining cases the list of names already
        // proves that it is absent.
        double other;
        // The energy that fills a whole bar. It is the largest row, Other included: six consumers
        // of 1 Wh leave two for Other, so 2 Wh sets the scale. All-zero rows get 0.001 and an
        // empty layout gets 1, so the divisor is not zero.
        double barMax;
    } cases[] = {
        {"exactly four", {{"a", hourAt(4)}, {"b", hourAt(3)}, {"c", hourAt(2)}, {"d", hourAt(1)}},
         {"a", "b", "c", "d"}, 0, 4},
        {"a small fifth is left out",
         {{"a", hourAt(4)}, {"b", hourAt(3)}, {"c", hourAt(2)}, {"d", hourAt(1)}, {"e", hourAt(0.05)}},
         {"a", "b", "c", "d"}, 0, 4},
        {"a fifth above 0.1 Wh is Other",
         {{"a", hourAt(4)}, {"b", hourAt(3)}, {"c", hourAt(2)}, {"d", hourAt(1)}, {"e", hourAt(0.2)}},
         {"a", "b", "c", "d", "Other"}, 0.2, 4},
        {"Other longer than the first bar",
         {{"a", hourAt(1)}, {"b", hourAt(1)}, {"c", hourAt(1)}, {"d", hourAt(1)}, {"e", hourAt(1)},
          {"f", hourAt(1)}},
         {"a", "b", "c", "d", "Other"}, 2, 2},
        {"all zero", {{"a", hourAt(0)}, {"b", hourAt(0)}}, {"a", "b"}, 0, 0.001},
        {"one point is no series", {{"a", energyPoints({{0, 5}})}}, {}, 0, 1},
    };
    for (const auto& row : cases) {
        const auto layout = Model::computeLayout(row.data, none);
        EXPECT_EQ(rowNames(layout), row.rows) << row.name;
        EXPECT_NEAR(layout.barMax, row.barMax, 1e-9) << row.name;
        // The emptiness test must come first, because the one-point case has no rows and back() on
        // an empty vector is undefined.
        if (!layout.rows.empty() && layout.rows.back().name == "Other") {
            EXPECT_NEAR(layout.rows.back().energyWh, row.other, 1e-9) << row.name;
            EXPECT_EQ(layout.rows.back().color, SystemColors::secondary()) << row.name;
            EXPECT_EQ(layout.rows.back().colorOpacity, 0.5) << row.name;
        }
    }
}

TEST(ProcessEnergyBarChartModelTest, RowsTakeThePaletteInOrder) {
    const auto layout = Model::computeLayout(
        {{"a", hourAt(4)}, {"b", hourAt(3)}, {"c", hourAt(2)}, {"d", hourAt(1)}}, {});
    // Colours go by rank, not by name. The four energies differ, so the ranking is unambiguous.
    const std::vector<Color> colors{layout.rows[0].color, layout.rows[1].color,
                                    layout.rows[2].color, layout.rows[3].color};
    EXPECT_EQ(colors, (std::vector<Color>{ThemeColors::green(), ThemeColors::blue(),
                                          ThemeColors::yellow(), ThemeColors::purple()}));
}

TEST(ProcessEnergyBarChartModelTest, SummariesReplaceIntegrationAndFilter) {
    const EnergySeries data{{"a", hourAt(4)}, {"b", hourAt(3)}};
    // Once summaries exist, a row needs both a series and a summary. Here "a" lacks a summary and
    // "z" lacks a series, which leaves "b".
    const auto layout = Model::computeLayout(data, {{"b", energySummary(9)}, {"z", energySummary(1)}});
    EXPECT_EQ(rowNames(layout), std::vector<std::string>{"b"});
    // The summary's 9 Wh wins over the 3 Wh that the series of "b" would integrate to.
    EXPECT_EQ(layout.rows[0].energyWh, 9);
    // Summaries, but none for a charted consumer: the placeholder.
    const Model model(data, {{"z", energySummary(1)}}, std::nullopt);
    EXPECT_TRUE(model.showsPlaceholder());
    EXPECT_EQ(model.accessibilityValue(), "Collecting data");
}

TEST(ProcessEnergyBarChartModelTest, DeltaPills) {
    // The percentage is rounded to a whole number before its sign is written: -0.6 becomes 1% with
    // the minus sign U+2212, not a hyphen, and 0.4 becomes 0% without a sign. NaN also reads as
    // 0%, and 1e9 is capped at 100000.
    const struct {
        double pct;
        const char* text;
        // Orange marks a visible increase; a decrease or a rounded zero is green.
        Color tone;
    } cases[] = {
        {2.4, "+2%", ThemeColors::orange()},
        {-0.6, "\u22121%", ThemeColors::green()},
        {0.4, "0%", ThemeColors::green()},
        {std::numeric_limits<double>::quiet_NaN(), "0%", ThemeColors::green()},
        {-250, "\u2212250%", ThemeColors::green()},
        {1e9, "+100000%", ThemeColors::orange()},
    };
    for (const auto& row : cases) {
        const auto pill = Model::deltaPill(row.pct);
        EXPECT_EQ(pill.text, row.text) << row.pct;
        EXPECT_EQ(pill.tone, row.tone) << row.pct;
    }
}

TEST(ProcessEnergyBarChartModelTest, RowContentWithForecastsAndOther) {
    const EnergySeries data{{"Safari", hourAt(2)},  {"b", hourAt(1)}, {"c", hourAt(1)},
                            {"d", hourAt(1)},       {"e", hourAt(1)}, {"Google Chrome Helper", hourAt(0.5)}};
    // Keyed by row name. The last number of a readout is the percentage for the pill, and leaving
    // it out leaves the row without one.
    std::map<std::string, ForecastReadout> forecast{
        {"Safari", {"~3.1 Wh by midnight", std::nullopt, 12.0}},
        {"b", {"~1 Wh", std::nullopt, std::nullopt}},
        {"Other", {"never shown", std::nullopt, 50.0}},
    };
    const Model model(data, {}, forecast);
    // A reference into the model, so the model must outlive it.
    const auto& rows = model.layout().rows;
    // Stops the test before rows[4] could be read out of bounds.
    ASSERT_EQ(rows.size(), 5u);

    const auto safari = model.rowContent(rows[0]);
    EXPECT_EQ(safari.label, "Safari");
    EXPECT_EQ(safari.energy, "2.00 Wh");
    EXPECT_EQ(safari.headline, "~3.1 Wh by midnight");
    EXPECT_EQ(safari.pill, (Model::DeltaPill{"+12%", ThemeColors::orange()}));
    EXPECT_DOUBLE_EQ(safari.fraction, 1);
    EXPECT_TRUE(safari.hasAppTip);

    const auto b = model.rowContent(rows[1]);
    EXPECT_EQ(b.headline, "~1 Wh");
    EXPECT_EQ(b.pill, std::nullopt);
    // The bar's share of the longest row: 1 Wh of Safari's 2 Wh.
    EXPECT_DOUBLE_EQ(b.fraction, 0.5);

    const auto other = model.rowContent(rows[4]);
    EXPECT_EQ(other.label, "Other");
    // Safari, b, c and d take the four places, so Other sums e and the helper: 1 + 0.5 Wh.
    EXPECT_EQ(other.energy, "1.50 Wh");
    // The forecast map does hold an entry named Other, yet the row shows neither its headline nor
    // its pill.
    EXPECT_EQ(other.headline, std::nullopt);
    EXPECT_EQ(other.pill, std::nullopt);
    EXPECT_FALSE(other.hasAppTip);

    // Spoken in row order. Other stays last although its 1.50 Wh exceeds the rows before it.
    EXPECT_EQ(model.accessibilityValue(),
              "Safari 2.00 Wh, b 1.00 Wh, c 1.00 Wh, d 1.00 Wh, Other 1.50 Wh");
}

}  // namespace
}  // namespace pelmox
