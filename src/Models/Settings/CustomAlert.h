#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "Models/RawValueEnum.h"
#include "Models/UUID.h"

namespace pelmox {

// One user-defined battery-percentage alert. Identified by `id`; equal when all fields are.
struct CustomAlert {
    enum class Direction { rising, falling };

    UUID id = UUID::random();
    std::int64_t percentage = 0;
    Direction direction = Direction::falling;
    bool enabled = true;

    bool operator==(const CustomAlert&) const = default;

    // Keys "id", "percentage", "direction", "enabled", all required; throws DecodingError.
    static CustomAlert fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;
};

template <>
struct RawValues<CustomAlert::Direction> {
    static constexpr std::array<std::pair<CustomAlert::Direction, std::string_view>, 2> table{{
        {CustomAlert::Direction::rising, "rising"},
        {CustomAlert::Direction::falling, "falling"},
    }};
};

}  // namespace pelmox
