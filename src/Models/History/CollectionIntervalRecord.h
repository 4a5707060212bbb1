#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Models/RawValueEnum.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// What happened during a span of time; the four strings are the only ones the status column
// accepts.
enum class CollectionIntervalStatus { collected, sleep, missing, rejected };

template <>
struct RawValues<CollectionIntervalStatus> {
    static constexpr std::array<std::pair<CollectionIntervalStatus, std::string_view>, 4> table{{
        {CollectionIntervalStatus::collected, "collected"},
        {CollectionIntervalStatus::sleep, "sleep"},
        {CollectionIntervalStatus::missing, "missing"},
        {CollectionIntervalStatus::rejected, "rejected"},
    }};
};

// One span with a known collection status. `endTime` is not before `startTime`. Identity is `id`.
struct CollectionIntervalRecord {
    std::int64_t id = 0;
    WallTime startTime;
    WallTime endTime;
    CollectionIntervalStatus status = CollectionIntervalStatus::collected;
    std::optional<std::string> reason;  // free text, e.g. "NSWorkspace sleep/wake"

    bool operator==(const CollectionIntervalRecord&) const = default;
};

}  // namespace pelmox
