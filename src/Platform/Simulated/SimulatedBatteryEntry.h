#pragma once

#include <cstdint>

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
    static void battery(const SimulatedMac::Now& now, PropertyWriter entry);
    static void pack(const SimulatedMac::Now& now, PropertyWriter entry);
    static void bank(const SimulatedMac::Now& now, std::int64_t cellIndex, PropertyWriter entry);

    // 28 little-endian hour counters whose sum is the pack's whole operating hours.
    static PropertyBytes residencyBlock(std::int64_t operatingHours);
};

}  // namespace pelmox
