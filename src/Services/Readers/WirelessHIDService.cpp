/*
 * Turns the registry's HID entries into a short list of Bluetooth input devices. fetch() answers
 * from the cache while it is fresh; otherwise it passes each entry's properties through build(),
 * which drops what classify() does not recognise, then removes repeats by id, sorts the rest and
 * stores it. build() and classify() touch no member state, so only the cache and its time need the
 * lock.
 */
#include "Services/Readers/WirelessHIDService.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

// Product names are trimmed of spaces and tabs only, for the blank test.
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// Both numbers are cut to their low 32 bits, so a negative one prints as hex digits without a
// sign. Vendor 10 and product 255 named "Keys" give "000A:00FF:Keys".
std::string fallbackID(std::int64_t vendor, std::int64_t product, const std::string& name) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%04X:", static_cast<unsigned>(static_cast<std::uint64_t>(vendor) & 0xFFFFFFFFu),
                  static_cast<unsigned>(static_cast<std::uint64_t>(product) & 0xFFFFFFFFu));
    return text + name;
}

}  // namespace

WirelessHIDService::WirelessHIDService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock)
    : registry_(std::move(registry)), clock_(std::move(clock)) {}

std::vector<WirelessDevice> WirelessHIDService::fetch() {
    {
        std::lock_guard guard(lock_);
        // Freshness hangs on cacheTime_, not on the list's content, so an empty result is kept for
        // the full period too.
        if (cacheTime_ && clock_->monotonicNow() - *cacheTime_ < cacheTTL) return cache_;
    }
    std::vector<WirelessDevice> devices;
    std::set<std::string> seen;
    for (auto entry : registry_->matchingServices("IOHIDDevice")) {
        auto props = registry_->properties(entry);
        if (!props) continue;
        auto device = build(*props);
        // A keyboard may show up as several HID entries of one physical device.
        if (device && seen.insert(device->id).second) devices.push_back(std::move(*device));
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const WirelessDevice& a, const WirelessDevice& b) { return caseInsensitiveLess(a.name, b.name); });
    std::lock_guard guard(lock_);
    cache_ = devices;
    // Stamped after the walk, so the period starts when the list is complete.
    cacheTime_ = clock_->monotonicNow();
    return devices;
}

std::optional<WirelessDevice> WirelessHIDService::build(const PropertyDictionary& props) {
    const auto transport = stringProperty(props, "Transport");
    // A substring test, so "Bluetooth Low Energy" passes as well.
    if (!transport || !contains(asciiLowercased(*transport), "bluetooth")) return std::nullopt;
    // A missing usage page becomes 0, which classify() rejects, so such an entry is dropped.
    const auto category = classify(integerProperty(props, "PrimaryUsagePage").value_or(0),
                                   integerProperty(props, "PrimaryUsage").value_or(0));
    if (!category) return std::nullopt;
    auto name = stringProperty(props, "Product");
    if (!name || isBlank(*name)) return std::nullopt;

    WirelessDevice d;
    d.name = std::move(*name);
    d.vendorID = integerProperty(props, "VendorID").value_or(0);
    d.productID = integerProperty(props, "ProductID").value_or(0);
    // The first identifier present wins. The made-up one is the last resort, since fetch() treats
    // entries with equal ids as one device.
    auto id = stringProperty(props, "PhysicalDeviceUniqueID");
    if (!id) id = stringProperty(props, "SerialNumber");
    if (!id) id = stringProperty(props, "DeviceAddress");
    d.id = id ? *id : fallbackID(d.vendorID, d.productID, d.name);
    d.vendorName = stringProperty(props, "Manufacturer");
    d.category = *category;
    const auto battery = integerProperty(props, "BatteryPercent");
    // A reading outside 0 to 100, say 255, leaves the level unset; the device is still listed.
    if (battery && *battery >= 0 && *battery <= 100) d.batteryLevel = battery;
    return d;
}

std::optional<WirelessDevice::Category> WirelessHIDService::classify(std::int64_t usagePage, std::int64_t usage) {
    using C = WirelessDevice::Category;
    if (usagePage == pageDigitizer) return C::trackpad;
    if (usagePage != pageGenericDesktop) return std::nullopt;
    switch (usage) {
        case 1:
        case 2: return C::mouse;
        case 4:
        case 5: return C::gameController;
        case 6:
        case 7: return C::keyboard;
        default: return std::nullopt;
    }
}

}  // namespace pelmox
