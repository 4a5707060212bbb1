/*
 * Runs the USB, wireless, Bluetooth battery and Mac model services on a simulated Mac described by
 * a JSON machine file. Data flows from that file through SimulatedMac into a registry or
 * system-info object, and from there into the service under test. Tests change the machine either
 * by rewriting the file and moving the clock on, or through SimulatedMac::update, which writes the
 * file itself. A second group passes JSON straight to SimulatedMachine::fromJson to check which
 * device descriptions are refused and how the error names the field.
 */
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "Models/Devices/TopologyBuilder.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedPeripheralEntries.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedRegistry.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/MacModelService.h"
#include "Services/Readers/USBDeviceService.h"
#include "Services/Readers/WirelessHIDService.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The device services on top of a simulated Mac in a fresh directory.
class SimulatedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // The registry is built on this particular mac, so the two are replaced together.
    void open() {
        mac = SimulatedMac::open(dir / "sim", clock);
        registry = std::make_shared<SimulatedRegistry>(mac);
    }

    // Rewrites the raw JSON instead of going through mac->update, so a test can add keys the model
    // does not know or remove whole sections.
    void editMachineFile(const std::function<void(json&)>& edit) {
        auto document = json::parse(*readWholeFile(mac->machineFile()));
        edit(document);
        ASSERT_EQ(writeFileAtomically(mac->machineFile(), document.dump(2), 0600), std::nullopt);
        clock->advance(10s);  // past every service's cache
    }

    // Keeps the order in which the service returns the devices, so the expected lists check
    // sorting as well as content.
    std::vector<std::string> usbSummary() {
        std::vector<std::string> out;
        for (const auto& d : USBDeviceService(registry, clock).fetch()) out.push_back(d.id + " " + d.name);
        return out;
    }

    test::TempDir dir;
    // Shared by the simulated Mac and the services, so one advance moves time for both.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedRegistry> registry;
};

TEST_F(SimulatedDevicesTest, TheBuiltInMachineHasADockAKeyboardAndAMouse) {
    // Devices that are not hubs come first, sorted by name, then the hubs; the two hubs with the
    // same name are ordered by location. The identifiers show the nesting: 0x03141000 is on port 1
    // of hub 0x03140000, which is on port 4 of hub 0x03100000.
    EXPECT_EQ(usbSummary(), (std::vector<std::string>{
                                "0x03141000 LG UltraFine Display",
                                "0x03110000 Portable SSD T7",
                                "0x03250000 TS4 Billboard",
                                "0x03230000 USB Audio Device",
                                "0x03200000 USB2.0 Hub",
                                "0x03100000 USB3.1 Hub",
                                "0x03140000 USB3.1 Hub",
                            }));
    const auto wireless = WirelessHIDService(registry, clock).fetch();
    // Stops the test before the indexing below if the list is short.
    ASSERT_EQ(wireless.size(), 2u);
    EXPECT_EQ(wireless[0].name, "Magic Keyboard");
    EXPECT_EQ(wireless[0].batteryLevel, 82);
    EXPECT_EQ(wireless[1].name, "Magic Mouse");
    EXPECT_EQ(wireless[1].batteryLevel, std::nullopt);
    // These levels come from a separate list: the mouse has none among the wireless devices but 64
    // here. The names are matched in lower case.
    const BatteryByName batteries{{"magic keyboard", 82}, {"magic mouse", 64}};
    EXPECT_EQ(BluetoothBatteryService(registry, clock).batteryByName(), batteries);

    // Index 1 is the Portable SSD T7 in the order checked above.
    const auto ssd = USBDeviceService(registry, clock).fetch()[1];
    EXPECT_EQ(ssd.busPowerUsed_mA, 896) << "2 mA units and the odd remainder survive the registry";
    EXPECT_EQ(ssd.usbSpecVersion, "3.20");
    EXPECT_EQ(ssd.deviceType, USBDevice::DeviceType::storage);
}

