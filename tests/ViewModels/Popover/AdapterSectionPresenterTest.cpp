/*
 * Checks the rows that the popover's power adapter section builds from a power reading and a
 * display state: order, texts, number formats and when a row is left out. Two helpers describe a
 * charger with every figure known, and most tests alter a few fields of them, so a difference in
 * the rows can be traced to the edit. Whether the section shows at all is asked through
 * popoverShows with the same inputs. The last test covers how sandbox settings replace the Mac
 * model.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "ViewModels/Popover/AdapterSectionPresenter.h"
#include "ViewModels/Popover/PopoverSectionShown.h"

namespace pelmox {
namespace {

using P = AdapterSectionPresenter;

using test::popoverShows;

// Adds the symbol and value style that detailRow is not given here, so a whole row can be compared
// with one ==. Most rows leave both at their defaults.
DetailRow row(std::string label, std::string value, std::string tip,
              std::optional<std::string> symbol = std::nullopt,
              DetailRow::ValueStyle style = DetailRow::ValueStyle::standard) {
    DetailRow made = detailRow(std::move(label), std::move(value), std::move(tip));
    made.symbol = std::move(symbol);
    made.style = style;
    return made;
}

// Takes millivolts and milliamps, while the row shows volts and amps: 9000 and 3000 become
// "9V/3.0A", put in brackets when the profile is active.
USBPDProfile profile(std::int64_t index, std::int64_t mV, std::int64_t mA, bool active = false) {
    return {index, mV, mA, active};
}

// On a 96 W USB-C PD charger from Apple with an active cable, every figure known.
PowerState acReading() {
    PowerState reading;
    reading.externalConnected = true;
    reading.phase = PowerPhase::charging;
    reading.adapterWatts = 96;
    // Has more digits than the row shows, so rounding is tested too: 31.46 becomes "31.5 W". The
    // voltage below is converted as well, from 20480 mV to "20.48 V".
    reading.systemPowerIn_W = 31.46;
    reading.systemCurrentIn_mA = 1510;
    reading.systemVoltageIn_mV = 20480;
    return reading;
}

// Starts from the loading state, which yields no rows of its own, and fills in what the section
// reads. Tests change the returned copy freely.
DisplayState acState() {
    DisplayState state = DisplayState::loading();
    state.connectionType = ConnectionType::usbCPD;
    AdapterInfo info;
    info.pdSpecRevision = "PD 3.0";
    info.isAppleSource = true;
    info.chargingPort = 2;
    info.cableType = CableType::active;
    info.dataSpeed = "USB 3.2 (10 Gb/s)";
    BatteryDiagnostics diagnostics;
    diagnostics.adapterInfo = info;
    // The middle profile is the active one, so the brackets must follow the flag and not the first
    // or last place.
    diagnostics.usbPDProfiles = std::vector{profile(1, 5000, 3000), profile(2, 9000, 3000, true),
                                            profile(3, 20000, 5000)};
    state.diagnostics = diagnostics;
    // Wall power and efficiency arrive as finished text and are shown unchanged, unlike the
    // reading's figures, which the presenter formats itself.
    state.wallPowerText = "34.2 W";
    state.adapterEfficiencyText = "92%";
    return state;
}

TEST(AdapterSectionPresenterTest, EveryRowOnAnAdapter) {
    using Style = DetailRow::ValueStyle;
    const std::vector<DetailRow> expected{
        row("Connection", "USB-C PD",
            "How your charger connects to the Mac \u2014 MagSafe, USB-C, or Thunderbolt.",
            "cable.connector"),
        row("Cable", "Active",
            "The type of cable detected. Active cables have a chip inside for higher speeds; "
            "passive cables are simpler."),
        row("Protocol", "PD 3.0 \u00B7 Apple",
            "The charging standard your adapter uses. PD (Power Delivery) is the USB standard for "
            "fast charging."),
        row("Charging Port", "Port 2", "Which port on your Mac the charger is plugged into."),
        row("Data", "USB 3.2 (10 Gb/s)",
            "Whether the cable also carries data, and how fast. \"Charge Only\" means no data "
            "transfer."),
        row("Rated", "96 W", "The maximum power your charger is designed to deliver."),
        row("Delivery", "31.5 W", "How much power your charger is actually delivering right now."),
        row("Wall Power", "34.2 W",
            "Estimated total power drawn from the wall outlet, including energy lost as heat in "
            "the charger."),
        row("Efficiency", "92%",
            "How much of the wall power actually reaches your Mac. The rest is lost as heat in "
            "the charger."),
        row("Current", "1510 mA",
            "The electrical current flowing from your charger, measured in milliamps."),
        row("Voltage", "20.48 V",
            "The electrical pressure from your charger. Higher voltage allows faster charging."),
        row("USB-PD", "5V/3.0A \u00B7 [9V/3.0A] \u00B7 20V/5.0A",
            "The power levels your charger offered during negotiation. The one in [brackets] is "
            "what your Mac chose.",
            std::nullopt, Style::profiles),
    };
    const auto rows = P::rows(acReading(), acState());
    // Must stop the test on a mismatch: the loop runs to the size of rows and would read past the
    // end of expected if there were more rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index], expected[index]) << expected[index].label;
    }
    EXPECT_TRUE(popoverShows(PopoverSection::powerAdapter, acState(), acReading()));
}

// Reduces rows to "label=value" so that the cases can compare content and order in one step. Tips,
// symbols and styles are left to the full comparison above.
std::vector<std::string> labels(const std::vector<DetailRow>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.label + "=" + row.value);
    return result;
}

// External power alone decides: the reading on battery still carries 96 W and the other figures,
// yet gives no rows.
TEST(AdapterSectionPresenterTest, NothingWithoutAReadingOnExternalPower) {
    PowerState onBattery = acReading();
    onBattery.externalConnected = false;
    EXPECT_FALSE(popoverShows(PopoverSection::powerAdapter, acState(), onBattery));
    EXPECT_FALSE(popoverShows(PopoverSection::powerAdapter, acState(), std::nullopt));
    EXPECT_TRUE(P::rows(onBattery, acState()).empty());
    EXPECT_TRUE(P::rows(std::nullopt, acState()).empty());
}

// Each row appears only with its value; the two forms of "Data" share one slot.
TEST(AdapterSectionPresenterTest, RowsFollowWhatIsKnown) {
    // Edits the adapter info of a fresh state, which relies on acState having set both the
    // diagnostics and the info. The two finished texts are cleared to keep the lists short, while
    // the profiles stay, hence the USB-PD row in each case built this way.
    const auto withInfo = [](const std::function<void(AdapterInfo&)>& edit) {
        DisplayState state = acState();
        state.wallPowerText.reset();
        state.adapterEfficiencyText.reset();
        edit(*state.diagnostics->adapterInfo);
        return state;
    };
    struct Case {
        const char* name;
        PowerState reading;
        DisplayState state;
        std::vector<std::string> rows;
    };
    // Has external power and no figures, so the rows in its cases come from the display state
    // alone.
    PowerState bare;
    bare.externalConnected = true;
    PowerState plain = acReading();
    plain.systemCurrentIn_mA = -12;
    DisplayState noDiagnostics = acState();
    noDiagnostics.diagnostics.reset();
    // An unknown type is still a value and shows as "External". The reset connection type in
    // noProfiles gives no Connection row at all.
    noDiagnostics.connectionType = ConnectionType::unknown;
    DisplayState noProfiles = acState();
    // A list that is present but empty differs from missing diagnostics, but neither may leave a
    // USB-PD label with nothing after it.
    noProfiles.diagnostics->usbPDProfiles = std::vector<USBPDProfile>{};
    noProfiles.diagnostics->adapterInfo.reset();
    noProfiles.connectionType.reset();
    noProfiles.wallPowerText.reset();
    noProfiles.adapterEfficiencyText.reset();
    const Case cases[] = {
        {"a reading that knows nothing", bare, DisplayState::loading(), {}},
        {"no diagnostics: only the reading's figures",
         plain,
         noDiagnostics,
         {"Connection=External", "Rated=96 W", "Delivery=31.5 W", "Wall Power=34.2 W",
          "Efficiency=92%", "Current=-12 mA", "Voltage=20.48 V"}},
        {"an empty profile list shows no row",
         acReading(),
         noProfiles,
         {"Rated=96 W", "Delivery=31.5 W", "Current=1510 mA", "Voltage=20.48 V"}},
        {"MagSafe: no cable and no data row, even with a speed",
         bare,
         withInfo([](AdapterInfo& info) {
             // This cable type hides both the Cable and the Data row, although acState's data
             // speed is still set.
             info.cableType = CableType::magsafe;
             info.isAppleSource = false;
             info.chargerVendorID.reset();
         }),
         {"Connection=USB-C PD", "Protocol=PD 3.0 \u00B7 Third-Party", "Charging Port=Port 2",
          "USB-PD=5V/3.0A \u00B7 [9V/3.0A] \u00B7 20V/5.0A"}},
        {"an active cable without a speed is charge only",
         bare,
         withInfo([](AdapterInfo& info) {
             // A known cable without a speed turns the Data row into "Charge Only". The Protocol
             // row goes with the missing revision, even though the source is still marked as
             // Apple's.
             info.dataSpeed.reset();
             info.pdSpecRevision.reset();
             info.chargingPort.reset();
         }),
         {"Connection=USB-C PD", "Cable=Active", "Data=Charge Only",
          "USB-PD=5V/3.0A \u00B7 [9V/3.0A] \u00B7 20V/5.0A"}},
        {"no cable type and no speed: no data row",
         bare,
         withInfo([](AdapterInfo& info) {
             // With neither a cable type nor a speed there is no ground for saying "Charge Only",
             // so the row is dropped.
             info.cableType.reset();
             info.dataSpeed.reset();
             info.pdSpecRevision.reset();
             info.chargingPort.reset();
         }),
         {"Connection=USB-C PD", "USB-PD=5V/3.0A \u00B7 [9V/3.0A] \u00B7 20V/5.0A"}},
        {"no cable type with a speed shows the speed",
         bare,
         withInfo([](AdapterInfo& info) {
             // A speed is enough for the Data row by itself; only the Cable row needs the type.
             info.cableType.reset();
             info.pdSpecRevision.reset();
             info.chargingPort.reset();
         }),
         {"Connection=USB-C PD", "Data=USB 3.2 (10 Gb/s)",
          "USB-PD=5V/3.0A \u00B7 [9V/3.0A] \u00B7 20V/5.0A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labels(P::rows(c.reading, c.state)), c.rows) << c.name;
    }
}

// Each case changes one field of a complete reading and looks at one row, found by its label.
TEST(AdapterSectionPresenterTest, NumbersAtTheirEdges) {
    struct Case {
        const char* name;
        std::function<void(PowerState&)> edit;
        std::string label;
        std::optional<std::string> value;  // none: the row is left out
    };
    // Power loses its sign, so -7.46 gives "7.5 W", while current keeps it. The smallest 64-bit
    // integer has no positive counterpart, so current cannot be formatted by negating it first.
    // Zero is a real value and shows as "0.00 V", whereas NaN and infinity remove the row. 12674
    // mV is 12.674 V and rounds to "12.67 V".
    const Case cases[] = {
        {"delivery is a magnitude", [](PowerState& r) { r.systemPowerIn_W = -7.46; },
         "Delivery", "7.5 W"},
        {"delivery that is not a number",
         [](PowerState& r) { r.systemPowerIn_W = std::numeric_limits<double>::quiet_NaN(); },
         "Delivery", std::nullopt},
        {"infinite delivery",
         [](PowerState& r) { r.systemPowerIn_W = std::numeric_limits<double>::infinity(); },
         "Delivery", std::nullopt},
        {"current keeps its sign, the most negative too",
         [](PowerState& r) { r.systemCurrentIn_mA = std::numeric_limits<std::int64_t>::min(); }, "Current",
         "-9223372036854775808 mA"},
        {"no grouping", [](PowerState& r) { r.adapterWatts = 1400; }, "Rated", "1400 W"},
        {"zero voltage", [](PowerState& r) { r.systemVoltageIn_mV = 0; }, "Voltage", "0.00 V"},
        {"voltage rounds", [](PowerState& r) { r.systemVoltageIn_mV = 12674; }, "Voltage",
         "12.67 V"},
    };
    for (const auto& c : cases) {
        PowerState reading = acReading();
        c.edit(reading);
        // Stays empty when no row has the label, which is how a left-out row matches a case
        // without a value.
        std::optional<std::string> shown;
        for (const auto& row : P::rows(reading, acState())) {
            if (row.label == c.label) shown = row.value;
        }
        EXPECT_EQ(shown, c.value) << c.name;
    }
}

TEST(AdapterSectionPresenterTest, ConnectionNamesAndSymbols) {
    const std::tuple<ConnectionType, const char*, const char*> cases[] = {
        {ConnectionType::magsafe3, "MagSafe 3", "circle.circle.fill"},
        {ConnectionType::thunderbolt5, "Thunderbolt 5", "bolt.horizontal.fill"},
        {ConnectionType::thunderbolt4, "Thunderbolt 4", "bolt.horizontal.fill"},
        {ConnectionType::thunderbolt3, "Thunderbolt 3", "bolt.horizontal.fill"},
        {ConnectionType::usbCPD, "USB-C PD", "cable.connector"},
        {ConnectionType::usbC, "USB-C", "cable.connector"},
        {ConnectionType::unknown, "External", "power.circle"},
    };
    for (const auto& [type, name, symbol] : cases) {
        DisplayState state = acState();
        state.connectionType = type;
        // Copied by value, because the vector returned by rows is gone at the end of this
        // statement. Taking the front is possible since each type, unknown included, gives a
        // Connection row.
        const DetailRow first = P::rows(acReading(), state).front();
        EXPECT_EQ(first.label, "Connection");
        EXPECT_EQ(first.value, name);
        EXPECT_EQ(first.symbol, symbol);
    }
}

// The sandbox's model is set before the sandbox is enabled, to show that the setting has no effect
// until then.
TEST(AdapterSectionPresenterTest, ActiveMacModelFollowsTheSandbox) {
    SandboxConfig::Values sandbox;
    sandbox.macModel = MacModel::macMini;
    EXPECT_EQ(activeMacModel(sandbox, MacModel::macBookAir), MacModel::macBookAir);
    sandbox.enabled = true;
    EXPECT_EQ(activeMacModel(sandbox, MacModel::macBookAir), MacModel::macMini);
}

}  // namespace
}  // namespace pelmox
