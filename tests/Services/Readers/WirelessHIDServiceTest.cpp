/*
 * Checks which HID registry entries count as wireless devices, what their records hold, and how
 * the service merges, sorts and keeps them. The static build handles one property dictionary at a
 * time and returns nothing for an entry that should not be listed. The fetch tests go through a
 * counting registry and a virtual clock, so the age of the kept list and the number of lookups can
 * be checked exactly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Readers/CountingRegistry.h"
#include "Services/Readers/WirelessHIDService.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Dict = PropertyDictionary;
using C = WirelessDevice::Category;

// The defaults describe a listed Bluetooth keyboard, so a test changes only the property it is
// about. No identifier or battery key is set; tests add those through with().
Dict hid(const char* name, std::int64_t page = 1, std::int64_t usage = 6, const char* transport = "Bluetooth") {
    return {{"Transport", transport}, {"PrimaryUsagePage", page}, {"PrimaryUsage", usage}, {"Product", name},
            {"VendorID", 0x004C}, {"ProductID", 0x0269}};
}

// The dictionary is taken by value, so calls can be nested and the caller's copy, such as a shared
// base, stays unchanged.
Dict with(Dict d, const char* key, PropertyValue value) {
    d[key] = std::move(value);
    return d;
}

TEST(WirelessHIDServiceTest, WhichEntriesAreListed) {
    // An empty category means the entry must be left out. On page 1 the usage picks the category,
    // while page 13 gives a trackpad whatever the usage, hence the 99. Spaces and tabs alone make
    // a name blank; a line break does not.
    const struct {
        const char* name;
        Dict props;
        std::optional<C> category;
    } rows[] = {
        {"Bluetooth keyboard", hid("K"), C::keyboard},
        {"Bluetooth in any case, within a longer text", hid("K", 1, 6, "via BLUETOOTH Low Energy"), C::keyboard},
        {"USB keyboard", hid("K", 1, 6, "USB"), std::nullopt},
        {"no transport", [] { Dict d = hid("K"); d.erase("Transport"); return d; }(), std::nullopt},
        {"mistyped transport", with(hid("K"), "Transport", 1), std::nullopt},
        {"usage 1: mouse", hid("M", 1, 1), C::mouse},
        {"usage 2: mouse", hid("M", 1, 2), C::mouse},
        {"usage 3: none", hid("M", 1, 3), std::nullopt},
        {"usage 4: game controller", hid("G", 1, 4), C::gameController},
        {"usage 5: game controller", hid("G", 1, 5), C::gameController},
        {"usage 7: keyboard", hid("K", 1, 7), C::keyboard},
        {"usage 8: none", hid("K", 1, 8), std::nullopt},
        {"digitizer, any usage: trackpad", hid("T", 13, 99), C::trackpad},
        {"consumer page: none", hid("C", 12, 1), std::nullopt},
        {"no usage page: none", [] { Dict d = hid("K"); d.erase("PrimaryUsagePage"); return d; }(), std::nullopt},
        {"blank name", hid(" \t "), std::nullopt},
        {"empty name", hid(""), std::nullopt},
        {"no name", [] { Dict d = hid("K"); d.erase("Product"); return d; }(), std::nullopt},
        {"a line break is no blank", hid("\n"), C::keyboard},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto device = WirelessHIDService::build(row.props);
        // This assertion ends the test on a mismatch, so the category read below is known to be
        // present whenever there is a device.
        ASSERT_EQ(device.has_value(), row.category.has_value());
        if (device) {
            EXPECT_EQ(device->category, *row.category);
        }
    }
}

TEST(WirelessHIDServiceTest, RecordFields) {
    auto d = WirelessHIDService::build(with(with(hid(" Magic Mouse ", 1, 2), "Manufacturer", "Apple Inc."),
                                            "BatteryPercent", 100));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, " Magic Mouse ") << "kept as read";
    EXPECT_EQ(d->vendorName, "Apple Inc.");
    EXPECT_EQ(d->vendorID, 0x004C);
    EXPECT_EQ(d->productID, 0x0269);
    EXPECT_EQ(d->batteryLevel, 100);
    // Without identifier keys, the id is built from vendor, product and name, and the name's outer
    // spaces are kept there too.
    EXPECT_EQ(d->id, "004C:0269: Magic Mouse ") << "no identifier keys";

    // The accepted range is 0 to 100, both ends included. Values outside it and values of the
    // wrong type give no level; they are not clamped to the nearest end.
    const std::pair<PropertyValue, std::optional<std::int64_t>> levels[] = {
        {0, 0}, {101, std::nullopt}, {-1, std::nullopt}, {"50", std::nullopt}};
    for (const auto& [raw, level] : levels) {
        auto device = WirelessHIDService::build(with(hid("K"), "BatteryPercent", raw));
        ASSERT_TRUE(device) << "listed whatever its battery";
        EXPECT_EQ(device->batteryLevel, level);
    }
}

TEST(WirelessHIDServiceTest, IdentifierChain) {
    const Dict all = with(with(with(hid("K"), "PhysicalDeviceUniqueID", "uid"), "SerialNumber", "serial"),
                          "DeviceAddress", "address");
    EXPECT_EQ(WirelessHIDService::build(all)->id, "uid");
    // A number under the first key is skipped like a missing one, so the chain moves on to the
    // serial number.
    EXPECT_EQ(WirelessHIDService::build(with(all, "PhysicalDeviceUniqueID", 7))->id, "serial");
    Dict addressOnly = with(hid("K"), "DeviceAddress", "address");
    // The address comes last among the keys, but still before the id made from vendor, product and
    // name.
    EXPECT_EQ(WirelessHIDService::build(addressOnly)->id, "address");
}

class WirelessHIDServiceFetchTest : public ::testing::Test {
protected:
    void add(Dict props) { registry->tree.add({"IOHIDDevice", {"IOService"}, std::move(props)}); }

    std::shared_ptr<test::CountingRegistry> registry = std::make_shared<test::CountingRegistry>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    WirelessHIDService service{registry, clock};
};

// Five entries give three devices: one is dropped for its USB transport and one is merged through
// a shared identifier.
TEST_F(WirelessHIDServiceFetchTest, OnePerPhysicalDeviceSortedByName) {
    add(with(with(hid("Magic Keyboard"), "PhysicalDeviceUniqueID", "kb"), "BatteryPercent", 70));
    add(with(hid("Magic Mouse", 1, 2), "SerialNumber", "m"));
    // It shares the identifier "kb" with the first entry but has another name and charge, so the
    // checks below can tell which of the two was kept.
    add(with(with(hid("Magic Keyboard (second entry)"), "PhysicalDeviceUniqueID", "kb"), "BatteryPercent", 20));
    add(with(hid("keyboard"), "SerialNumber", "k2"));
    add(hid("USB keyboard", 1, 6, "USB"));
    const auto devices = service.fetch();
    ASSERT_EQ(devices.size(), 3u);
    // Sorting ignores case; in byte order the capital M would come first.
    EXPECT_EQ(devices[0].name, "keyboard");
    EXPECT_EQ(devices[1].name, "Magic Keyboard");
    EXPECT_EQ(devices[1].batteryLevel, 70) << "the first entry of a physical device wins";
    EXPECT_EQ(devices[2].name, "Magic Mouse");
}

TEST_F(WirelessHIDServiceFetchTest, ListKeptForFourSeconds) {
    add(with(hid("first"), "SerialNumber", "1"));
    EXPECT_EQ(service.fetch().size(), 1u);
    // The different serial number keeps this entry from being merged with the first, so the size
    // alone shows whether the list is fresh.
    add(with(hid("second"), "SerialNumber", "2"));
    clock->advance(3999ms);
    EXPECT_EQ(service.fetch().size(), 1u);
    EXPECT_EQ(registry->lookups.load(), 1);
    // At exactly 4000 ms the list is too old and is read again.
    clock->advance(1ms);
    EXPECT_EQ(service.fetch().size(), 2u);
    EXPECT_EQ(registry->lookups.load(), 2);
}

}  // namespace
}  // namespace pelmox
