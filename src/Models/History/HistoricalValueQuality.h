#pragma once

#include <span>

#include "Models/RawValueEnum.h"

namespace pelmox {

// Grade of a stored or derived history value, stored as the case name.
//   measured    read from a sensor or counter and validated
//   estimated   computed by an attribution model
//   inferred    derived from other measured values
//   legacy      stored before grading existed, or a plausible wall-socket estimate
//   rejected    failed validation
//   unavailable no value (also what an absent or unknown stored string reads as)
enum class HistoricalValueQuality { measured, estimated, inferred, legacy, rejected, unavailable };

template <>
struct RawValues<HistoricalValueQuality> {
    static constexpr std::array<std::pair<HistoricalValueQuality, std::string_view>, 6> table{{
        {HistoricalValueQuality::measured, "measured"},
        {HistoricalValueQuality::estimated, "estimated"},
        {HistoricalValueQuality::inferred, "inferred"},
        {HistoricalValueQuality::legacy, "legacy"},
        {HistoricalValueQuality::rejected, "rejected"},
        {HistoricalValueQuality::unavailable, "unavailable"},
    }};
};

// One grade for several rows: the first present of rejected, legacy, estimated, inferred,
// measured; unavailable when none of them is present.
HistoricalValueQuality summarizedQuality(std::span<const HistoricalValueQuality> grades);

// Readers' fallback: an absent or unrecognised stored string is unavailable.
HistoricalValueQuality qualityFromStored(std::string_view stored);

}  // namespace pelmox
