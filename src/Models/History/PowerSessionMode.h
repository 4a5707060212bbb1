#pragma once

#include "Models/RawValueEnum.h"

namespace pelmox {

// Kind of a power session. Stored strings equal the case names except "force_discharge".
enum class PowerSessionMode { battery, charging, holding, supplementing, forceDischarge, legacy };

template <>
struct RawValues<PowerSessionMode> {
    static constexpr std::array<std::pair<PowerSessionMode, std::string_view>, 6> table{{
        {PowerSessionMode::battery, "battery"},
        {PowerSessionMode::charging, "charging"},
        {PowerSessionMode::holding, "holding"},
        {PowerSessionMode::supplementing, "supplementing"},
        {PowerSessionMode::forceDischarge, "force_discharge"},
        {PowerSessionMode::legacy, "legacy"},
    }};
};

}  // namespace pelmox
