/*
 * Lists the attached USB devices from the registry, with the Mac's own hubs left out, and keeps
 * the list for a short time. fetch() answers from the cache while it is fresh; otherwise it reads
 * the properties of each matching entry, turns them into a device with buildDevice() and sorts the
 * result. One mutex covers the cache and the whole registry walk. A device's type comes from its
 * class code first and from words in its name when the code settles nothing.
 */
#include "Services/Readers/USBDeviceService.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

using Type = USBDevice::DeviceType;

constexpr std::int64_t hubClass = 9;
constexpr std::int64_t appleVendor = 0x05AC;

// Registry numbers are 16- and 32-bit quantities; only their low 32 bits are printed.
unsigned low32(std::int64_t value) { return static_cast<unsigned>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu); }

// `format` must hold exactly two unsigned conversions: "%04X:%04X" with 0x05AC and 0x1234 gives
// "05AC:1234". Text beyond 63 characters is cut off.
std::string hexPair(const char* format, std::int64_t a, std::int64_t b) {
    char text[64];
    std::snprintf(text, sizeof text, format, low32(a), low32(b));
    return text;
}

// Padded to eight hex digits, so 0x1100000 gives "0x01100000"; with the terminator that is 11 of
// the 16 bytes.
std::string locationText(std::int64_t location) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", low32(location));
    return text;
}

// A binary-coded version: the high byte in decimal, the low byte as two hex digits (0x0320 → "3.20").
std::string bcdText(std::int64_t bcd) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02X", low32((bcd >> 8) & 0xFF), low32(bcd & 0xFF));
    return text;
}

std::optional<std::string> firstString(const PropertyDictionary& props, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto text = stringProperty(props, key)) return text;
    }
    return std::nullopt;
}

// The registry counts bus power in units of 2 mA. A value too large to double counts as absent.
std::optional<std::int64_t> twoMilliampUnits(std::optional<std::int64_t> units, std::int64_t extra = 0) {
    // `extra` is already in mA and is added after doubling: 250 units give 500, and with an extra
    // 400 the result is 900.
    std::int64_t mA = 0;
    if (!units || __builtin_mul_overflow(*units, 2, &mA) || __builtin_add_overflow(mA, extra, &mA)) {
        return std::nullopt;
    }
    return mA;
}

// Decides which entries never reach the list: those with neither a vendor nor a product number,
// and certain hubs. A device that is not a hub and has either number is kept.
bool isLeftOut(std::int64_t vendor, std::int64_t product, std::int64_t classCode,
               const std::optional<std::string>& productName) {
    if (vendor == 0 && product == 0) return true;
    if (classCode != hubClass) return false;
    if (productName && contains(*productName, "Root Hub")) return true;
    if (vendor != appleVendor) return false;
    // The Mac's own internal hubs.
    if (product == 0x8007 || product == 0x8008 || product == 0x8009) return true;
    // An Apple hub without a product name is left out too; an unnamed hub of another vendor stays
    // and gets a made-up name in buildDevice().
    return !productName;
}

void fillPower(USBDevice& d, const PropertyDictionary& props) {
    d.busPowerAvailable_mA = twoMilliampUnits(integerProperty(props, "Bus Power Available"));
    // A missing extra counts as 0, but a missing "Bus Power Used" leaves the whole figure absent.
    // The three values below are taken as they are, without doubling.
    d.busPowerUsed_mA =
        twoMilliampUnits(integerProperty(props, "Bus Power Used"), integerProperty(props, "ExtraPowerUsed").value_or(0));
    d.portCurrentLimit_mA = integerProperty(props, "kUSBWakePortCurrentLimit");
    d.powerSinkAllocation_mA = integerProperty(props, "UsbPowerSinkAllocation");
    d.powerSinkCapability_mA = integerProperty(props, "UsbPowerSinkCapability");
}

}  // namespace

USBDeviceService::USBDeviceService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock)
    : registry_(std::move(registry)), clock_(std::move(clock)) {}

