#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// Number formatting and parsing that ignore the process locale (Qt sets LC_NUMERIC from the
// environment; a German locale must not turn "12.5" into "12,5" in files, JSON or labels).

// Fixed notation with exactly `decimals` digits after the point ("12.50"); "nan", "inf", "-inf"
// for non-finite values.
std::string formatFixed(double value, int decimals);

// The shortest text that reads back as the same double ("0.1", "1e+300").
std::string formatShortest(double value);

// A double as the original platform describes it in messages: shortest round-trip digits,
// always with a decimal point below 2^53 in magnitude ("95.0", "99.5"), exponent form
// otherwise ("1e-05"); "nan", "inf", "-inf" for non-finite values.
std::string formatDescription(double value);

// Whole-text parses: no leading or trailing characters, no locale, no hex.
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace pelmox
