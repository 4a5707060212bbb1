/*
 * Builds one text entry per device, sorts the USB and the wireless entries separately and joins
 * both lists behind the model's name. Because of the sorting, the same devices listed in another
 * order give the same key.
 */
#include "ViewModels/Hero/HeroTopologyKey.h"

#include <algorithm>
#include <string_view>

#include "Models/TextTrimming.h"

namespace pelmox {
namespace {

std::string sortedHeroEntries(std::vector<std::string> entries) {
    // Text order, so "a:100" comes before "a:20"; the order only has to be repeatable. Equal
    // entries are all kept.
    std::sort(entries.begin(), entries.end());
    return joinedText(entries, ",");
}

std::string usbKeyEntry(const USBDevice& device) {
    std::string entry = device.id;
    entry.append(":").append(std::to_string(device.locationID.value_or(0)));
    entry.append(":").append(rawValue(device.deviceType));
    entry.append(":").append(caseName(device.speed));
    entry.append(":").append(device.name);
    return entry;
}

}  // namespace

std::string heroTopologyKey(MacModel model, const std::vector<USBDevice>& usbDevices,
                            const std::vector<WirelessDevice>& wirelessDevices) {
    std::vector<std::string> usb;
    usb.reserve(usbDevices.size());
    for (const USBDevice& device : usbDevices) usb.push_back(usbKeyEntry(device));
    std::vector<std::string> wireless;
    wireless.reserve(wirelessDevices.size());
    for (const WirelessDevice& device : wirelessDevices) {
        // With -1 for a missing level, a device that reports none differs from one reporting 0:
        // "a:-1" against "a:0".
        wireless.push_back(device.id + ':' + std::to_string(device.batteryLevel.value_or(-1)));
    }
    std::string key(displayName(model));
    key.append("|").append(sortedHeroEntries(std::move(usb)));
    key.append("|").append(sortedHeroEntries(std::move(wireless)));
    return key;
}

}  // namespace pelmox
