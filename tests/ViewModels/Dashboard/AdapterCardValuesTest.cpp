/*
 * Checks the dashboard card that describes the power adapter: its headline, the labelled rows
 * under it and the line of USB-PD profiles. pluggedReading supplies the measured side and
 * adapterDisplay the display state with its diagnostics; adapterCard combines both with an uptime
 * in seconds, and adapterLabelled reduces the card to label and value pairs. External power
 * decides first: without it the card shows a fixed set of N/A rows. With it, rows for unknown
 * adapter details can drop out, while an unknown Pelmox estimate stays as N/A.
 */
#include <gtest/gtest.h>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/AdapterCardValues.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

using namespace AdapterCardValues;

// Comparing whole lists of pairs checks the texts, the order and the absence of extra rows in one
// expectation.
std::vector<std::pair<std::string, std::string>> adapterLabelled(const MetricCardContent& card) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const MetricRowContent& row : card.rows()) rows.emplace_back(row.label, row.value);
    return rows;
}

// The connected flag takes the card past its unplugged form; a reading without rated watts still
// counts as plugged in.
PowerState pluggedReading(std::optional<std::int64_t> rated) {
    PowerState state;
    state.externalConnected = true;
    state.adapterWatts = rated;
    return state;
}

// The default for profiles is an empty optional, which differs from a present but empty list. The
// two estimates are fixed here: "1:20 until full" ends up as "1:20" in the macOS row, and the
// absent calculated time as N/A in the Pelmox row.
DisplayState adapterDisplay(std::optional<AdapterInfo> info, std::optional<std::vector<USBPDProfile>> profiles = {}) {
    DisplayState state = DisplayState::loading();
    state.connectionType = ConnectionType::usbCPD;
    state.timeRemaining = "1:20 until full";
    state.calculatedTimeRemaining = std::nullopt;
    BatteryDiagnostics diagnostics;
    diagnostics.adapterInfo = std::move(info);
    diagnostics.usbPDProfiles = std::move(profiles);
    state.diagnostics = diagnostics;
    return state;
}

TEST(AdapterCardValuesTest, UnpluggedOrWithoutAReadingShowsSixNARows) {
    // The first reading is absent, the second present with default values. Adapter information and
    // 100 s of uptime are supplied too, and neither may add rows while nothing is connected.
    for (const std::optional<PowerState>& reading : {std::optional<PowerState>{}, std::optional<PowerState>{PowerState{}}}) {
        const MetricCardContent card = adapterCard(reading, adapterDisplay(AdapterInfo{}), 100);
        EXPECT_EQ(card.headline.primary, "Unplugged");
        EXPECT_EQ(card.headline.accent, SystemColors::secondaryLabel());
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"Connection", "N/A"}, {"Data", "N/A"},     {"Rated", "N/A"},
            {"Cable", "N/A"},      {"Protocol", "N/A"}, {"Charging Port", "N/A"}};
        EXPECT_EQ(adapterLabelled(card), expected);
        EXPECT_EQ(card.rows().back().icon, "poweroutlet.type.j");
    }
}

TEST(AdapterCardValuesTest, HeadlineClassesTheFirstKnownWatts) {
    struct Case {
        std::optional<std::int64_t> rated;
        std::optional<double> systemIn;
        std::optional<double> actual;
        const char* label;
        Color color;
    };
    // The sources are tried in the order rated, system in, actual, and the first one present
    // decides. In the third case 30 W rated wins over 3 W and gives Standard; in the fourth 12 W
    // wins over 100 W and gives Weak.
    const Case cases[] = {
        {96, std::nullopt, std::nullopt, "Full-rate", ThemeColors::blue()},
        {140, std::nullopt, std::nullopt, "Max", ThemeColors::blue()},
        {30, 3.0, std::nullopt, "Standard", ThemeColors::blue()},
        {std::nullopt, 12.0, 100.0, "Weak", ThemeColors::orange()},
        {std::nullopt, std::nullopt, 4.0, "Trickle", ThemeColors::beige()},
        {std::nullopt, std::nullopt, std::nullopt, "Not charging", ThemeColors::beige()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PowerState reading = pluggedReading(c.rated);
        reading.systemPowerIn_W = c.systemIn;
        reading.adapterActualWatts = c.actual;
        const MetricCardContent card = adapterCard(reading, adapterDisplay(std::nullopt), 0);
        EXPECT_EQ(card.headline.primary, c.label);
        EXPECT_EQ(card.headline.accent, c.color);
        const auto rows = adapterLabelled(card);
        const bool hasRated = std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.first == "Rated"; });
        // The Rated row depends on the rated watts alone: a measured wattage can set the headline
        // without creating the row.
        EXPECT_EQ(hasRated, c.rated.has_value());
    }
}

