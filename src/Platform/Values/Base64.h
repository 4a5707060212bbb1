#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

enum class Base64Alphabet {
    standard,  // "+" and "/", padded with "=" to a multiple of four
    url,       // "-" and "_" (RFC 4648, section 5), without padding
};

std::string base64Encoded(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet = Base64Alphabet::standard);

// The standard alphabet: white space (space, tab, line breaks) is skipped and "=" may only end
// the text; nothing for any other character.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

}  // namespace pelmox
