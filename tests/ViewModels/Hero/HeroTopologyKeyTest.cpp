/*
 * The topology key is a string built from the Mac model, the USB devices and the wireless devices,
 * and these tests fix its exact text. Equal keys stand for an equal layout, so the tests also
 * check which changes must alter the key and which must not. The helpers fill in only the fields
 * the key is tested on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ViewModels/Hero/HeroTopologyKey.h"

namespace pelmox {
namespace {

USBDevice usb(std::string id, std::optional<std::int64_t> location, std::string name = "Drive") {
    USBDevice device;
    device.id = std::move(id);
    device.name = std::move(name);
    device.locationID = location;
    device.deviceType = USBDevice::DeviceType::storage;
    device.speed = USBDevice::USBSpeed::superSpeed;
    return device;
}

// Wireless devices by id and battery level.
std::vector<WirelessDevice> wirelessList(const std::vector<std::pair<std::string, std::optional<std::int64_t>>>& levels) {
    std::vector<WirelessDevice> devices(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        devices[i].id = levels[i].first;
        devices[i].batteryLevel = levels[i].second;
    }
    return devices;
}

TEST(HeroTopologyKeyTest, NamesTheModelAndEveryDeviceInSortedOrder) {
    struct Case {
        const char* name;
        MacModel model;
        std::vector<USBDevice> usb;
        std::vector<WirelessDevice> wireless;
        std::string key;
    };
    // The three parts are split by bars and stay in place when empty, hence "MacBook Pro||". A USB
    // entry reads id, location, type, speed, name. A missing location is written as 0 and a
    // missing battery level as -1, so every entry keeps the same number of fields.
    const Case cases[] = {
        {"nothing connected", MacModel::macBookPro, {}, {}, "MacBook Pro||"},
        {"a USB device without a location", MacModel::macBookAir, {usb("05AC:1234", std::nullopt)}, {},
         "MacBook Air|05AC:1234:0:storage:superSpeed:Drive|"},
        {"sorted whatever the order", MacModel::macMini, {usb("b", 2, "Hub"), usb("a", 1, "Disk")}, {},
         "Mac mini|a:1:storage:superSpeed:Disk,b:2:storage:superSpeed:Hub|"},
        {"a wireless device without a level", MacModel::unknown, {}, wirelessList({{"mouse-1", 80}, {"kbd-2", std::nullopt}}),
         "Mac||kbd-2:-1,mouse-1:80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heroTopologyKey(c.model, c.usb, c.wireless), c.key);
    }
}

TEST(HeroTopologyKeyTest, WhatMovesTheLayoutMovesTheKey) {
    // Each variant below differs from this base in one respect only, so a changed key can be
    // traced to that field. The bus power case must give the same key, or a mere change in current
    // would count as a new topology.
    const std::string key = heroTopologyKey(MacModel::macBookPro, {usb("a", 1)}, {});
    USBDevice renamed = usb("a", 1, "LG Display");
    USBDevice hub = usb("a", 1);
    hub.deviceType = USBDevice::DeviceType::hub;
    USBDevice busier = usb("a", 1);
    busier.busPowerUsed_mA = 500;
    EXPECT_NE(heroTopologyKey(MacModel::macBookPro, {renamed}, {}), key) << "a name can make a display";
    EXPECT_NE(heroTopologyKey(MacModel::macBookPro, {hub}, {}), key) << "a hub can make a dock";
    EXPECT_NE(heroTopologyKey(MacModel::macBookAir, {usb("a", 1)}, {}), key);
    EXPECT_EQ(heroTopologyKey(MacModel::macBookPro, {busier}, {}), key) << "current is not drawn";
}

}  // namespace
}  // namespace pelmox
