#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/BluetoothDevice.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/Registry.h"

namespace pelmox {

// Reads the battery levels that Bluetooth accessories report through the registry's
// "AppleDeviceManagementHIDEventService" entries, as a list and as a map by normalised name.
// The list is kept for 10 s of the clock's monotonic time. The application holds one instance
// for the process.
//
// Safe from any thread: the lock guards the cache and is not held during a walk, so two callers
// that miss together both walk and the later store wins. Never fails and logs nothing.
class BluetoothBatteryService {
public:
    static constexpr Duration cacheTTL = std::chrono::seconds(10);

    BluetoothBatteryService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock);

    // The accessories with a battery level from 0 to 100, in registry order.
    std::vector<BluetoothDevice> fetch();

    // The levels of fetch() by normalised name; of two accessories with one key, the later wins.
    BatteryByName batteryByName();

    // Lowercased, then trimmed of white space and line breaks.
    static std::string normalize(std::string_view name) { return normalizedAccessoryName(name); }

    static BluetoothDevice::DeviceType classifyDevice(std::string_view name);

private:
    std::shared_ptr<const Registry> registry_;
    std::shared_ptr<Clock> clock_;

    std::mutex lock_;
    std::vector<BluetoothDevice> cache_;
    std::optional<MonotonicTime> cacheTime_;  // none: never walked
};

}  // namespace pelmox