TEST_F(SimulatedDevicesTest, LocationIdentifiersFollowTheNesting) {
    // The top byte is the port number and each hub port below it takes one hex digit from the
    // left, padded with zeros. Port 20 gives 0x14, and six hub ports of 15 fill all 24 remaining
    // bits.
    EXPECT_EQ(SimulatedPeripheralEntries::locationID(3, {1, 4, 1}), 0x03141000);
    EXPECT_EQ(SimulatedPeripheralEntries::locationID(20, {2}), 0x14200000);
    EXPECT_EQ(SimulatedPeripheralEntries::locationID(1, {15, 15, 15, 15, 15, 15}), 0x01FFFFFF);

    editMachineFile([](json& m) {
        m["usbDevices"] = json::parse(R"([
          {"port": 2, "hubPort": 3, "name": "Hub", "vendorID": 1, "productID": 1, "class": 9, "devices": [
            {"hubPort": 2, "name": "Hub", "vendorID": 1, "productID": 2, "class": 9, "devices": [
              {"hubPort": 7, "name": "Deep Drive", "vendorID": 1, "productID": 3}]}]},
          {"port": 4, "name": "Stick", "vendorID": 1, "productID": 4}
        ])");
    });
    // Port 2 with hub ports 3, 2 and 7 gives 0x02327000. Stick names no hub port and gets 1, hence
    // 0x04100000.
    EXPECT_EQ(usbSummary(), (std::vector<std::string>{"0x02327000 Deep Drive", "0x04100000 Stick",
                                                      "0x02300000 Hub", "0x02320000 Hub"}));
    const auto usb = USBDeviceService(registry, clock).fetch();
    // Deep Drive is the third device on port 2, after the two hubs above it.
    EXPECT_EQ(usb[0].busAddress, 3);
    EXPECT_EQ(usb[1].busAddress, 1) << "each port is its own bus";
    const auto topology = TopologyBuilder::build(usb, MacModel::macBookPro, {}, {});
    ASSERT_EQ(topology.ports.size(), 2u);
    EXPECT_EQ(topology.ports[0].label, "Port 2");
    // Two hubs deep, then the drive; at() throws if a level is missing instead of reading past the
    // end.
    EXPECT_EQ(topology.ports[0].devices.at(0).children.at(0).children.at(0).name, "Deep Drive");
}

TEST_F(SimulatedDevicesTest, UnknownKeysOfDevicesSurviveAWrite) {
    // Places unknown keys at the top level, in a nested device and in all three lists, with values
    // of different JSON types, so that a loss in any one of them shows.
    editMachineFile([](json& m) {
        m["usbDevices"][0]["futureKey"] = "kept";
        m["usbDevices"][0]["devices"][0]["futureKey"] = 1;
        m["wirelessDevices"][1]["futureKey"] = true;
        m["bluetoothBatteries"][0]["futureKey"] = 2.5;
    });
    // Held across the update to check that changing the peripherals does not alter a reading
    // already handed out.
    const auto before = mac->current();
    // Makes sure the level is not 12 beforehand, or the final check would prove nothing.
    EXPECT_NE(BluetoothBatteryService(registry, clock).batteryByName().at("magic mouse"), 12);
    mac->update([](SimulatedMachine& m) { m.peripherals.edit().bluetoothBatteries[1].battery = 12; });
    EXPECT_NE(before->machine.peripherals->bluetoothBatteries[1].battery, 12) << "an earlier reading stays as it was";
    const auto written = json::parse(*readWholeFile(mac->machineFile()));
    EXPECT_EQ(written["usbDevices"][0]["futureKey"], "kept");
    EXPECT_EQ(written["usbDevices"][0]["devices"][0]["futureKey"], 1);
    EXPECT_EQ(written["wirelessDevices"][1]["futureKey"], true);
    EXPECT_EQ(written["bluetoothBatteries"][0]["futureKey"], 2.5);
    EXPECT_EQ(written["bluetoothBatteries"][1]["battery"], 12);
    clock->advance(10s);
    EXPECT_EQ(BluetoothBatteryService(registry, clock).batteryByName().at("magic mouse"), 12);
}

TEST_F(SimulatedDevicesTest, MachinesWithOtherPortsKeepTheDevicesThatFit) {
    editMachineFile([](json& m) {
        // Without the key the built-in devices apply, not an empty list. Those whose port is
        // missing are left out quietly, whereas a device listed explicitly on a missing port is an
        // error, as the table of wrong fields shows.
        m.erase("usbDevices");
        m["ports"] = json::parse(R"([{"kind": "MagSafe 3"}, {"kind": "USB-C"}])");
        m["adapter"]["port"] = 2;
    });
    EXPECT_TRUE(usbSummary().empty()) << "the built-in dock sits on port 3, which this machine lacks";
}

