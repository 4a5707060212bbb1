#pragma once

#include <optional>
#include <string_view>

namespace pelmox {

// The grade of a stored or derived value; stored as its text.
enum class HistoricalValueQuality { measured, estimated, inferred, legacy, rejected, unavailable };

std::string_view rawValue(HistoricalValueQuality quality);
std::optional<HistoricalValueQuality> historicalValueQualityFromRawValue(std::string_view raw);

}  // namespace pelmox
