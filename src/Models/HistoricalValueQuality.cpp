/*
 * Converts quality grades to their stored text and back by searching one table, so both directions
 * agree.
 */
#include "Models/HistoricalValueQuality.h"

#include <array>
#include <utility>

namespace pelmox {
namespace {

constexpr std::array<std::pair<HistoricalValueQuality, std::string_view>, 6> rows{{
    {HistoricalValueQuality::measured, "measured"},
    {HistoricalValueQuality::estimated, "estimated"},
    {HistoricalValueQuality::inferred, "inferred"},
    {HistoricalValueQuality::legacy, "legacy"},
    {HistoricalValueQuality::rejected, "rejected"},
    {HistoricalValueQuality::unavailable, "unavailable"},
}};

}  // namespace

std::string_view rawValue(HistoricalValueQuality quality) {
    for (const auto& [value, raw] : rows) {
        if (value == quality) return raw;
    }
    // Reached only by a value that has no row, so a new grade needs one.
    return {};
}

// The match is exact, including case: "Measured" gives no value.
std::optional<HistoricalValueQuality> historicalValueQualityFromRawValue(std::string_view raw) {
    for (const auto& [value, text] : rows) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

}  // namespace pelmox