std::vector<USBDevice> USBDeviceService::fetch() {
    // Held during the registry walk as well, so callers arriving together wait for one walk and
    // then share its result.
    std::lock_guard lock(mutex_);
    if (cacheTime_ && clock_->monotonicNow() - *cacheTime_ < cacheTTL) return cache_;
    std::vector<USBDevice> devices;
    for (auto entry : registry_->matchingServices("IOUSBHostDevice")) {
        auto props = registry_->properties(entry);
        // An entry whose properties cannot be read is skipped; the rest of the list is still
        // built.
        if (!props) continue;
        if (auto device = buildDevice(*props)) devices.push_back(std::move(*device));
    }
    std::stable_sort(devices.begin(), devices.end(), [](const USBDevice& a, const USBDevice& b) {
        const bool aHub = a.deviceType == Type::hub;
        const bool bHub = b.deviceType == Type::hub;
        // When exactly one of the two is a hub, the other comes first, so hubs end up last. Within
        // each group names sort without regard to case, and equal names keep the order in which
        // they were found.
        if (aHub != bHub) return bHub;
        return caseInsensitiveLess(a.name, b.name);
    });
    cache_ = devices;
    // Taken after the walk, so its duration does not shorten the cache's life. An empty list is
    // cached like any other.
    cacheTime_ = clock_->monotonicNow();
    return devices;
}

std::optional<USBDevice> USBDeviceService::buildDevice(const PropertyDictionary& props) {
    // Missing numbers become 0, so an entry lacking both vendor and product is dropped by
    // isLeftOut().
    const std::int64_t vendor = integerProperty(props, "idVendor").value_or(0);
    const std::int64_t product = integerProperty(props, "idProduct").value_or(0);
    const std::int64_t classCode = integerProperty(props, "bDeviceClass").value_or(0);
    const auto productName = firstString(props, {"kUSBProductString", "USB Product Name"});
    if (isLeftOut(vendor, product, classCode, productName)) return std::nullopt;

    USBDevice d;
    d.locationID = integerProperty(props, "locationID");
    // The location tells two identical devices apart. Without it the id falls back to vendor and
    // product, which two units of the same model share.
    d.id = d.locationID ? locationText(*d.locationID) : hexPair("%04X:%04X", vendor, product);
    d.name = productName ? *productName : hexPair("USB Device %04X:%04X", vendor, product);
    d.vendorName = firstString(props, {"kUSBVendorString", "USB Vendor Name"});
    d.vendorID = vendor;
    d.productID = product;
    const auto speed = integerProperty(props, "Device Speed");
    // A missing speed and a raw value with no matching speed both end as `unknown`.
    d.speed = speed ? usbSpeedFromRawValue(*speed).value_or(USBDevice::USBSpeed::unknown) : USBDevice::USBSpeed::unknown;
    fillPower(d, props);
    d.serialNumber = firstString(props, {"kUSBSerialNumberString", "USB Serial Number"});
    d.deviceClass = classCode;
    d.deviceSubClass = integerProperty(props, "bDeviceSubClass");
    if (auto bcd = integerProperty(props, "bcdUSB")) d.usbSpecVersion = bcdText(*bcd);
    if (auto bcd = integerProperty(props, "bcdDevice")) d.deviceRevision = bcdText(*bcd);
    d.busAddress = integerProperty(props, "USB Address");
    d.linkSpeed_bps = integerProperty(props, "UsbLinkSpeed");
    d.deviceType = deviceTypeFromClassCode(classCode);
    // The name is consulted only when the class code gives no type. The made-up "USB Device ..."
    // name contains none of the keywords, so such a device stays `unknown`.
    if (d.deviceType == Type::unknown) d.deviceType = classifyByName(d.name);
    return d;
}

USBDevice::DeviceType USBDeviceService::classifyByName(std::string_view name) {
    struct Group {
        std::initializer_list<std::string_view> keywords;
        Type type;
    };
    // Order matters, because the first group with a match wins: "USB Audio Hub" is audio, since
    // that group stands before the hubs. Keywords must be lowercase, as they are looked for in the
    // lowercased name.
    static const Group groups[] = {
        {{"keyboard", "mouse", "trackpad", "trackball"}, Type::hid},
        {{"camera", "webcam", "facetime"}, Type::camera},
        {{"microphone", "audio", "headset", "speaker"}, Type::audio},
        {{"storage", "disk", "drive", "ssd"}, Type::storage},
        {{"hub"}, Type::hub},
        {{"printer", "scanner"}, Type::printer},
        {{"ethernet", "wifi", "wi-fi"}, Type::network},
    };
    const std::string lower = asciiLowercased(name);
    for (const auto& group : groups) {
        for (auto keyword : group.keywords) {
            if (contains(lower, keyword)) return group.type;
        }
    }
    return Type::unknown;
}

}  // namespace pelmox
