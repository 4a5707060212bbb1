/*
 * Checks the string key that stands for a Mac model and its connected devices, and the cache that
 * rebuilds the device tree when that key changes. The helpers make USB and wireless devices and
 * pack them into a loading DisplayState, which both tests feed to PopoverTopology. The second test
 * keeps one cached tree and one key across its calls, so its expectations depend on the order of
 * those calls.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ViewModels/Popover/PopoverTopology.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

USBDevice usb(std::string id, std::optional<std::int64_t> location) {
    USBDevice device;
    device.id = std::move(id);
    device.name = "Drive " + device.id;
    device.locationID = location;
    return device;
}

WirelessDevice wireless(std::string id, std::optional<std::int64_t> battery) {
    WirelessDevice device;
    device.id = std::move(id);
    device.name = "Mouse";
    device.batteryLevel = battery;
    return device;
}

DisplayState devices(std::vector<USBDevice> usbDevices, std::vector<WirelessDevice> wirelessDevices) {
    DisplayState state = DisplayState::loading();
    state.usbDevices = std::move(usbDevices);
    state.wirelessDevices = std::move(wirelessDevices);
    return state;
}

TEST(PopoverTopologyTest, KeyNamesTheModelAndEveryDeviceInSortedOrder) {
    struct Case {
        const char* name;
        DisplayState display;
        MacModel model;
        std::string key;
    };
    // The key holds the model, the USB devices and the wireless devices, split by bars; a device
    // is id:value and commas join the devices. Locations print in decimal, so 0x01100000 becomes
    // 17825792. A missing location prints as 0 and a missing battery level as -1, which no real
    // level can be mistaken for.
    const Case cases[] = {
        {"nothing connected", devices({}, {}), MacModel::macBookPro, "MacBook Pro||"},
        {"a USB device without a location", devices({usb("05AC:1234", std::nullopt)}, {}),
         MacModel::macBookAir, "MacBook Air|05AC:1234:0|"},
        {"sorted whatever the order",
         devices({usb("0x14200000", 0x14200000), usb("0x01100000", 0x01100000)}, {}),
         MacModel::macBookPro, "MacBook Pro|0x01100000:17825792,0x14200000:337641472|"},
        {"a wireless device without a level",
         devices({}, {wireless("mouse-1", 80), wireless("kbd-2", std::nullopt)}),
         MacModel::unknown, "Mac||kbd-2:-1,mouse-1:80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopoverTopology::key(c.display, c.model), c.key);
    }
    EXPECT_EQ(PopoverTopology::key(devices({usb("a", 1), usb("b", 2)}, {}), MacModel::macMini),
              PopoverTopology::key(devices({usb("b", 2), usb("a", 1)}, {}), MacModel::macMini));
}

TEST(PopoverTopologyTest, TheTreeIsRebuiltOnlyWhenTheKeyChanges) {
    std::optional<DeviceTopology> cached;
    std::string cachedKey;
    int batteryLookups = 0;
    // Counts its calls, which shows that the battery lookup runs on a rebuild and is skipped while
    // the key still matches.
    const auto batteries = [&] {
        ++batteryLookups;
        return BatteryByName{{"mouse", 50}};
    };
    const auto rebuild = [&](const DisplayState& display) {
        return PopoverTopology::rebuildIfNeeded(cached, cachedKey, display, MacModel::macBookPro, batteries);
    };

    EXPECT_TRUE(rebuild(devices({usb("a", 0x01100000), usb("b", 0x02100000)}, {wireless("m", 80)})));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->macModel, MacModel::macBookPro);
    EXPECT_EQ(cached->wirelessDevices.size(), 1u);
    // Same ids, locations and level as the first call, so the sorted key is equal and the cached
    // tree stays.
    EXPECT_FALSE(rebuild(devices({usb("b", 0x02100000), usb("a", 0x01100000)}, {wireless("m", 80)})))
        << "reordering alone";
    EXPECT_EQ(batteryLookups, 1);

    EXPECT_TRUE(rebuild(devices({usb("b", 0x02100000), usb("a", 0x01100000)}, {wireless("m", 79)})))
        << "the mouse's battery went from 80 to 79";
    EXPECT_TRUE(rebuild(devices({usb("a", 0x03100000), usb("b", 0x02100000)}, {wireless("m", 79)})))
        << "a device moved to another port";
    EXPECT_TRUE(rebuild(devices({usb("b", 0x02100000)}, {wireless("m", 79)}))) << "a device left";
    // One lookup for each of the four rebuilds; the reordered call added none.
    EXPECT_EQ(batteryLookups, 4);
    EXPECT_EQ(cachedKey, "MacBook Pro|b:34603008|m:79");
}

}  // namespace
}  // namespace pelmox
