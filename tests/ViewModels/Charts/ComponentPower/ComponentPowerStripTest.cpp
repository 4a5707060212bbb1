/*
 * Checks the cells, rows and texts of the component power strip, and the forecast rows and spoken
 * summary beside it. Where a model is needed, a test fills ComponentPowerChartInputs, hands them
 * over with setInputs and passes the model to the Strip and Forecast functions; number formats and
 * rows are tested from plain values or inputs. Both namespaces read the same model total, so a
 * total that is not finite has to become a dash in each. The isolated series lives in the model,
 * so cells and help texts must be fetched again after it changes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Support/ChartSamples.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerForecast.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerStrip.h"

namespace pelmox {
namespace {

namespace Strip = ComponentPowerStrip;
namespace Forecast = ComponentPowerForecast;
using test::componentSample;

constexpr double kStripNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStripInf = std::numeric_limits<double>::infinity();

// Two samples 90 s apart on battery: cpu 1 + 5, gpu 2, ane 0.5, ram 1 of 16 W drawn.
ComponentPowerChartModel stripModel(std::optional<SystemPowerRails> rails = std::nullopt,
                                    double wattage = -16, bool external = false) {
    ComponentPowerChartInputs inputs;
    // Both samples carry the same parts, 9.5 W in sum, so an expected value doesn't depend on
    // which of them is read. A negative wattage is draw from the battery.
    inputs.samples = PowerSampleList(std::vector<PowerSample>{
        componentSample(0, {1, 5, 2, 0.5, 1}, wattage, std::nullopt, external),
        componentSample(90, {1, 5, 2, 0.5, 1}, wattage, std::nullopt, external)});
    inputs.systemPowerRails = rails;
    ComponentPowerChartModel model;
    model.setInputs(std::move(inputs));
    return model;
}

std::vector<std::string> cellIDs(const std::vector<Strip::Cell>& cells) {
    std::vector<std::string> result;
    for (const auto& cell : cells) result.push_back(cell.id);
    return result;
}

TEST(ComponentPowerStripTest, CellsFollowTheSeriesTheTotalAndTheRails) {
    // Each rail has its own cut-off for getting a cell: 0.05 W hides the right Thunderbolt rail,
    // while 0.011 W is enough for the brightness rail.
    SystemPowerRails rails;
    rails.systemTotalWatts = 20;
    rails.thunderboltLeftWatts = 1.5;
    rails.thunderboltRightWatts = 0.05;  // at its threshold: no cell, still counted
    rails.pdBrightnessWatts = 0.011;
    auto model = stripModel(rails);
    auto cells = Strip::cells(model);
    EXPECT_EQ(cellIDs(cells), (std::vector<std::string>{"cpu", "gpu", "ane", "ram", "other", "tbL", "pdBright"}));
    EXPECT_EQ(cells[0].caption, "CPU");
    EXPECT_EQ(cells[4].caption, "OTHER");
    EXPECT_EQ(cells[5].caption, "TB-L");
    EXPECT_EQ(cells[0].value, 6);
    ASSERT_TRUE(cells[4].value);
    // What the parts and rails leave of the total: 1.5 + 0.05 + 0.011 = 1.561 W of rails, so 20 -
    // 9.5 - 1.561 = 8.939 W. Leaving out the hidden 0.05 W rail would give 8.989 and fail.
    EXPECT_NEAR(*cells[4].value, 20 - 9.5 - 1.561, 1e-9);
    for (const auto& cell : cells) EXPECT_DOUBLE_EQ(cell.total, 20);
    EXPECT_TRUE(cells[0].isolates);
    // A rail has no trace in the chart to isolate, so its help describes the reading instead of
    // offering a click.
    EXPECT_FALSE(cells[5].isolates);
    EXPECT_EQ(cells[0].help, "Show only CPU in the chart");
    EXPECT_EQ(cells[4].help, "Show only Other in the chart");
    EXPECT_EQ(cells[5].help, "TB-L \u2014 live SMC power rail");

    // On external power without a measured input and without rails nothing vouches for the
    // total: "other" is not offered.
    auto untrusted = stripModel(std::nullopt, 5, true);
    EXPECT_FALSE(Strip::hasTrustworthyTotal(untrusted));
    EXPECT_EQ(cellIDs(Strip::cells(untrusted)), (std::vector<std::string>{"cpu", "gpu", "ane", "ram"}));
    EXPECT_TRUE(Strip::hasTrustworthyTotal(stripModel()));  // the consumption of a sample on battery
}

TEST(ComponentPowerStripTest, IsolationFocusesOneCellAndDimsTheRest) {
    SystemPowerRails rails;
    rails.pdBrightnessWatts = 2;
    auto model = stripModel(rails);
    // The two total texts differ by state: "Showing" tells that nothing is isolated, "Show" offers
    // the way back once a series is.
    EXPECT_EQ(Strip::totalHelp(model), "Showing every component trace");
    model.setIsolatedSeriesID("gpu");
    const auto cells = Strip::cells(model);
    for (const auto& cell : cells) {
        EXPECT_EQ(cell.focused, cell.id == "gpu") << cell.id;
        EXPECT_EQ(cell.dimmed, cell.id != "gpu") << cell.id;  // the rail cell too
    }
    EXPECT_EQ(cells[1].help, "Showing only GPU \u2014 click to show all");
    EXPECT_EQ(Strip::totalHelp(model), "Show every component trace");

    // Isolate, switch, release.
    std::optional<std::string> isolated;
    // The function returns the new isolation rather than storing it, so the caller has to assign
    // the result. The same id twice releases it, while a different id replaces it at once without
    // passing through the empty state.
    isolated = Strip::toggledIsolation(isolated, "cpu");
    EXPECT_EQ(isolated, "cpu");
    isolated = Strip::toggledIsolation(isolated, "gpu");
    EXPECT_EQ(isolated, "gpu");
    isolated = Strip::toggledIsolation(isolated, "gpu");
    EXPECT_EQ(isolated, std::nullopt);
}

// With idle parts and no draw the total falls back to a tiny positive floor, which keeps the
// shares a valid division: 0 / 0.0001 is 0, where 0 / 0 would be NaN.
TEST(ComponentPowerStripTest, TheCellTotalIsNeverZero) {
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(std::vector<PowerSample>{componentSample(0, {0, 0, 0, 0, 0}, 0),
                                                              componentSample(10, {0, 0, 0, 0, 0}, 0)});
    ComponentPowerChartModel model;
    model.setInputs(inputs);
    EXPECT_DOUBLE_EQ(Strip::cellTotal(model), 0.0001);
    EXPECT_EQ(Strip::shareFraction(0, Strip::cellTotal(model)), 0);
}

TEST(ComponentPowerStripTest, NumbersShareAndPercent) {
    struct Case {
        double watts;
        std::string total;
        std::string value;
    };
    // The number of decimals is chosen from the value before rounding: 9.96 is below 10, so it
    // keeps one decimal and reads "10.0", not "10". From 10 up whole watts are shown, and 10.5
    // rounds up to 11. Values that are not finite or are absurdly large become a bare dash,
    // without the unit.
    for (const auto& c : std::vector<Case>{{12.34, "12 W", "12"},
                                           {9.96, "10.0 W", "10.0"},
                                           {10.5, "11 W", "11"},
                                           {0, "0.0 W", "0.0"},
                                           {kStripNaN, "\u2014", "\u2014"},
                                           {kStripInf, "\u2014", "\u2014"},
                                           {1e300, "\u2014", "\u2014"}}) {
        EXPECT_EQ(Strip::totalText(c.watts), c.total) << c.watts;
        EXPECT_EQ(Strip::valueText(c.watts), c.value) << c.watts;
    }
    EXPECT_DOUBLE_EQ(Strip::shareFraction(2.5, 10), 0.25);
    EXPECT_EQ(Strip::valueTexts(2.5, 10), (Strip::ValueTexts{"2.5", "25%"}));
    // 12 of 10 W would be 120%; the share is limited to 1 before it is formatted, while the watts
    // text keeps the real 12.
    EXPECT_EQ(Strip::valueTexts(12, 10), (Strip::ValueTexts{"12", "100%"}));  // clamped first
    // A zero total gives no percentage at all, which differs from the "0%" of an unknown value
    // against a known total below.
    EXPECT_EQ(Strip::valueTexts(2, 0), (Strip::ValueTexts{"2.0", std::nullopt}));
    EXPECT_EQ(Strip::shareFraction(std::nullopt, 10), 0);
    EXPECT_EQ(Strip::shareFraction(-1, 10), 0);
    EXPECT_EQ(Strip::shareFraction(kStripNaN, 10), 0);
    EXPECT_EQ(Strip::valueTexts(kStripNaN, 10), (Strip::ValueTexts{"\u2014", "0%"}));
}

TEST(ComponentPowerStripTest, StatAndDirectionalRows) {
    ComponentPowerChartInputs inputs;
    inputs.sessionEnergy_Wh = 3.42;
    auto row = Strip::secondaryRow(inputs);
    // ASSERT ends the test on a wrong size, so the indexing below can't run past the end. The
    // three stats keep their places even when a value is missing: the average shows a dash and the
    // lifetime a loading text.
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].label, "AVG");
    EXPECT_EQ(row[0].value, "\u2014");
    EXPECT_EQ(row[1].value, "3.42 Wh");
    EXPECT_EQ(row[2].label, "LIFETIME");
    EXPECT_EQ(row[2].value, "Loading\u2026");
    inputs.averageWatts = 17.84;
    inputs.lifetimeEnergy_Wh = 1532.7;
    inputs.sessionEnergy_Wh = kStripNaN;
    row = Strip::secondaryRow(inputs);
    EXPECT_EQ(row[0].value, "17.8W");
    EXPECT_EQ(row[1].value, "\u2014");
    // Large energies switch unit: 1532.7 Wh is 1.5327 kWh, shown with two decimals.
    EXPECT_EQ(row[2].value, "1.53 kWh");

    EXPECT_TRUE(Strip::directionalRow(inputs).empty());
    // Rails that are present but hold no readings add nothing; a row appears only once its own
    // reading is set.
    inputs.systemPowerRails = SystemPowerRails{};
    EXPECT_TRUE(Strip::directionalRow(inputs).empty());
    inputs.systemPowerRails->batteryWatts = -4.25;
    auto directional = Strip::directionalRow(inputs);
    ASSERT_EQ(directional.size(), 1u);
    EXPECT_EQ(directional[0].label, "BATT");
    // -4.25 is exact in binary and thus a true tie, which rounds to the even digit, -4.2.
    EXPECT_EQ(directional[0].value, "-4.2W");
    inputs.systemPowerRails->dcInWatts = 52.4;
    inputs.batteryIsCharging = true;
    directional = Strip::directionalRow(inputs);
    ASSERT_EQ(directional.size(), 2u);
    EXPECT_EQ(directional[0].label, "DC IN");
    EXPECT_EQ(directional[0].value, "52.4W");
    // The arrow comes from the charging flag and not from the sign of the watts, which are still
    // -4.25 here. With the flag unset the label has no arrow.
    EXPECT_EQ(directional[1].label, "BATT \u2191");
    EXPECT_EQ(Strip::batteryFlowLabel(false), "BATT \u2193");
    EXPECT_EQ(Strip::batteryFlowLabel(std::nullopt), "BATT");
}

TEST(ComponentPowerForecastTest, RowsInStripOrderWithTheirBadges) {
    // The last field of a readout is the change in percent that becomes the badge. The map sorts
    // by key, ane first, so the expected order can't come from walking it. "cpu" has no row of its
    // own, because the forecast shows its two clusters instead.
    const std::map<std::string, ForecastReadout> forecast{
        {"dram", {"0.8 W", std::nullopt, std::nullopt}}, {"cpu", {"ignored", std::nullopt, 1.0}},
        {"ane", {"0.2 W", std::nullopt, kStripNaN}},          {"gpu", {"2 W", std::nullopt, 0.4}},
        {"pcpu", {"4 W", std::nullopt, 12.6}},          {"ecpu", {"0.6 W", std::nullopt, -3.5}}};
    const auto rows = Forecast::rows(forecast);
    std::vector<std::string> labels;
    for (const auto& row : rows) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"E-CPU", "P-CPU", "GPU", "ANE", "RAM"}));
    // Halves round away from zero, so -3.5 becomes 4 behind a typographic minus sign (U+2212), not
    // a hyphen. A rise gets a plus and rust; a fall, or a change that rounds to zero such as 0.4,
    // gets green.
    EXPECT_EQ(rows[0].badge, (Forecast::Badge{"\u22124%", ThemeColors::green()}));
    EXPECT_EQ(rows[1].badge, (Forecast::Badge{"+13%", ThemeColors::rust()}));
    EXPECT_EQ(rows[2].badge, (Forecast::Badge{"0%", ThemeColors::green()}));
    EXPECT_EQ(rows[3].badge->text, "\u2014");  // an unknown change is not "0%"
    EXPECT_EQ(rows[4].badge, std::nullopt);
    EXPECT_EQ(rows[4].color, ThemeColors::rust());
    EXPECT_EQ(rows[2].color, ThemeColors::purple());
    EXPECT_TRUE(Forecast::rows({{"cpu", {"x", std::nullopt, std::nullopt}}}).empty());
}

TEST(ComponentPowerForecastTest, SpokenSummary) {
    struct Case {
        double seconds;
        double wattage;
        std::string spoken;
    };
    // cpu 1 + 5, gpu 2, ane 0.5, ram 1 = 9.5 W of parts; the battery's draw raises the total.
    for (const auto& c : std::vector<Case>{{90, -12.4, "Currently 12 watts total, over 2 minutes"},
                                           {29, -12.5, "Currently 13 watts total, over 0 minutes"},
                                           {60, -1, "Currently 10 watts total, over 1 minutes"}}) {
        ComponentPowerChartInputs inputs;
        inputs.samples = PowerSampleList(std::vector<PowerSample>{
            componentSample(0, {1, 5, 2, 0.5, 1}), componentSample(c.seconds, {1, 5, 2, 0.5, 1}, c.wattage)});
        ComponentPowerChartModel model;
        model.setInputs(inputs);
        EXPECT_EQ(Forecast::accessibilitySummary(model), c.spoken) << c.seconds << " " << c.wattage;
    }
    EXPECT_EQ(Forecast::accessibilitySummary(ComponentPowerChartModel{}), "Collecting data");

    SystemPowerRails rails;
    // An infinite total must not reach the rounding to a whole number; the dash replaces just the
    // watts, and the time span is still spoken.
    rails.systemTotalWatts = kStripInf;
    const auto unknown = stripModel(rails);
    EXPECT_EQ(Forecast::accessibilitySummary(unknown), "Currently \u2014 watts total, over 2 minutes");
    EXPECT_EQ(Strip::totalText(unknown.systemTotal()), "\u2014");
}

}  // namespace
}  // namespace pelmox
