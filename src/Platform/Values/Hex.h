#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// Bytes as lowercase hex, two digits each ("00ff10").
std::string hexString(std::span<const std::uint8_t> bytes);

// The bytes of a hex text (upper or lower case); no value for an odd length or a non-hex digit.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view text);

}  // namespace pelmox
