#pragma once

#include <cstdint>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One capacity reading of the battery (or, read back, the figures of one day). No equality.
struct CapacityLogEntry {
    WallTime timestamp;
    std::int64_t nominalCapacity_mAh = 0;  // present full-charge capacity
    std::int64_t designCapacity_mAh = 0;
    std::int64_t cycleCount = 0;
    double healthPct = 0;         // nominal ÷ design × 100; 0 when the design capacity is below 1
    double maxTemperature_C = 0;  // highest reported, else the current temperature
};

}  // namespace pelmox
