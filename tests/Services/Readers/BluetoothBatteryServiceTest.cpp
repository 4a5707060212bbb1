/*
 * Feeds made-up accessory entries to the Bluetooth battery reader and checks which become devices,
 * under what identity, and how long a walk is cached. The counting registry and the virtual clock
 * are shared with the service, so a test can add entries, count walks and age the cache without
 * waiting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Readers/BluetoothBatteryService.h"
#include "Services/Readers/CountingRegistry.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Dict = PropertyDictionary;
using T = BluetoothDevice::DeviceType;

class BluetoothBatteryServiceTest : public ::testing::Test {
protected:
    void add(Dict props) {
        registry->tree.add({"AppleDeviceManagementHIDEventService", {"IOService"}, std::move(props)});
    }

    // Members are built in order of declaration, so registry and clock must stand above the
    // service that takes them.
    std::shared_ptr<test::CountingRegistry> registry = std::make_shared<test::CountingRegistry>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    BluetoothBatteryService service{registry, clock};
};

TEST_F(BluetoothBatteryServiceTest, AccessoriesWithAUsableLevelInRegistryOrder) {
    add({{"Product", "Magic Keyboard"}, {"BatteryPercent", 100}, {"SerialNumber", "kb"}});
    add({{"Product", "Over"}, {"BatteryPercent", 101}});
    add({{"Product", "Under"}, {"BatteryPercent", -1}});
    add({{"Product", "None"}});
    add({{"Product", "Text"}, {"BatteryPercent", "50"}});
    add({{"BatteryPercent", 0}, {"DeviceAddress", "aa-bb"}});
    add({{"Product", 7}, {"BatteryPercent", 40}, {"SerialNumber", 9}, {"DeviceAddress", "cc-dd"}});
    // Levels count from 0 to 100 inclusive and must be numbers: 101, -1, a missing level and the
    // text "50" drop out, which leaves three of seven. For the last entry the serial number 9 is
    // no string, so the address becomes the id.
    const auto devices = service.fetch();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "Magic Keyboard");
    EXPECT_EQ(devices[0].id, "kb");
    EXPECT_EQ(devices[0].batteryLevel, 100);
    EXPECT_EQ(devices[0].deviceType, T::magicKeyboard);
    EXPECT_EQ(devices[1].name, "Unknown Device");
    EXPECT_EQ(devices[1].id, "aa-bb");
    EXPECT_EQ(devices[1].batteryLevel, 0);
    EXPECT_EQ(devices[2].name, "Unknown Device") << "a name that is no string";
    EXPECT_EQ(devices[2].id, "cc-dd");
}

TEST_F(BluetoothBatteryServiceTest, WithoutSerialOrAddressANewIdentifierEveryWalk) {
    add({{"Product", "AirPods"}, {"BatteryPercent", 50}});
    const auto first = service.fetch().at(0).id;
    // The length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.size(), 36u);
    clock->advance(9s);
    EXPECT_EQ(service.fetch().at(0).id, first) << "kept for ten seconds";
    clock->advance(1s);
    EXPECT_NE(service.fetch().at(0).id, first);
    // Three fetches, at 0, 9 and 10 seconds, but two walks: the entry has expired at exactly ten.
    EXPECT_EQ(registry->lookups.load(), 2);
}

TEST_F(BluetoothBatteryServiceTest, LevelsByNormalisedName) {
    EXPECT_TRUE(service.batteryByName().empty());
    // The empty result above is cached too, so it has to expire before the new entries can be
    // seen.
    clock->advance(10s);
    add({{"Product", "  AirPods Pro\n"}, {"BatteryPercent", 74}, {"SerialNumber", "1"}});
    add({{"Product", "Magic Mouse"}, {"BatteryPercent", 30}, {"SerialNumber", "2"}});
    add({{"Product", "MAGIC MOUSE"}, {"BatteryPercent", 60}, {"SerialNumber", "3"}});
    const BatteryByName expected{{"airpods pro", 74}, {"magic mouse", 60}};
    EXPECT_EQ(service.batteryByName(), expected) << "of two with one key, the later wins";
    EXPECT_EQ(BluetoothBatteryService::normalize(" AirPods PRO "), "airpods pro");
}

TEST(BluetoothBatteryServiceClassifyTest, TypesByName) {
    // Matching ignores case and goes by part of the name, so precedence matters: the Pro and Max
    // forms must win over plain AirPods, and a name with both keyboard and mouse counts as a
    // keyboard.
    const std::pair<const char*, T> rows[] = {
        {"AirPods Pro", T::airpodsPro},   {"AIRPODS PRO", T::airpodsPro},    {"Jane's AirPodsPro", T::airpodsPro},
        {"AirPods Max", T::airpodsMax},   {"AirPods", T::airpods},          {"AirPod left", T::airpods},
        {"Magic Keyboard", T::magicKeyboard}, {"Magic Mouse", T::magicMouse}, {"Magic Trackpad", T::magicTrackpad},
        {"Keyboard Mouse Combo", T::magicKeyboard}, {"Beats Studio", T::other},
    };
    for (const auto& [name, type] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(BluetoothBatteryService::classifyDevice(name), type);
    }
}

}  // namespace
}  // namespace pelmox
