/*
 * Keeps the popover's device tree cached and rebuilds it only when a text key made from the model
 * and the attached devices changes. The caller owns both the tree and its key and must pass the
 * same pair each time, since the two are updated together.
 */
#include "ViewModels/Popover/PopoverTopology.h"

#include <algorithm>
#include <vector>

#include "Models/Devices/TopologyBuilder.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

std::string sortedJoined(std::vector<std::string> parts) {
    // Sorting makes the key independent of the order in which devices are listed, so a mere
    // reordering causes no rebuild.
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += ',';
        joined += part;
    }
    return joined;
}

}  // namespace

std::string PopoverTopology::key(const DisplayState& display, MacModel model) {
    std::vector<std::string> usb;
    for (const USBDevice& device : display.usbDevices) {
        // For example, devices "b" at location 5 and "a" without one end up as "a:0,b:5".
        usb.push_back(device.id + ':' + std::to_string(device.locationID.value_or(0)));
    }
    std::vector<std::string> wireless;
    for (const WirelessDevice& device : display.wirelessDevices) {
        wireless.push_back(device.id + ':' + std::to_string(device.batteryLevel.value_or(-1)));
    }
    return std::string(displayName(model)) + '|' + sortedJoined(std::move(usb)) + '|' +
           sortedJoined(std::move(wireless));
}

bool PopoverTopology::rebuildIfNeeded(std::optional<DeviceTopology>& cached, std::string& cachedKey,
                                      const DisplayState& display, MacModel model,
                                      const std::function<BatteryByName()>& bluetoothBatteries) {
    std::string current = key(display, model);
    // An empty cache forces a build even when the keys match.
    if (current == cachedKey && cached) return false;
    cachedKey = std::move(current);
    // An empty callback is not called; the tree is then built with no Bluetooth levels.
    cached = TopologyBuilder::build(display.usbDevices, model,
                                    bluetoothBatteries ? bluetoothBatteries() : BatteryByName{},
                                    display.wirelessDevices);
    return true;
}

}  // namespace pelmox
