/*
 * Checks how USB registry entries become device records and how the service lists and keeps them.
 * The first tests pass property dictionaries straight to the static buildDevice, so they need
 * neither a registry nor a clock. The fetch tests put entries into a counting registry's tree,
 * read them back through service.fetch(), and age the kept list by moving a virtual clock. The
 * registry's lookup count tells a kept list from a fresh read, which the device names alone cannot
 * always show.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Platform/Concurrency/VirtualClock.h"
#include "Services/Readers/CountingRegistry.h"
#include "Services/Readers/USBDeviceService.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using Dict = PropertyDictionary;
using Type = USBDevice::DeviceType;

// With no name the key is left out altogether, which is how tests reach the rules for nameless
// hubs and the name built from the identifiers.
Dict entry(std::int64_t vendor, std::int64_t product, std::int64_t classCode, std::optional<std::string> name) {
    Dict d{{"idVendor", vendor}, {"idProduct", product}, {"bDeviceClass", classCode}};
    if (name) d["kUSBProductString"] = *name;
    return d;
}

std::optional<USBDevice> build(const Dict& d) { return USBDeviceService::buildDevice(d); }

TEST(USBDeviceServiceTest, RecordFromAFullEntry) {
    // Both product name keys are set to different values, so the name check below also proves that
    // "kUSBProductString" wins over "USB Product Name".
    const Dict props{
        {"idVendor", 0x04E8}, {"idProduct", 0x4001}, {"bDeviceClass", 0}, {"bDeviceSubClass", 2},
        {"kUSBProductString", "Portable SSD T7"}, {"USB Product Name", "other name"},
        {"kUSBVendorString", "Samsung"}, {"kUSBSerialNumberString", "S5SX"},
        {"Device Speed", 4}, {"Bus Power Available", 450}, {"Bus Power Used", 448}, {"ExtraPowerUsed", 1},
        {"bcdUSB", 0x0320}, {"bcdDevice", 0x1234}, {"locationID", 0x03110000}, {"USB Address", 3},
        {"UsbLinkSpeed", std::int64_t{10'000'000'000}}, {"kUSBWakePortCurrentLimit", 3000},
        {"UsbPowerSinkAllocation", 896}, {"UsbPowerSinkCapability", 900},
    };
    const auto d = build(props);
    ASSERT_TRUE(d);
    // The location identifier becomes the id, as eight hex digits after 0x. Vendor and product
    // form the id only when the location is absent.
    EXPECT_EQ(d->id, "0x03110000");
    EXPECT_EQ(d->name, "Portable SSD T7");
    EXPECT_EQ(d->vendorName, "Samsung");
    EXPECT_EQ(d->vendorID, 0x04E8);
    EXPECT_EQ(d->productID, 0x4001);
    EXPECT_EQ(d->speed, USBDevice::USBSpeed::superSpeedPlus);
    // The registry value is doubled to get milliamperes: 450 * 2 = 900.
    EXPECT_EQ(d->busPowerAvailable_mA, 900);
    // Only "Bus Power Used" is doubled; the extra power is added as it stands: 448 * 2 + 1 = 897.
    EXPECT_EQ(d->busPowerUsed_mA, 897);
    EXPECT_EQ(d->serialNumber, "S5SX");
    EXPECT_EQ(d->deviceClass, 0);
    EXPECT_EQ(d->deviceSubClass, 2);
    EXPECT_EQ(d->usbSpecVersion, "3.20");
    // The two bytes are formatted differently: the high byte 0x12 in decimal gives 18, while the
    // low byte 0x34 keeps its hex digits.
    EXPECT_EQ(d->deviceRevision, "18.34");
    EXPECT_EQ(d->locationID, 0x03110000);
    EXPECT_EQ(d->busAddress, 3);
    EXPECT_EQ(d->deviceType, Type::storage) << "class 0: by the name (\"ssd\")";
    EXPECT_EQ(d->linkSpeed_bps, 10'000'000'000);
    EXPECT_EQ(d->portCurrentLimit_mA, 3000);
    EXPECT_EQ(d->powerSinkAllocation_mA, 896);
    EXPECT_EQ(d->powerSinkCapability_mA, 900);
}

TEST(USBDeviceServiceTest, FallbacksAndAbsentValues) {
    // None of the preferred string keys is set here, so name, vendor and serial number must come
    // from the alternate keys.
    Dict alternates = entry(0x05E3, 0x0626, 9, std::nullopt);
    alternates["USB Product Name"] = "Hub Two";
    alternates["USB Vendor Name"] = "Genesys";
    alternates["USB Serial Number"] = "123";
    alternates["bcdUSB"] = 0x0210;
    alternates["Bus Power Used"] = 250;
    alternates["ExtraPowerUsed"] = 100;
    alternates["Bus Power Available"] = 250;
    auto d = build(alternates);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Hub Two");
    EXPECT_EQ(d->vendorName, "Genesys");
    EXPECT_EQ(d->serialNumber, "123");
    EXPECT_EQ(d->id, "05E3:0626") << "no location identifier";
    EXPECT_EQ(d->usbSpecVersion, "2.10");
    // 250 * 2 + 100 = 600, again with the extra power not doubled.
    EXPECT_EQ(d->busPowerUsed_mA, 600);
    EXPECT_EQ(d->busPowerAvailable_mA, 500);
    EXPECT_EQ(d->deviceType, Type::hub);

    Dict bare = entry(0x0a5c, 0x00be, 0, std::nullopt);
    // Extra power counts only on top of "Bus Power Used". Alone, this 100 must not be reported as
    // the usage.
    bare["ExtraPowerUsed"] = 100;
    bare["locationID"] = "0x1"; // mistyped: absent
    // A number where text is expected is treated like a missing key, so vendorName stays empty.
    bare["kUSBVendorString"] = 5;
    d = build(bare);
    ASSERT_TRUE(d);
    // Both identifiers are padded to four digits and written in upper case, so 0x00be becomes
    // 00BE.
    EXPECT_EQ(d->name, "USB Device 0A5C:00BE");
    EXPECT_EQ(d->id, "0A5C:00BE");
    EXPECT_FALSE(d->busPowerUsed_mA) << "no \"Bus Power Used\"";
    // Each operand is tested for presence, not for its value, so a field wrongly filled with 0
    // would fail here as well.
    EXPECT_FALSE(d->busPowerAvailable_mA || d->vendorName || d->locationID || d->usbSpecVersion || d->deviceSubClass);
    EXPECT_EQ(d->deviceClass, 0);
    EXPECT_EQ(d->speed, USBDevice::USBSpeed::unknown);
}

TEST(USBDeviceServiceTest, SpeedsFromTheRegistry) {
    using S = USBDevice::USBSpeed;
    const std::pair<std::optional<std::int64_t>, S> rows[] = {
        {0, S::low}, {1, S::full}, {2, S::high}, {3, S::superSpeed}, {4, S::superSpeedPlus},
        {5, S::superSpeedPlusGen2x2}, {7, S::unknown}, {-1, S::unknown}, {std::nullopt, S::unknown},
    };
    for (const auto& [raw, speed] : rows) {
        // The label -100 marks the row without the key, because -1 is itself one of the raw
        // values.
        SCOPED_TRACE(raw.value_or(-100));
        Dict d = entry(1, 2, 0, "x");
        if (raw) d["Device Speed"] = *raw;
        EXPECT_EQ(build(d)->speed, speed);
    }
}

TEST(USBDeviceServiceTest, EntriesLeftOut) {
    // The rows come in near pairs that differ in one condition. A "Root Hub" name or one of the
    // Apple product numbers 0x8007 to 0x8009 drops an entry only together with hub class 9, a
    // missing name drops only an Apple hub, and a zero vendor drops only together with a zero
    // product.
    const struct {
        const char* name;
        Dict props;
        bool listed;
    } rows[] = {
        {"root hub", entry(0x1234, 1, 9, "AppleUSB30XHCI Root Hub Simulation"), false},
        {"\"Root Hub\" on a device that is no hub", entry(0x1234, 1, 0, "Root Hub"), true},
        {"Apple internal hub 0x8007", entry(0x05AC, 0x8007, 9, "Hub"), false},
        {"Apple internal hub 0x8008", entry(0x05AC, 0x8008, 9, "Hub"), false},
        {"Apple internal hub 0x8009", entry(0x05AC, 0x8009, 9, "Hub"), false},
        {"Apple internal product that is no hub", entry(0x05AC, 0x8007, 0, "Thing"), true},
        {"nameless Apple hub", entry(0x05AC, 0x1234, 9, std::nullopt), false},
        {"named Apple hub", entry(0x05AC, 0x1234, 9, "Studio Display Hub"), true},
        {"nameless hub of another vendor", entry(0x2109, 0x0822, 9, std::nullopt), true},
        {"vendor 0 and product 0", entry(0, 0, 8, "Disk"), false},
        {"vendor 0, product 5", entry(0, 5, 0, "Thing"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build(row.props).has_value(), row.listed);
    }
    // A nameless hub from another vendor is kept, so it needs the name built from its identifiers.
    EXPECT_EQ(build(entry(0x2109, 0x0822, 9, std::nullopt))->name, "USB Device 2109:0822");
}

TEST(USBDeviceServiceTest, TypesByClassThenByName) {
    // Codes 0 and 17 leave the choice to the name, whose groups are tried in a fixed order without
    // regard to letter case. "USB Audio Hub" matches two groups, so reordering them would change
    // its type. Codes 8 and 255 decide by themselves, even against a name that says something
    // else.
    const struct {
        const char* name;
        std::int64_t classCode;
        Type type;
    } rows[] = {
        {"USB Audio Hub", 0, Type::audio},  // the audio group is tested before the hub group
        {"Ethernet Hub", 0, Type::hub},     // the hub group before the network group
        {"Magic Trackpad", 0, Type::hid},
        {"FaceTime HD Camera", 0, Type::camera},
        {"USB Headset", 0, Type::audio},
        {"Flash DRIVE", 0, Type::storage},
        {"Laser Printer", 0, Type::printer},
        {"Wi-Fi Dongle", 0, Type::network},
        {"Gizmo", 0, Type::unknown},
        {"Keyboard", 8, Type::storage},    // a known class code decides
        {"Storage Hub", 255, Type::vendor},
        {"Keyboard", 17, Type::hid},       // an unknown class code falls back to the name
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build(entry(1, 2, row.classCode, row.name))->deviceType, row.type);
    }
    // The name built for this entry, "USB Device 1234:5678", must not match one of the word
    // groups.
    EXPECT_EQ(build(entry(0x1234, 0x5678, 0, std::nullopt))->deviceType, Type::unknown) << "fallback name";
}

// The service shares the registry and clock with the test, so entries added later show up at its
// next real lookup. Both must be declared before the service, which is initialised from them.
class USBDeviceServiceFetchTest : public ::testing::Test {
protected:
    void add(Dict props, bool readable = true) {
        registry->tree.add({"IOUSBHostDevice", {"IOService"}, std::move(props), readable});
    }
    // This performs a real fetch, so calling it can renew the kept list and raise the lookup
    // count.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& d : service.fetch()) out.push_back(d.name);
        return out;
    }

    std::shared_ptr<test::CountingRegistry> registry = std::make_shared<test::CountingRegistry>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    USBDeviceService service{registry, clock};
};

TEST_F(USBDeviceServiceFetchTest, DevicesBeforeHubsEachByName) {
    add(entry(1, 1, 9, "B Hub"));
    add(entry(1, 2, 0, "Mouse"));
    add(entry(1, 3, 9, "a hub"));
    add(entry(1, 4, 0, "keyboard"));
    add(entry(1, 5, 0, "Disk"), false);  // unreadable: left out
    add(entry(1, 6, 0, "MOUSE"));
    add(entry(0, 0, 0, "ghost"));
    // Names are compared without regard to case: plain byte order would put "Mouse" before
    // "keyboard". "Mouse" and "MOUSE" then tie and stay in the order they were added.
    EXPECT_EQ(names(), (std::vector<std::string>{"keyboard", "Mouse", "MOUSE", "a hub", "B Hub"}));
}

TEST_F(USBDeviceServiceFetchTest, ListKeptForTwoSeconds) {
    add(entry(1, 1, 0, "first"));
    EXPECT_EQ(names(), std::vector<std::string>{"first"});
    add(entry(1, 2, 0, "plugged in"));
    clock->advance(1999ms);
    EXPECT_EQ(names(), std::vector<std::string>{"first"}) << "a call within 2 s returns the kept list";
    EXPECT_EQ(registry->lookups.load(), 1);
    // The list is now exactly 2000 ms old, which already counts as expired.
    clock->advance(1ms);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "plugged in"}));
    EXPECT_EQ(registry->lookups.load(), 2);
}

TEST_F(USBDeviceServiceFetchTest, AnEmptyRegistryIsKeptToo) {
    EXPECT_TRUE(service.fetch().empty());
    add(entry(1, 1, 0, "late"));
    // A cache that took an empty list to mean "nothing kept yet" would look again here and find
    // the late device.
    EXPECT_TRUE(service.fetch().empty());
    EXPECT_EQ(registry->lookups.load(), 1);
}

// Two threads fetch while the clock moves on: the mutex keeps the cache whole (run under
// ThreadSanitizer to see it), and every caller gets the full sorted list.
TEST_F(USBDeviceServiceFetchTest, SafeFromTwoThreads) {
    // The names are added from "device 4" down to "device 0", the reverse of the sorted order, so
    // a list handed out before sorting would count as a mismatch.
    for (int i = 0; i < 5; ++i) add(entry(1, i + 1, i == 0 ? 9 : 0, "device " + std::to_string(4 - i)));
    const auto expected = service.fetch();
    ASSERT_EQ(expected.size(), 5u);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    auto reader = [&] {
        // Testing the flag after the fetch makes each thread fetch at least once, even if the
        // clock loop has already ended.
        do {
            if (service.fetch() != expected) ++mismatches;
        } while (!done);
    };
    std::thread a(reader), b(reader);
    // One-second steps let the list expire again and again while both readers are running.
    for (int i = 0; i < 200; ++i) clock->advance(1s);
    // The flag must be set before the joins, because the readers loop until they see it.
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The first lookup came from the fetch that filled expected, so a higher count shows that a
    // reader renewed the list.
    EXPECT_GT(registry->lookups.load(), 1);
}

}  // namespace
}  // namespace pelmox
