#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/PropertyWriter.h"
#include "Platform/Simulated/SimulatedMac.h"

namespace pelmox {

// The properties the simulated Mac publishes for its battery: the "AppleSmartBattery" entry and
// its "AppleSmartBatteryPack" and "AppleSmartBatteryBank" children, laid out as the registry
// reader expects (capacities and lifetime data in the pack, per-cell figures and the
// residency block in the banks), with the charger's details on the battery entry. Each writes
// its entry's properties in place, so an entry written before is brought up to `now`.
struct SimulatedBatteryEntry {
    // What the charger's details on the battery entry are written from. A pass that finds them
    // written from the same leaves them as they are: they change only with the machine.
    struct ChargerDetails {
        SimulatedAdapter adapter;  // with the port it charges through
        bool connected = false;
        std::size_t ports = 0;

        static ChargerDetails of(const SimulatedMac::Now& now);
        bool operator==(const ChargerDetails&) const = default;
    };

    // `written`: what the entry's charger details were last written from (none: not yet).
    static void battery(const SimulatedMac::Now& now, PropertyWriter entry, std::optional<ChargerDetails>& written);
    static void pack(const SimulatedMac::Now& now, PropertyWriter entry);
    static void bank(const SimulatedMac::Now& now, std::int64_t cellIndex, PropertyWriter entry);

    // 28 little-endian hour counters whose sum is the pack's whole operating hours.
    static PropertyBytes residencyBlock(std::int64_t operatingHours);
};

}  // namespace pelmox
