#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Models/Devices/WirelessDevice.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/Registry.h"

namespace pelmox {

// Lists the Bluetooth input devices (mice, keyboards, trackpads, game controllers) from the
// registry's "IOHIDDevice" entries, one record per physical device (the first entry wins),
// sorted by name (case-insensitive, ties in registry order). The list is kept for 4 s of the
// clock's monotonic time.
//
// Safe from any thread: the lock guards the cache and is not held during a walk, so two callers
// that miss together both walk and the later store wins. Never fails and logs nothing.
class WirelessHIDService {
public:
    static constexpr Duration cacheTTL = std::chrono::seconds(4);
    static constexpr std::int64_t pageGenericDesktop = 1;
    static constexpr std::int64_t pageDigitizer = 13;

    WirelessHIDService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock);

    std::vector<WirelessDevice> fetch();

    // The record of one HID entry; none unless it is a Bluetooth device of a known category with
    // a product name that is not blank.
    static std::optional<WirelessDevice> build(const PropertyDictionary& properties);
    static std::optional<WirelessDevice::Category> classify(std::int64_t usagePage, std::int64_t usage);

private:
    std::shared_ptr<const Registry> registry_;
    std::shared_ptr<Clock> clock_;

    std::mutex lock_;
    std::vector<WirelessDevice> cache_;
    std::optional<MonotonicTime> cacheTime_;  // none: never walked
};

}  // namespace pelmox
