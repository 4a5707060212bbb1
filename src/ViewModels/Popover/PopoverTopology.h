#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Models/Devices/BluetoothDevice.h"
#include "Models/Devices/DeviceTopology.h"
#include "Models/Devices/MacModel.h"

namespace pelmox {

struct DisplayState;

// The popover's device tree, rebuilt only when the devices it comes from change.
struct PopoverTopology {
    // Changes whenever the tree would: the model's name, "|", each USB device's "id:location"
    // (0 without one) sorted and joined by ",", "|", each wireless device's "id:battery" (-1
    // without one) sorted and joined by ",". Bluetooth battery levels are not part of it.
    static std::string key(const DisplayState& display, MacModel model);

    // Rebuilds `cached` from the display state's devices, `model` and the Bluetooth levels when
    // `cachedKey` differs from the devices' key or nothing is cached; true when it did. The
    // levels are asked for only then.
    static bool rebuildIfNeeded(std::optional<DeviceTopology>& cached, std::string& cachedKey,
                                const DisplayState& display, MacModel model,
                                const std::function<BatteryByName()>& bluetoothBatteries);
};

}  // namespace pelmox
