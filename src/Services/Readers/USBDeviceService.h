#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/Devices/USBDevice.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Hardware/Registry.h"

namespace pelmox {

// Lists the USB devices attached to the Mac from the registry's "IOUSBHostDevice" entries.
// Root hubs, three internal Apple hub products, nameless Apple hubs and entries without vendor
// and product identifiers are left out; the rest come devices first, then hubs, each group by
// name (case-insensitive, ties in registry order). The list is kept for 2 s of the clock's
// monotonic time: calls in between return it without touching the registry.
//
// Safe from any thread: a mutex serialises fetch(), so a caller that comes during a walk waits
// for it and gets its list. Never fails and logs nothing; an unreadable registry gives an empty
// list, an unreadable entry is left out.
class USBDeviceService {
public:
    static constexpr Duration cacheTTL = std::chrono::seconds(2);

    USBDeviceService(std::shared_ptr<const Registry> registry, std::shared_ptr<Clock> clock);

    std::vector<USBDevice> fetch();

    // The record of one entry; none for the entries that are left out.
    static std::optional<USBDevice> buildDevice(const PropertyDictionary& properties);
    // The type a device name suggests ("keyboard" → hid, ..., "hub" → hub); unknown when none.
    static USBDevice::DeviceType classifyByName(std::string_view name);

private:
    std::shared_ptr<const Registry> registry_;
    std::shared_ptr<Clock> clock_;

    std::mutex mutex_;
    std::vector<USBDevice> cache_;
    std::optional<MonotonicTime> cacheTime_;  // none: never walked
};

}  // namespace pelmox
