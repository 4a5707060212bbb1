/*
 * Checks the texts and tints that the battery and lifetime cards build from two inputs: a raw
 * PowerState and a DisplayState that carries ready-made texts. The sample helpers supply one
 * discharging example of both, slightly apart in their figures, so an expected value shows which
 * input a row reads. The tests alter such a sample, build a card and compare its rows as label and
 * value pairs, then look at item kinds, fonts and tints separately. Figures that cannot be used
 * are expected as a dash or a fixed text, not as a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/BatteryCardValues.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

using namespace BatteryCardValues;

// Flattens a card to label and value pairs in row order, so one comparison checks texts and order
// together. Dividers, fonts and tints are lost here and need their own assertions on items or
// rows.
std::vector<std::pair<std::string, std::string>> batteryLabelled(const MetricCardContent& card) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const MetricRowContent& row : card.rows()) rows.emplace_back(row.label, row.value);
    return rows;
}

// The charge of 72.5 differs from the display's "72%", which tells the headline apart from the
// "Charge (true)" row. Several tests change single fields of this sample, so a new value here
// moves their expected texts too.
PowerState batteryReading() {
    PowerState state;
    state.batteryPercentage = 72.5;
    state.maxCapacity_mAh = 4380;
    state.designCapacity_mAh = 4563;
    state.instantAmperage_mA = -1500;
    state.voltage_mV = 12606;
    state.externalConnected = false;
    return state;
}

// The wattage is negative because the sample is discharging; the Power row drops the sign and
// shows "9.9 W". The first estimate contains " until" and gets shortened, the second has none and
// passes through unchanged.
DisplayState batteryDisplay() {
    DisplayState display = DisplayState::loading();
    display.batteryPercent = "72%";
    display.temperatureText = "31.2\u00B0C";
    display.healthPercent = "96%";
    display.smoothedWattage = -9.87;
    display.timeRemaining = "3:10 until empty";
    display.calculatedTimeRemaining = "3h 5m";
    return display;
}

TEST(BatteryCardValuesTest, UptimeTextsAcrossTheBoundaries) {
    // The pairs sit on both sides of a unit change: 3599 s is still 59 whole minutes, 3600 s
    // becomes "1h 0m". From one day on the minutes disappear, so 90061.9 s, which is 86400 + 3600
    // + 61.9, reads "1d 1h". Negative time counts as zero, while NaN and infinity read as a dash.
    const std::pair<double, const char*> cases[] = {
        {59, "0m"},       {3599, "59m"},     {3600, "1h 0m"},     {86399, "23h 59m"},
        {86400, "1d 0h"}, {90061.9, "1d 1h"}, {-5, "0m"},         {std::nan(""), "\u2014"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatUptime(seconds), expected);
    }
}

// The readings of a Mac without a battery carry a level, a health and a power of 0: the cards
// show none of them, only that there is no battery.
TEST(BatteryCardValuesTest, AMacWithoutABatteryShowsNoBatteryFigures) {
    DisplayState display = DisplayState::loading();
    display.phase = PowerPhase::noBattery;
    display.batteryPercent = "0%";
    display.healthPercent = "0%";
    display.smoothedWattage = 0;
    PowerState reading;
    reading.phase = PowerPhase::noBattery;
    reading.batteryInstalled = false;
    reading.externalConnected = true;
    // The second pass has no reading at all, so the phase in the display must be enough to
    // suppress the figures. An uptime of 100 is passed as well, and still no row may appear.
    for (const auto& shown : {std::optional<PowerState>(reading), std::optional<PowerState>()}) {
        const MetricCardContent card = batteryCard(display, shown, 100);
        EXPECT_EQ(card.headline.primary, "\u2014");
        EXPECT_EQ(card.headline.subtitle, "no battery installed");
        EXPECT_TRUE(card.rows().empty());
    }
    const MetricCardContent lifetime = lifetimeCard(display);
    EXPECT_EQ(lifetime.headline.primary, "\u2014");
    EXPECT_EQ(lifetime.headline.subtitle, "no battery installed");
}

TEST(BatteryCardValuesTest, RoundingGoesHalfAwayFromZeroAndNonFiniteReadsDash) {
    // Both halves move away from zero, 72.5 to 73 and -2.5 to -3, so rounding half to even (72 and
    // -2) would fail here.
    EXPECT_EQ(roundedText(72.5), "73");
    EXPECT_EQ(roundedText(-2.5), "-3");
    EXPECT_EQ(roundedText(14.99), "15");
    EXPECT_EQ(roundedText(std::nan("")), "\u2014");
    // This value is finite, yet no integer type holds it. A check for NaN and infinity alone is
    // therefore not enough before a conversion to an integer.
    EXPECT_EQ(roundedText(1e300), "\u2014");
}

TEST(BatteryCardValuesTest, OnBatteryTheCardListsEveryRowAndTheEstimates) {
    const MetricCardContent card = batteryCard(batteryDisplay(), batteryReading(), 90061);
    EXPECT_EQ(card.headline.primary, "72%");
    EXPECT_EQ(card.headline.subtitle, std::nullopt);
    ASSERT_EQ(card.items.front().kind, MetricCardItem::Kind::divider);
    // The rows mix both inputs. From the reading, 12606 mV becomes 12.606 V and rounds to "12.61
    // V", -1500 mA loses its sign, and 72.5 rounds to "73%" although the headline keeps the
    // display's "72%". The uptime of 90061 s reads "1d 1h", and "3:10 until empty" is cut to
    // "3:10".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Temperature", "31.2\u00B0C"}, {"Power", "9.9 W"},        {"Charge (true)", "73%"},
        {"Capacity", "4380 mAh"},       {"Design", "4563 mAh"},     {"Current", "1500 mA"},
        {"Voltage", "12.61 V"},         {"Health", "96%"},          {"Uptime", "1d 1h"},
        {"macOS Estimate", "3:10"},     {"Pelmox Estimate", "3h 5m"},
    };
    EXPECT_EQ(batteryLabelled(card), expected);
    // The battery rows are monospaced, the estimates not; a divider comes before the estimates.
    const auto rows = card.rows();
    // Row indexes skip dividers, item indexes count them. Health is row 7 and item 8 because a
    // divider is item 0; the second divider is then item 9, and Uptime follows as row 8.
    EXPECT_TRUE(rows[7].mono);
    EXPECT_FALSE(rows[8].mono);
    EXPECT_EQ(card.items[9].kind, MetricCardItem::Kind::divider);
}

TEST(BatteryCardValuesTest, FixedTextsStandInForReadingsThatCannotBeUsed) {
    PowerState reading = batteryReading();
    reading.externalConnected = true;
    // A full capacity of zero blanks two rows, Capacity and "Charge (true)", even though the
    // percentage itself is still a usable 72.5.
    reading.maxCapacity_mAh = 0;
    reading.instantAmperage_mA = 1500;
    reading.voltage_mV = 0;
    DisplayState display = batteryDisplay();
    // Health that holds nothing but blanks, the no-break space included, must end as a dash and
    // not as an empty cell.
    display.healthPercent = " \t\u00A0 ";
    const auto rows = batteryLabelled(batteryCard(display, reading, 0));
    // The later checks index up to row 7, so the test has to stop here if rows are missing. Uptime
    // and the two estimates are the three rows that drop out of the usual eleven on external
    // power.
    ASSERT_EQ(rows.size(), 8u) << "on external power the card ends after Health";
    EXPECT_EQ(rows[2].second, "\u2014");
    EXPECT_EQ(rows[3].second, "\u2014");
    EXPECT_EQ(rows[4].second, "4563 mAh");
    EXPECT_EQ(rows[5].second, "1500 mA");
    EXPECT_EQ(rows[6].second, "\u2014");
    EXPECT_EQ(rows[7].second, "\u2014");

    reading.instantAmperage_mA = 0;
    // The capacity is made usable again so that the NaN percentage is the sole reason for the dash
    // in the charge row.
    reading.maxCapacity_mAh = 4000;
    reading.batteryPercentage = std::nan("");
    const auto again = batteryLabelled(batteryCard(display, reading, 0));
    EXPECT_EQ(again[5].second, "\u2014");
    EXPECT_EQ(again[2].second, "\u2014") << "a charge that is not a number";
}

TEST(BatteryCardValuesTest, WithoutAReadingOnlyTheHeadlineAndDividerShow) {
    const MetricCardContent card = batteryCard(batteryDisplay(), std::nullopt, 100);
    EXPECT_EQ(card.headline.primary, "72%");
    ASSERT_EQ(card.items.size(), 1u);
    EXPECT_EQ(card.items[0].kind, MetricCardItem::Kind::divider);
}

TEST(BatteryCardValuesTest, EstimatesAreShortenedAtUntilAndAbsentOnesReadNA) {
    // The cut falls before the first lower-case " until" and takes the space with it. A capital
    // "Until" does not match, and a text without the word stays whole.
    EXPECT_EQ(shortenedEstimate("2:15 until full"), "2:15");
    EXPECT_EQ(shortenedEstimate("2:15 Until full"), "2:15 Until full");
    EXPECT_EQ(shortenedEstimate("a until b until c"), "a");
    EXPECT_EQ(shortenedEstimate("3h"), "3h");
    DisplayState display = batteryDisplay();
    display.timeRemaining = " until full";
    display.calculatedTimeRemaining = std::nullopt;
    const auto items = timeEstimateItems(display, 59);
    // The items are a divider, Uptime and the two estimates, so the row values start at index 1. A
    // missing estimate reads "N/A", whereas one that is present but empty after shortening reads
    // as a dash.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].row.value, "0m");
    EXPECT_EQ(items[2].row.value, "\u2014") << "an estimate that shortens to nothing";
    EXPECT_EQ(items[3].row.value, "N/A");
}

TEST(BatteryCardValuesTest, LifetimeCardFiguresAndPlaceholder) {
    DisplayState display = DisplayState::loading();
    const MetricCardContent waiting = lifetimeCard(display);
    EXPECT_EQ(waiting.headline.primary, "\u2014");
    EXPECT_EQ(waiting.headline.subtitle, "awaiting data");
    const std::vector<std::pair<std::string, std::string>> na = {
        {"Avg Temperature", "N/A"}, {"Temp Range", "N/A"}, {"Time at High SoC", "N/A"}, {"Voltage Range", "N/A"}};
    EXPECT_EQ(batteryLabelled(waiting), na);

    LifetimeStats stats;
    stats.totalOperatingHours = 5844;
    stats.avgTemperature = 29.04;
    stats.minTemperature = -3;
    stats.maxTemperature = 44;
    stats.timeAtHighSocHours = 1001;
    stats.minPackVoltage = 10.5;
    stats.maxPackVoltage = 13.049;
    BatteryDiagnostics diagnostics;
    diagnostics.lifetimeStats = stats;
    display.diagnostics = diagnostics;
    const MetricCardContent card = lifetimeCard(display);
    EXPECT_EQ(card.headline.primary, "5844h");
    EXPECT_EQ(card.headline.subtitle, "battery pack lifetime");
    EXPECT_EQ(card.headline.chip, stats.packAgeDescription());
    // The share of high charge is 1001 / 5844 = 17.1%, shown as 17%. Temperatures in the range
    // have no decimals, the average has one, and 13.049 V rounds up to 13.05.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Avg Temperature", "29.0\u00B0C"},
        {"Temp Range", "-3\u00B0C \u2014 44\u00B0C"},
        {"Time at High SoC", "1001h \u00B7 17%"},
        {"Voltage Range", "10.50 \u2014 13.05 V"}};
    EXPECT_EQ(batteryLabelled(card), expected);
    const auto rows = card.rows();
    EXPECT_EQ(rows[0].iconTint, ThemeColors::orange());
    // The stats hold 1001 hours at high charge, one more than the 1000 that TimeAtHighCharge
    // expects to stay without a tint. Together the two tests fix the limit as strictly above 1000.
    EXPECT_EQ(rows[2].iconTint, ThemeColors::yellow());

    stats.totalOperatingHours = 0;
    diagnostics.lifetimeStats = stats;
    display.diagnostics = diagnostics;
    // Zero operating hours give no pack age to describe, so the chip is absent even though the
    // other stats are still there.
    EXPECT_EQ(lifetimeCard(display).headline.chip, std::nullopt);
}

TEST(BatteryCardValuesTest, TimeAtHighCharge) {
    struct Case {
        std::int64_t high, total;
        const char* text;
    };
    // The percentage needs both figures above zero: a total of 0 cannot be divided by, and 0 hours
    // shows just "0h". One hour of eight is 12.5%, which rounds up to 13%.
    const Case cases[] = {{300, 2000, "300h \u00B7 15%"}, {5, 0, "5h"}, {0, 2000, "0h"}, {1, 8, "1h \u00B7 13%"}};
    for (const Case& c : cases) {
        LifetimeStats stats;
        stats.timeAtHighSocHours = c.high;
        stats.totalOperatingHours = c.total;
        EXPECT_EQ(timeAtHighSoc(stats), c.text);
    }
    LifetimeStats untinted;
    untinted.timeAtHighSocHours = 1000;
    BatteryDiagnostics diagnostics;
    diagnostics.lifetimeStats = untinted;
    DisplayState display = DisplayState::loading();
    display.diagnostics = diagnostics;
    EXPECT_EQ(lifetimeCard(display).rows()[2].iconTint, std::nullopt);
}

TEST(BatteryCardValuesTest, HealthKeepsInnerSpaces) {
    // The em space in front and the tab behind go, the space inside stays.
    EXPECT_EQ(trimmedSpacesAndTabs("\u2003 96 %\t"), "96 %");
    EXPECT_EQ(trimmedSpacesAndTabs("\n96%"), "\n96%") << "line breaks are not spaces";
}

}  // namespace
}  // namespace pelmox
