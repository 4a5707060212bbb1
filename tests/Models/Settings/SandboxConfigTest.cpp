/*
 * Pins down what a simulated machine's settings yield: the effective battery wattage, the USB
 * devices with their locations, the port tree built from them, and the announcement of each write.
 * In the table tests every row's edit changes a default-constructed Values, so a row states just
 * its differences from the defaults and cannot affect the next. The device tests follow one path,
 * from the flags through simulatedUSBDevices, comparing first ids and locations, then whole
 * records, then the ports that TopologyBuilder makes of them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Models/Devices/DeviceTreeShape.h"
#include "Models/Devices/TopologyBuilder.h"
#include "Models/Settings/SandboxConfig.h"

namespace pelmox::test {
namespace {

using Values = SandboxConfig::Values;
using Source = SandboxPowerSource;
using Load = SandboxLoadPreset;

// Lookup by raw value is case-sensitive: the lower-case texts find nothing and give nullopt
// instead of falling back to a similar case.
TEST(SandboxEnumsTest, RawValuesAndFigures) {
    EXPECT_EQ(fromRawValue<SandboxPowerSource>("AC (Supplementing)"), Source::acSupplementing);
    EXPECT_EQ(fromRawValue<SandboxPowerSource>("ac (charging)"), std::nullopt);
    EXPECT_EQ(fromRawValue<SandboxLoadPreset>("Extreme"), Load::extreme);
    EXPECT_EQ(fromRawValue<SandboxThermalState>("nominal"), std::nullopt);
    EXPECT_EQ(processInfoState(SandboxThermalState::serious), ThermalState::serious);

    // Every source but battery counts as plugged in, including those where the charger adds
    // nothing to the battery, such as on hold and supplementing.
    for (Source source : allCases<SandboxPowerSource>()) {
        EXPECT_EQ(isPluggedIn(source), source != Source::battery) << rawValue(source);
    }
    // Each preset's components add up to its whole-system draw.
    for (Load load : allCases<SandboxLoadPreset>()) {
        const ComponentPower parts = componentPower(load);
        // The total is a floating-point sum of parts, so a tiny tolerance absorbs rounding that an
        // exact comparison would reject.
        EXPECT_NEAR(parts.totalWatts(), baseWattage(load), 1e-9) << rawValue(load);
        EXPECT_TRUE(parts.cpuAndMemoryAvailable);
    }
}

TEST(SandboxConfigTest, EffectiveWattage) {
    struct Row {
        const char* name;
        std::function<void(Values&)> edit;
        double expected;
    };
    // While charging, the figure is charger watts minus load watts. The default medium load draws
    // 18 W, so 96 - 18 = 78; the extreme load draws 65 W, so a 30 W charger gives 30 - 65 = -35. A
    // negative result means the battery is giving power.
    const std::vector<Row> rows = {
        {"defaults: battery, medium", [](Values&) {}, -18.0},
        {"charging 96 W, medium", [](Values& v) { v.powerSource = Source::acCharging; }, 78.0},
        {"charging 30 W, extreme",
         [](Values& v) {
             v.powerSource = Source::acCharging;
             v.adapterWatts = 30;
             v.systemLoad = Load::extreme;
         },
         -35.0},
        {"full, any load",
         [](Values& v) {
             // A full battery reports a fixed 0.2 W; the extreme load set here must not show up in
             // the result.
             v.powerSource = Source::acFull;
             v.systemLoad = Load::extreme;
         },
         0.2},
        {"on hold, any charger",
         [](Values& v) {
             // A 5 W charger cannot cover the 18 W load, yet on hold the figure stays at 0 and not
             // at 5 - 18 = -13.
             v.powerSource = Source::acOnHold;
             v.adapterWatts = 5;
         },
         0.0},
        // The battery helps the charger: it always gives, at least 1 W.
        {"supplementing, load above charger",
         [](Values& v) {
             v.powerSource = Source::acSupplementing;
             v.adapterWatts = 30;
             v.systemLoad = Load::extreme;
         },
         -35.0},
        {"supplementing, charger above load",
         [](Values& v) {
             // The default 96 W charger exceeds the 65 W load by 31 W. Supplementing may not
             // report a gain, so the result is capped at -1.
             v.powerSource = Source::acSupplementing;
             v.systemLoad = Load::extreme;
         },
         -1.0},
        {"override 0 wins",
         [](Values& v) {
             // Zero is a real override, distinct from no override. If it were taken as unset, this
             // row would give 96 - 18 = 78.
             v.powerSource = Source::acCharging;
             v.wattageOverride = 0.0;
         },
         0.0},
        {"negative override wins",
         [](Values& v) {
             v.powerSource = Source::acFull;
             v.wattageOverride = -250.5;
         },
         -250.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Values values;
        row.edit(values);
        EXPECT_DOUBLE_EQ(values.effectiveWattage(), row.expected);
    }
}

// Reduces a device to the two values the location tests care about. The defaulted comparison lets
// whole vectors be compared, so the order of the devices is checked too.
struct PlacedDevice {
    std::string id;
    std::int64_t locationID;
    bool operator==(const PlacedDevice&) const = default;
};

// A device without a location gets -1, which no row expects, so a lost location shows up as a
// mismatch.
std::vector<PlacedDevice> placements(const Values& values) {
    std::vector<PlacedDevice> out;
    for (const auto& device : values.simulatedUSBDevices())
        out.push_back({device.id, device.locationID.value_or(-1)});
    return out;
}

TEST(SandboxConfigTest, DeviceLocationsFollowTheHub) {
    struct Row {
        const char* name;
        std::function<void(Values&)> edit;
        std::vector<PlacedDevice> expected;
    };
    // Root devices take 0x14100000 and then 0x15100000, in the order monitor, dock, peripherals. A
    // device behind a hub takes the hub's location plus 0x00010000 times its place there: behind a
    // dock at 0x15100000 the mouse gets 0x15110000 and the webcam 0x15120000. The monitor acts as
    // hub only while there is no dock.
    const std::vector<Row> rows = {
        {"nothing attached", [](Values&) {}, {}},
        {"keyboard and mouse on root ports",
         [](Values& v) { v.keyboard = v.mouse = true; },
         {{"sandbox-keyboard", 0x14100000}, {"sandbox-mouse", 0x15100000}}},
        {"keyboard behind the monitor",
         [](Values& v) { v.externalMonitor = v.keyboard = true; },
         {{"sandbox-monitor", 0x14100000}, {"sandbox-keyboard", 0x14110000}}},
        {"dock is the hub when both are on",
         [](Values& v) { v.externalMonitor = v.dock = v.mouse = v.webcam = true; },
         {{"sandbox-monitor", 0x14100000},
          {"sandbox-dock", 0x15100000},
          {"sandbox-mouse", 0x15110000},
          {"sandbox-webcam", 0x15120000}}},
        {"dock alone takes the first root",
         [](Values& v) { v.dock = v.externalDrive = v.networkAdapter = true; },
         {{"sandbox-dock", 0x14100000},
          {"sandbox-drive", 0x14110000},
          {"sandbox-ethernet", 0x14120000}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Values values;
        row.edit(values);
        EXPECT_EQ(placements(values), row.expected);
    }
}

// With all seven devices attached the list has a fixed order, which the indexes below rely on: 1
// is the dock, 5 the webcam and 6 the network adapter.
TEST(SandboxConfigTest, DeviceRecordsCarryTheirFigures) {
    Values values;
    values.externalMonitor = values.dock = values.keyboard = values.mouse = values.externalDrive =
        values.webcam = values.networkAdapter = true;
    values.monitorName = "";
    values.dockName = "My Dock";
    const auto devices = values.simulatedUSBDevices();
    // A fatal check, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(devices.size(), 7u);

    EXPECT_EQ(devices[0].name, "");
    EXPECT_EQ(devices[1].name, "My Dock");
    EXPECT_EQ(devices[1].vendorName, "CalDigit");
    EXPECT_EQ(devices[1].deviceType, USBDevice::DeviceType::hub);

    const USBDevice& webcam = devices[5];
    EXPECT_EQ(webcam.name, "Logitech C920");
    EXPECT_EQ(webcam.vendorID, 0x046D);
    EXPECT_EQ(webcam.productID, 0x082D);
    EXPECT_EQ(webcam.speed, USBDevice::USBSpeed::high);
    EXPECT_EQ(webcam.busPowerAvailable_mA, 500);
    EXPECT_EQ(webcam.busPowerUsed_mA, 500);
    EXPECT_EQ(webcam.deviceType, USBDevice::DeviceType::camera);
    EXPECT_EQ(webcam.linkSpeed_bps, 480000000);
    EXPECT_EQ(webcam.powerSinkCapability_mA, 500);
    // The fields are joined with ||, so a single one that is set fails the check, though the
    // message does not tell which.
    EXPECT_FALSE(webcam.serialNumber || webcam.deviceClass || webcam.deviceSubClass ||
                 webcam.usbSpecVersion || webcam.deviceRevision || webcam.busAddress);

    const USBDevice& ethernet = devices[6];
    EXPECT_EQ(ethernet.speed, USBDevice::USBSpeed::superSpeed);
    // 5,000,000,000 does not fit in 32 bits, so the link speed needs a 64-bit type throughout.
    EXPECT_EQ(ethernet.linkSpeed_bps, 5000000000);
    EXPECT_EQ(ethernet.powerSinkAllocation_mA, 360);
}

// The locations must make sense to the topology builder: peripherals hang under the hub.
TEST(SandboxConfigTest, DevicesFormTheIntendedTree) {
    struct Row {
        const char* name;
        std::function<void(Values&)> edit;
        const char* expected;
    };
    // The port number is the top byte of the location: 0x14 is 20 and 0x15 is 21. Brackets hold
    // the devices behind a hub, so a peripheral with a wrong location would appear as a port of
    // its own or under the wrong device.
    const std::vector<Row> rows = {
        {"monitor with keyboard and drive",
         [](Values& v) { v.externalMonitor = v.keyboard = v.externalDrive = true; },
         "Port 20: Studio Display[Magic Keyboard, Samsung T7 Shield]"},
        {"dock hub beside the monitor",
         [](Values& v) { v.externalMonitor = v.dock = v.mouse = v.webcam = true; },
         "Port 20: Studio Display | Port 21: CalDigit TS4[Magic Mouse, Logitech C920]"},
        {"no hub: one root port each", [](Values& v) { v.keyboard = v.networkAdapter = true; },
         "Port 20: Magic Keyboard | Port 21: USB Ethernet Adapter"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Values values;
        row.edit(values);
        const auto topology =
            TopologyBuilder::build(values.simulatedUSBDevices(), values.macModel, {}, {});
        EXPECT_EQ(shape(topology.ports), row.expected);
    }
}

TEST(SandboxConfigTest, EveryWriteIsAnnounced) {
    SandboxConfig config;
    std::vector<Values> seen;
    // The callback captures seen by reference. Declaring seen before the subscription means it is
    // destroyed after it.
    auto subscription = config.subscribe([&](const Values& values) { seen.push_back(values); });

    // Two fields change in one update, and subscribers hear of it once, with both changes in
    // place.
    config.update([](Values& v) {
        v.batteryPercentage = 15;
        v.powerSource = Source::acCharging;
    });
    config.setEnabled(true);
    // Setting the same value again still announces, which makes three calls in all: writes are not
    // filtered for equality.
    config.setEnabled(true);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].batteryPercentage, 15);
    // Each announcement carries the state at its own write, so the first snapshot still shows the
    // config disabled.
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_EQ(config.values().powerSource, Source::acCharging);
    // Both calls must return the same instance. It stays disabled although the local config was
    // enabled, so the two share no values.
    EXPECT_EQ(SandboxConfig::shared(), SandboxConfig::shared());
    EXPECT_FALSE(SandboxConfig::shared()->values().enabled);
}

}  // namespace
}  // namespace pelmox::test
