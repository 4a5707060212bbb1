#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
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

    // The merged properties looked up where they lie, without building them: each answer is
    // what properties() holds at that place. Its dictionaries are the registry's, lent for the
    // length of read().
    class View {
    public:
        View(const PropertyDictionary& root, const PropertyDictionary* pack,
             std::span<const PropertyDictionary* const> banks);

        // A key of the merged entry other than "BatteryData".
        const PropertyValue* find(std::string_view key) const;
        // A key of the merged "BatteryData" other than "LifetimeData" and the lists the banks
        // make up (integerList()).
        const PropertyValue* findData(std::string_view key) const;
        // A key of the merged "LifetimeData".
        const PropertyValue* findLifetime(std::string_view key) const;
        // An integer list of the merged "BatteryData" that the banks make up when it has none
        // ("CellVoltage", "WeightedRa", "Qmax"); no value when the merged list is missing or
        // holds anything but integers.
        std::optional<std::vector<std::int64_t>> integerList(std::string_view key) const;

    private:
        const PropertyDictionary& root_;
        const PropertyDictionary* ownData_;
        const PropertyDictionary* pack_;
        std::span<const PropertyDictionary* const> banks_;
    };

    // Calls `read` with a view of the merged properties of `entry`, read in place
    // (Registry::readInPlace); false, without calling it, when the entry's own properties
    // cannot be read.
    static bool read(const Registry& registry, RegistryEntryID entry, const std::function<void(const View&)>& read);
};

}  // namespace pelmox
