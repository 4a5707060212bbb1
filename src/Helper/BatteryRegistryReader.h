#pragma once

#include <optional>
#include <vector>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/Registry.h"

namespace pelmox {

// Reads the battery's registry entry ("AppleSmartBattery") with the battery data of its pack
// and bank descendants merged in, so every consumer finds the same keys whichever entry holds
// them. Shared by the application and the helper daemon. Stateless, logs nothing, callable from
// any thread.
struct BatteryRegistryReader {
    static constexpr const char* batteryClass = "AppleSmartBattery";
    static constexpr const char* packClass = "AppleSmartBatteryPack";
    static constexpr const char* bankClass = "AppleSmartBatteryBank";

    // The merged properties of `entry`; no value when the entry's own properties cannot be
    // read. A descendant that cannot be read is passed over.
    static std::optional<PropertyDictionary> properties(const Registry& registry, RegistryEntryID entry);

    // The merge step alone: root's own values win, then root's "BatteryData", then the pack's;
    // per-cell lists and the high-charge residency come from the banks when missing.
    static PropertyDictionary merged(PropertyDictionary root, const PropertyDictionary& pack,
                                     const std::vector<PropertyDictionary>& banks);
};

}  // namespace pelmox
