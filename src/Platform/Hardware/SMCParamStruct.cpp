/*
 * Converts between four-byte names and 32-bit codes; each function undoes the other.
 */
#include "Platform/Hardware/SMCParamStruct.h"

namespace pelmox {

std::optional<std::uint32_t> smcFourCharCode(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    std::uint32_t code = 0;
    // Without the unsigned cast, a byte above 0x7F could sign-extend over the bytes already
    // placed.
    for (char c : text) code = (code << 8) | static_cast<std::uint8_t>(c);
    return code;
}

std::string smcFourCharText(std::uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

}  // namespace pelmox