TEST(SimulatedMachineDevicesTest, FieldsThatAreWrongOrOutOfRange) {
    // Each row breaks one rule, several of them just past a limit: hub port 16 no longer fits one
    // hex digit of the location, and 65536 is one more than 16 bits hold. Two devices that name
    // only port 2 both get hub port 1, so the clash is reported on the second one's hubPort.
    const struct {
        const char* name;
        const char* devices;  // the machine file's extra keys
        const char* field;    // named in the error
    } rows[] = {
        {"no port", R"({"usbDevices": [{"name": "x"}]})", "usbDevices[0].port"},
        {"the MagSafe port", R"({"usbDevices": [{"port": 1}]})", "usbDevices[0].port"},
        {"a port the Mac lacks", R"({"usbDevices": [{"port": 5}]})", "usbDevices[0].port"},
        {"hub port 16", R"({"usbDevices": [{"port": 2, "hubPort": 16}]})", "usbDevices[0].hubPort"},
        {"two devices on one port", R"({"usbDevices": [{"port": 2}, {"port": 2}]})", "usbDevices[1].hubPort"},
        {"devices behind a device that is no hub",
         R"({"usbDevices": [{"port": 2, "devices": [{"hubPort": 1}]}]})", "usbDevices[0].devices"},
        {"a mistyped name", R"({"usbDevices": [{"port": 2, "name": 5}]})", "usbDevices[0].name"},
        {"speed 6", R"({"usbDevices": [{"port": 2, "speed": 6}]})", "usbDevices[0].speed"},
        {"vendor past 16 bits", R"({"usbDevices": [{"port": 2, "vendorID": 65536}]})", "usbDevices[0].vendorID"},
        {"a list that is no list", R"({"usbDevices": {}})", "usbDevices"},
        {"a device that is no object", R"({"wirelessDevices": [3]})", "wirelessDevices[0]"},
        {"an unknown category", R"({"wirelessDevices": [{"category": "pen"}]})", "wirelessDevices[0].category"},
        {"a wireless level of 101", R"({"wirelessDevices": [{"battery": 101}]})", "wirelessDevices[0].battery"},
        {"a battery without a level", R"({"bluetoothBatteries": [{"name": "x"}]})", "bluetoothBatteries[0].battery"},
        {"a level of -1", R"({"bluetoothBatteries": [{"battery": -1}]})", "bluetoothBatteries[0].battery"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            SimulatedMachine::fromJson(json::parse(row.devices), VirtualClock::defaultWallStart());
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // The leading quote ties the match to the start of the quoted path, so the same text
            // in the middle of a longer path does not count.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + row.field), std::string::npos) << e.what();
        }
    }
}

TEST(SimulatedMachineDevicesTest, SevenTiersAreTooDeep) {
    json device = {{"hubPort", 1}};
    // Wraps the leaf in six hubs, which makes seven tiers. Only the outermost device gets a port,
    // set after the loop.
    for (int tier = 0; tier < 6; ++tier) device = {{"hubPort", 1}, {"class", 9}, {"devices", json::array({device})}};
    device["port"] = 2;
    EXPECT_THROW(SimulatedMachine::fromJson({{"usbDevices", json::array({device})}}, VirtualClock::defaultWallStart()),
                 std::invalid_argument);
    // Drops the outermost hub to leave six tiers, the number of hub-port digits a location can
    // hold. The assignment takes its argument by value, so the inner device is copied before its
    // parent is replaced.
    device = device["devices"][0];
    // The inner device had only a hubPort, and a top-level device without a port is refused.
    device["port"] = 2;
    EXPECT_NO_THROW(SimulatedMachine::fromJson({{"usbDevices", json::array({device})}}, VirtualClock::defaultWallStart()));
}

TEST_F(SimulatedDevicesTest, SystemInfoAnswersFromTheMachineFile) {
    SimulatedSystemInfo info(mac);
    EXPECT_EQ(info.sysctlString("hw.model"), "Mac15,9");
    EXPECT_EQ(info.sysctlString("machdep.cpu.brand_string"), "Apple M3 Max");
    EXPECT_EQ(info.sysctlString("kern.unknown"), std::nullopt);
    const auto report = info.runSystemProfiler({"SPHardwareDataType", "-detailLevel", "mini"}, 5s);
    EXPECT_EQ(report.outcome, SystemProfilerRun::Outcome::exited);
    // The indentation and the line break are part of the match, so the value must end where the
    // line does.
    EXPECT_NE(report.output.find("      Model Name: MacBook Pro\n"), std::string::npos) << report.output;
    EXPECT_NE(report.output.find("      Model Identifier: Mac15,9\n"), std::string::npos);
    // An unknown data type still counts as a normal exit, just with empty output.
    const auto other = info.runSystemProfiler({"SPUnknownDataType"}, 5s);
    EXPECT_EQ(other.outcome, SystemProfilerRun::Outcome::exited);
    EXPECT_EQ(other.output, "");

    MacModelService models(std::make_shared<SimulatedSystemInfo>(mac), std::make_shared<SimulatedPowerSources>(mac));
    EXPECT_EQ(models.current(), MacModel::macBookPro);
    // The brand string checked above is "Apple M3 Max"; the service drops the maker's name.
    EXPECT_EQ(models.chipName(), "M3 Max");
    EXPECT_TRUE(models.hasBattery());
}

TEST_F(SimulatedDevicesTest, AnUnknownIdentifierFallsBackToTheProfilersModelName) {
    // The identifier matches no known model, so the name has to decide. The battery data is left
    // alone, which makes the hasBattery check below meaningful.
    editMachineFile([](json& m) {
        m["modelIdentifier"] = "Mac99,9";
        m["modelName"] = "Mac Studio";
    });
    MacModelService models(std::make_shared<SimulatedSystemInfo>(mac), std::make_shared<SimulatedPowerSources>(mac));
    EXPECT_EQ(models.current(), MacModel::macStudio);
    EXPECT_FALSE(models.hasBattery()) << "a desktop, whatever the power sources say";
}

}  // namespace
}  // namespace pelmox
