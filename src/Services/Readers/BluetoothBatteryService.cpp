/*
 * Collects the battery levels of accessories from the registry and serves them from a short-lived
 * cache. The map by name is built from the list, so both share one walk. A walk runs between two
 * separate lock scopes: the first tests the cache, the second stores the new list with its time.
 */
#include "Services/Readers/BluetoothBatteryService.h"

#include "Models/TextCase.h"
#include "Models/UUID.h"

namespace pelmox {

BluetoothBatteryService::BluetoothBatteryService(std::shared_ptr<const Registry> registry,
                                                 std::shared_ptr<Clock> clock)
    : registry_(std::move(registry)), clock_(std::move(clock)) {}

std::vector<BluetoothDevice> BluetoothBatteryService::fetch() {
    {
        std::lock_guard guard(lock_);
        // The copy is made while the lock is held, so a concurrent store cannot change it midway.
        // At an age of exactly 10 s the list is already stale.
        if (cacheTime_ && clock_->monotonicNow() - *cacheTime_ < cacheTTL) return cache_;
    }
    std::vector<BluetoothDevice> devices;
    for (auto entry : registry_->matchingServices("AppleDeviceManagementHIDEventService")) {
        const auto props = registry_->properties(entry);
        if (!props) continue;
        const auto level = integerProperty(*props, "BatteryPercent");
        // The bounds are inclusive: 0 and 100 are kept, while -1 or 101 drops the whole entry.
        if (!level || *level < 0 || *level > 100) continue;
        BluetoothDevice device;
        device.name = stringProperty(*props, "Product").value_or("Unknown Device");
        auto id = stringProperty(*props, "SerialNumber");
        if (!id) id = stringProperty(*props, "DeviceAddress");
        // Without either the accessory cannot be recognised again: a new identifier every walk.
        device.id = id ? *id : UUID::random().uuidString();
        device.batteryLevel = *level;
        device.deviceType = classifyDevice(device.name);
        devices.push_back(std::move(device));
    }
    std::lock_guard guard(lock_);
    cache_ = devices;
    // The age counts from the end of the walk, so a slow walk does not shorten the life of its
    // result.
    cacheTime_ = clock_->monotonicNow();
    return devices;
}

BatteryByName BluetoothBatteryService::batteryByName() {
    BatteryByName levels;
    for (const auto& device : fetch()) levels[normalize(device.name)] = device.batteryLevel;
    return levels;
}

BluetoothDevice::DeviceType BluetoothBatteryService::classifyDevice(std::string_view name) {
    using T = BluetoothDevice::DeviceType;
    const std::string lower = asciiLowercased(name);
    // The narrower names must be tested before "airpod": "AirPods Pro" contains that too and would
    // otherwise come out as plain airpods.
    if (contains(lower, "airpods pro") || contains(lower, "airpodspro")) return T::airpodsPro;
    if (contains(lower, "airpods max")) return T::airpodsMax;
    if (contains(lower, "airpod")) return T::airpods;
    if (contains(lower, "keyboard")) return T::magicKeyboard;
    if (contains(lower, "mouse")) return T::magicMouse;
    if (contains(lower, "trackpad")) return T::magicTrackpad;
    return T::other;
}

}  // namespace pelmox
