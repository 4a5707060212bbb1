#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/RawValueEnum.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// How an epoch began. `automatic` is the case stored as "auto" (a keyword in C++): opened because
// the battery no longer matches the latest epoch.
enum class BatteryEpochSource { initial, automatic, manual };

template <>
struct RawValues<BatteryEpochSource> {
    static constexpr std::array<std::pair<BatteryEpochSource, std::string_view>, 3> table{{
        {BatteryEpochSource::initial, "initial"},
        {BatteryEpochSource::automatic, "auto"},
        {BatteryEpochSource::manual, "manual"},
    }};
};

// One period of life of one physical battery. Identity is `id` (increasing row id).
struct BatteryEpoch {
    std::int64_t id = 0;
    WallTime firstSeen;
    std::optional<std::string> serial;
    std::optional<std::int64_t> baselineCycleCount;
    std::optional<std::int64_t> baselineDesign_mAh;
    std::optional<std::int64_t> baselineNominal_mAh;
    BatteryEpochSource source = BatteryEpochSource::initial;

    bool operator==(const BatteryEpoch&) const = default;
};

}  // namespace pelmox
