/*
 * Checks what the live tools answer from the state held in a view model, with no database set up.
 * A test builds a PowerState or DisplayState, publishes it on the view model, calls a tool through
 * the registry harness and compares the JSON. Many checks compare whole objects, so an added or
 * dropped member fails just as a wrong value does. Power and devices are separate states, so a
 * test can publish one and leave the other at its start value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/MCP/ToolTestSupport.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {
namespace {

// 2026-03-01T08:15:30.250Z.
WallTime readingTime() {
    return WallTime(std::chrono::milliseconds(1'772'352'930'250));
}

// The exact charge (79.6) and the whole-number one (80) are separate fields, reported as
// percent_raw and percent. externalConnected is left alone here, and the adapter tool then answers
// as not connected.
PowerState onBattery(double watts = -12.5) {
    PowerState state;
    state.smoothedWattage = watts;
    state.batteryPercentage = 79.6;
    state.iopsPercent = 80;
    state.batteryInstalled = true;
    state.phase = PowerPhase::draining;
    state.timestamp = readingTime();
    state.temperature_C = 31.5;
    return state;
}

// Starts from the battery state, so charge, temperature and timestamp stay the same. Passing
// nullopt for powerIn means the input power is unknown, which the tools treat differently from 0
// W.
PowerState onAC(double watts, std::optional<double> powerIn) {
    PowerState state = onBattery(watts);
    state.externalConnected = true;
    state.phase = PowerPhase::charging;
    state.systemPowerIn_W = powerIn;
    return state;
}

class SnapshotLiveTest : public ::testing::Test {
protected:
    static PowerViewModel::Environment viewModelEnvironment() {
        PowerViewModel::Environment environment;
        environment.mainQueue = std::make_shared<PumpedMainQueue>();
        return environment;
    }

    // Publishes the whole state. Tests that edit their local PowerState call this again before
    // asking a tool.
    void show(const PowerState& state) { viewModel.currentState.set(state); }
    JSONValue answer(const char* tool) { return RegistryHarness::payload(harness.call(tool)); }
    // Returns a copy, so it can be used directly on a temporary answer. A missing key records a
    // failure and the test goes on.
    static JSONValue member(const JSONValue& object, const char* key) {
        const JSONValue* value = object[key];
        EXPECT_NE(value, nullptr) << key;
        return value ? *value : JSONValue("(missing)");
    }

    // Declaration order follows dependence: defaults needs dir, settings needs defaults, viewModel
    // needs settings, and harness points at viewModel. Destruction runs in reverse, so each object
    // goes before the one it uses; reordering these lines would break that.
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    PowerViewModel viewModel{settings, viewModelEnvironment()};
    RegistryHarness harness{&viewModel};
};

TEST_F(SnapshotLiveTest, BeforeTheFirstReading) {
    // The four power tools share this answer until a reading is published, and the overview nests
    // it for each of its parts. The device list has no such state: it is simply empty.
    const JSONValue noData = JSONValue::object({{"available", false}, {"reason", "no power data yet"}});
    for (const char* tool : {"get_current_power", "get_battery_status", "get_adapter", "get_system_components"}) {
        EXPECT_EQ(answer(tool), noData) << tool;
    }
    EXPECT_EQ(answer("get_overview"), JSONValue::object({{"power", noData},
                                                         {"battery", noData},
                                                         {"adapter", noData},
                                                         {"device_count", 0}}));
    EXPECT_EQ(answer("list_connected_devices"),
              JSONValue::object({{"count", 0}, {"devices", JSONValue(JSONValue::Array{})}}));
}

TEST_F(SnapshotLiveTest, WithoutAViewModelDevicesAreAnEmptyList) {
    RegistryHarness noViewModel;
    EXPECT_EQ(RegistryHarness::payload(noViewModel.call("list_connected_devices")),
              JSONValue::object({{"count", 0}, {"devices", JSONValue(JSONValue::Array{})}}));
}

TEST_F(SnapshotLiveTest, CurrentPowerOnBattery) {
    PowerState state = onBattery();
    // Filled by position: ecpu, pcpu, gpu, ane, dram, then the flag reported as "complete". With
    // the flag true the total is the sum, 1.5 + 3.25 + 2 + 0.5 + 0.75 = 8.
    state.componentPower = ComponentPower{1.5, 3.25, 2, 0.5, 0.75, true};
    show(state);
    EXPECT_EQ(answer("get_current_power"),
              JSONValue::object({
                  {"watts", -12.5},
                  {"battery_flow_w", -12.5},
                  {"battery_flow_definition", "signed battery-terminal flow; positive charging, negative discharging"},
                  {"battery_flow_quality", "inferred"},
                  {"power_in_w", nullptr},
                  {"system_consumption_w", 12.5},
                  {"system_consumption_definition",
                   "on AC: max(0, power_in_w - battery_flow_w); on battery: max(0, -battery_flow_w)"},
                  {"system_consumption_quality", "inferred"},
                  {"phase", "On Battery"},
                  {"components", JSONValue::object({{"ecpu_w", 1.5}, {"pcpu_w", 3.25}, {"gpu_w", 2},
                                                    {"ane_w", 0.5}, {"dram_w", 0.75}, {"total_w", 8}})},
                  {"timestamp", "2026-03-01T08:15:30.250Z"},
              }));
    // Off external power the adapter answer shrinks to this one member; the details are left out,
    // not listed as null.
    EXPECT_EQ(answer("get_adapter"), JSONValue::object({{"connected", false}}));
}

TEST_F(SnapshotLiveTest, ConsumptionFromPowerIn) {
    struct Case {
        const char* name;
        PowerState state;
        JSONValue consumption;
        const char* quality;
    };
    // On external power, consumption is input minus charge: 35 - 20 = 15, held at 0 when the
    // charge exceeds the input, as in 10 - 20. On battery it is the negated flow, so -12.5 gives
    // 12.5 and +3 gives 0. External power with no input figure leaves nothing to subtract from, so
    // the answer is null with quality "unavailable", not 0.
    const Case cases[] = {
        {"AC without power-in", onAC(20, std::nullopt), nullptr, "unavailable"},
        {"battery 12.5 W out", onBattery(-12.5), 12.5, "inferred"},
        {"charging 20 W of 35 W in", onAC(20, 35), 15, "inferred"},
        {"charging 20 W of 10 W in", onAC(20, 10), 0, "inferred"},
        {"battery while charging (never below 0)", onBattery(3), 0, "inferred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.state);
        const JSONValue power = answer("get_current_power");
        EXPECT_EQ(member(power, "system_consumption_w"), c.consumption);
        EXPECT_EQ(member(power, "system_consumption_quality"), JSONValue(c.quality));
    }
}

TEST_F(SnapshotLiveTest, ComponentsWithoutCPUAndMemory) {
    PowerState state = onBattery();
    // With the flag false, the 1, 2 and 4 given for ecpu, pcpu and dram are withheld, and so is
    // the total, which would otherwise be too low. The gpu and ane figures don't depend on the
    // flag.
    state.componentPower = ComponentPower{1, 2, 3, 0.25, 4, false};
    show(state);
    const JSONValue partial = JSONValue::object({{"ecpu_w", nullptr}, {"pcpu_w", nullptr}, {"gpu_w", 3},
                                                 {"ane_w", 0.25}, {"dram_w", nullptr}, {"total_w", nullptr}});
    EXPECT_EQ(member(answer("get_current_power"), "components"), partial);
    // get_current_power nests the components, while get_system_components puts them at the top
    // level, so this expectation is the nested one plus three members.
    JSONValue::Object expected = *partial.asObject();
    expected.emplace("available", true);
    expected.emplace("complete", false);
    expected.emplace("timestamp", "2026-03-01T08:15:30.250Z");
    EXPECT_EQ(answer("get_system_components"), JSONValue(expected));

    // With no component data at all the two tools part ways: one keeps the six members as null,
    // the other answers that it is unavailable.
    state.componentPower.reset();
    show(state);
    EXPECT_EQ(member(answer("get_current_power"), "components"),
              JSONValue::object({{"ecpu_w", nullptr}, {"pcpu_w", nullptr}, {"gpu_w", nullptr},
                                 {"ane_w", nullptr}, {"dram_w", nullptr}, {"total_w", nullptr}}));
    EXPECT_EQ(answer("get_system_components"),
              JSONValue::object({{"available", false}, {"reason", "component power unavailable"}}));
}

TEST_F(SnapshotLiveTest, BatteryStatus) {
    PowerState state = onAC(20, 35);
    // Both estimates are reported, but the text is built from timeRemaining_min: 65 minutes gives
    // 1h 5m, where the calculated 70 would give 1h 10m.
    state.timeRemaining_min = 65;
    state.calculatedTimeRemaining_min = 70;
    show(state);
    EXPECT_EQ(answer("get_battery_status"), JSONValue::object({
                                                {"available", true},
                                                {"percent", 80},
                                                {"percent_raw", 79.6},
                                                {"charging", true},
                                                {"phase", "Charging"},
                                                {"external_connected", true},
                                                {"time_remaining_min", 65},
                                                {"calculated_time_remaining_min", 70},
                                                {"time_remaining_human", "1h 5m until full"},
                                                {"temperature_c", 31.5},
                                            }));
}

TEST_F(SnapshotLiveTest, PercentRoundingAndTemperature) {
    struct Case {
        std::optional<std::int64_t> iops;
        double raw;
        double temperature;
        JSONValue percent;
        JSONValue temperatureAnswer;
    };
    // Without iopsPercent the raw charge is rounded to the nearest whole percent, halves up: 79.5
    // gives 80 and 79.4 gives 79. percent_raw keeps its fraction either way. Temperatures of 0 and
    // below are answered as null, not as readings.
    const Case cases[] = {
        {80, 79.6, 30, 80, 30},
        {std::nullopt, 79.5, 0, 80, nullptr},
        {std::nullopt, 79.4, -3, 79, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        PowerState state = onBattery();
        state.iopsPercent = c.iops;
        state.batteryPercentage = c.raw;
        state.temperature_C = c.temperature;
        show(state);
        const JSONValue status = answer("get_battery_status");
        EXPECT_EQ(member(status, "percent"), c.percent);
        EXPECT_EQ(member(status, "percent_raw"), JSONValue(c.raw));
        EXPECT_EQ(member(status, "temperature_c"), c.temperatureAnswer);
    }
}

TEST_F(SnapshotLiveTest, TimeRemainingText) {
    struct Case {
        const char* name;
        PowerState state;
        std::optional<std::int64_t> system;
        std::optional<std::int64_t> calculated;
        JSONValue text;
    };
    // The direction of timeRemaining_min comes from the charging state: 59 on battery is until
    // empty, 60 on charge is until full. The calculated estimate carries its direction in its
    // sign, so -90 reads "until empty" even while charging and 120 reads "until full" even on
    // battery. An estimate of 0 gives no text, and the hours part appears from 60 minutes up.
    const Case cases[] = {
        {"zero", onBattery(), 0, std::nullopt, nullptr},
        {"59 on battery", onBattery(), 59, std::nullopt, "59m until empty"},
        {"60 charging", onAC(20, 35), 60, std::nullopt, "1h 0m until full"},
        {"negative estimate while charging", onAC(20, 35), std::nullopt, -90, "1h 30m until empty"},
        {"positive estimate", onBattery(), std::nullopt, 120, "2h 0m until full"},
        {"none", onBattery(), std::nullopt, std::nullopt, nullptr},
    };
    // Taken by value because the array is const and the estimates are filled into the copied
    // state.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.state.timeRemaining_min = c.system;
        c.state.calculatedTimeRemaining_min = c.calculated;
        show(c.state);
        EXPECT_EQ(member(answer("get_battery_status"), "time_remaining_human"), c.text);
    }
}

TEST_F(SnapshotLiveTest, NoBatteryStillAnswersPower) {
    for (auto phase : {PowerPhase::noBattery, PowerPhase::charging}) {
        PowerState state = onAC(0, 25);
        state.phase = phase;
        // Each pass sets one sign of a missing battery and contradicts it with the other: phase
        // noBattery with a battery installed, then phase charging with none. Either sign alone
        // must make the battery unavailable, while consumption still works out as 25 - 0 = 25 W.
        state.batteryInstalled = phase != PowerPhase::charging;
        show(state);
        EXPECT_EQ(answer("get_battery_status"), JSONValue::object({{"available", false}, {"reason", "no battery"}}));
        EXPECT_EQ(member(answer("get_current_power"), "system_consumption_w"), JSONValue(25));
    }
}

TEST_F(SnapshotLiveTest, AdapterOnExternalPower) {
    PowerState state = onAC(20, 35);
    state.adapterWatts = 96;
    state.adapterActualWatts = 61.2;
    show(state);
    // Without diagnostics the two wattages still come from the power state, and the members that
    // describe the adapter are present as null.
    EXPECT_EQ(answer("get_adapter"),
              JSONValue::object({{"connected", true}, {"watts", 96}, {"actual_watts", 61.2},
                                 {"pd_spec_revision", nullptr}, {"is_apple_source", nullptr},
                                 {"source_label", nullptr}, {"port_max_power_w", nullptr},
                                 {"cable_type", nullptr}, {"data_speed", nullptr}, {"charging_port", nullptr}}));

    AdapterInfo adapter;
    adapter.pdSpecRevision = "PD 3.1";
    adapter.isAppleSource = true;
    adapter.chargingPort = 2;
    adapter.portMaxPower_W = 140;
    adapter.cableType = CableType::magsafe;
    // The diagnostics must exist before adapterInfo is written through them on the next line.
    // source_label then reads "Apple" with just isAppleSource set, and the data speed, which was
    // not filled in, stays null.
    state.diagnostics = BatteryDiagnostics{};
    state.diagnostics->adapterInfo = adapter;
    show(state);
    EXPECT_EQ(answer("get_adapter"),
              JSONValue::object({{"connected", true}, {"watts", 96}, {"actual_watts", 61.2},
                                 {"pd_spec_revision", "PD 3.1"}, {"is_apple_source", true},
                                 {"source_label", "Apple"}, {"port_max_power_w", 140},
                                 {"cable_type", "MagSafe"}, {"data_speed", nullptr}, {"charging_port", 2}}));
}

TEST_F(SnapshotLiveTest, DevicesFromTheDisplayState) {
    // No power state is published in this test, so the device list and the overview's count rest
    // on the display state alone.
    DisplayState display = DisplayState::loading();
    USBDevice hub;
    hub.name = "USB3.1 Hub";
    hub.vendorName = "Genesys";
    hub.vendorID = 0x05E3;
    hub.productID = 0x0626;
    hub.speed = USBDevice::USBSpeed::superSpeedPlus;
    hub.deviceType = USBDevice::DeviceType::hub;
    // Vendor name and both ids are left unset: the missing name is answered as null, but the ids
    // come out as 0. Bus power is set here and not on the hub, where it is null.
    USBDevice keyboard;
    keyboard.name = "Keyboard";
    keyboard.speed = USBDevice::USBSpeed::full;
    keyboard.busPowerUsed_mA = 100;
    keyboard.deviceType = USBDevice::DeviceType::hid;
    display.usbDevices = {hub, keyboard};
    viewModel.displayState.set(display);
    EXPECT_EQ(answer("list_connected_devices"),
              JSONValue::object({{"count", 2},
                                 {"devices", JSONValue::array({
                                                 JSONValue::object({{"name", "USB3.1 Hub"}, {"vendor_name", "Genesys"},
                                                                    {"device_type", "hub"}, {"speed", "USB 3.1"},
                                                                    {"bus_power_used_ma", nullptr},
                                                                    {"vendor_id", 0x05E3}, {"product_id", 0x0626}}),
                                                 JSONValue::object({{"name", "Keyboard"}, {"vendor_name", nullptr},
                                                                    {"device_type", "hid"}, {"speed", "USB 1.1"},
                                                                    {"bus_power_used_ma", 100},
                                                                    {"vendor_id", 0}, {"product_id", 0}}),
                                             })}}));
    EXPECT_EQ(member(answer("get_overview"), "device_count"), JSONValue(2));
}

// One non-finite figure becomes null; the rest of the answer survives.
TEST_F(SnapshotLiveTest, NonFiniteFiguresBecomeNull) {
    // JSON has no form for NaN or infinity, so each such figure has to be replaced by itself.
    // percent stays 50 beside an infinite raw charge because iopsPercent is used ahead of it, and
    // the phase is untouched.
    PowerState state = onBattery(NAN);
    state.batteryPercentage = INFINITY;
    state.iopsPercent = 50;
    show(state);
    const JSONValue power = answer("get_current_power");
    EXPECT_EQ(member(power, "watts"), JSONValue(nullptr));
    EXPECT_EQ(member(power, "phase"), JSONValue("On Battery"));
    const JSONValue status = answer("get_battery_status");
    EXPECT_EQ(member(status, "percent_raw"), JSONValue(nullptr));
    EXPECT_EQ(member(status, "percent"), JSONValue(50));
}

}  // namespace
}  // namespace pelmox::test