TEST(AdapterCardValuesTest, ConnectedRowsInOrderWithTheEstimatesLast) {
    AdapterInfo info;
    info.pdSpecRevision = "PD 3.1";
    // The Apple mark gets no row of its own; it is appended to the PD revision in the Protocol
    // row.
    info.isAppleSource = true;
    info.chargingPort = 2;
    info.cableType = CableType::active;
    // The angle brackets must reach the Data row unchanged, neither escaped nor stripped.
    info.dataSpeed = "USB4 <40 Gb/s>";
    DisplayState state = adapterDisplay(info);
    state.wallPowerText = "103 W";
    state.adapterEfficiencyText = "91%";
    // An uptime of 3600 s reads 1h 0m: the minutes stay even when they are zero.
    const MetricCardContent card = adapterCard(pluggedReading(96), state, 3600);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Connection", "USB-C PD"},       {"Data", "USB4 <40 Gb/s>"}, {"Rated", "96 W"},
        {"Cable", "Active"},              {"Protocol", "PD 3.1 \u00B7 Apple"},
        {"Charging Port", "Port 2"},      {"Wall Power", "103 W"},    {"Efficiency", "91%"},
        {"Uptime", "1h 0m"},              {"macOS Estimate", "1:20"}, {"Pelmox Estimate", "N/A"},
    };
    EXPECT_EQ(adapterLabelled(card), expected);
    const auto rows = card.rows();
    EXPECT_EQ(rows[0].icon, "cable.connector");
    EXPECT_EQ(rows[7].iconTint, ThemeColors::green());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // Indexes follow the expected list above: 2 is Rated, 6 Wall Power and 7 Efficiency.
        // Adding or moving a row shifts them, so this condition has to change along with the list.
        const bool mono = index == 2 || index == 6 || index == 7;
        EXPECT_EQ(rows[index].mono, mono) << rows[index].label;
        if (index != 7) EXPECT_EQ(rows[index].iconTint, std::nullopt) << rows[index].label;
    }
}

TEST(AdapterCardValuesTest, DataAndCableRowsFollowTheCable) {
    struct Case {
        std::optional<CableType> cable;
        std::optional<std::string> speed;
        std::optional<std::string> data;
        std::optional<std::string> cableText;
    };
    // MagSafe suppresses both rows even though a speed is given. For a passive cable a missing
    // speed reads Charge Only, but with no known cable it leaves the Data row out.
    const Case cases[] = {
        {CableType::magsafe, "USB 2.0", std::nullopt, std::nullopt},
        {CableType::passive, std::nullopt, "Charge Only", "Passive"},
        {CableType::optical, "40 Gb/s", "40 Gb/s", "Optical"},
        {std::nullopt, "10 Gb/s", "10 Gb/s", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        AdapterInfo info;
        info.cableType = c.cable;
        info.dataSpeed = c.speed;
        // Starting empty lets a row that does not appear compare equal to nullopt, which a plain
        // string could not tell from an empty text.
        std::optional<std::string> data, cable;
        // adapterLabelled returns its own copies of the strings, so the loop does not depend on
        // the temporary card, which may be gone before the first pass.
        for (const auto& [label, value] : adapterLabelled(adapterCard(pluggedReading(60), adapterDisplay(info), 0))) {
            if (label == "Data") data = value;
            if (label == "Cable") cable = value;
        }
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(cable, c.cableText);
    }
}

TEST(AdapterCardValuesTest, ProfilesLineAndConnectionTexts) {
    // The second and third numbers are millivolts and milliamps: 20000 and 5000 read 20V/5.0A. The
    // true flag puts a profile in brackets, and two spaces separate the entries.
    const std::vector<USBPDProfile> profiles = {
        {0, 5000, 3000, false}, {1, 9000, 3000, false}, {2, 15000, 3000, false}, {3, 20000, 5000, true}};
    EXPECT_EQ(profileLine(profiles), "5V/3.0A  9V/3.0A  15V/3.0A  [20V/5.0A]");
    const MetricCardContent card = adapterCard(pluggedReading(100), adapterDisplay(std::nullopt, profiles), 0);
    const auto line = std::find_if(card.items.begin(), card.items.end(),
                                   [](const MetricCardItem& item) { return item.kind == MetricCardItem::Kind::profiles; });
    // This stops the test when no profiles item was found, since the end iterator must not be
    // dereferenced below.
    ASSERT_NE(line, card.items.end());
    EXPECT_EQ((line - 1)->kind, MetricCardItem::Kind::divider);
    EXPECT_EQ(line->profiles, "5V/3.0A  9V/3.0A  15V/3.0A  [20V/5.0A]");

    // A present but empty profile list must not leave a blank line on the card.
    const MetricCardContent none = adapterCard(pluggedReading(100), adapterDisplay(std::nullopt, std::vector<USBPDProfile>{}), 0);
    EXPECT_TRUE(std::none_of(none.items.begin(), none.items.end(),
                             [](const MetricCardItem& item) { return item.kind == MetricCardItem::Kind::profiles; }));

    const std::pair<ConnectionType, const char*> texts[] = {
        {ConnectionType::magsafe3, "MagSafe 3"},         {ConnectionType::thunderbolt5, "Thunderbolt 5"},
        {ConnectionType::thunderbolt4, "Thunderbolt 4"}, {ConnectionType::thunderbolt3, "Thunderbolt 3"},
        {ConnectionType::usbCPD, "USB-C PD"},            {ConnectionType::usbC, "USB-C"},
        {ConnectionType::unknown, "External"}};
    for (const auto& [type, text] : texts) EXPECT_EQ(connectionText(type), text);
}

// Unlike on the unplugged card, the unknown adapter details disappear here instead of reading N/A.
// Uptime keeps its row even at zero, as 0m.
TEST(AdapterCardValuesTest, AConnectionWithoutAdapterInformationHasNoAdapterRows) {
    DisplayState state = adapterDisplay(std::nullopt);
    state.connectionType = std::nullopt;
    const auto rows = adapterLabelled(adapterCard(pluggedReading(std::nullopt), state, 0));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Uptime", "0m"}, {"macOS Estimate", "1:20"}, {"Pelmox Estimate", "N/A"}};
    EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace pelmox
