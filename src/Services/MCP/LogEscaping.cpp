/*
 * Both functions build a new string and leave their input alone: one shortens, the other escapes
 * byte by byte without shortening, so text that needs both must go through both.
 */
#include "Services/MCP/LogEscaping.h"

#include "Platform/Values/UTF8.h"

namespace pelmox {

std::string boundedForEcho(std::string_view text) { return clippedUTF8(text, maxEchoedCharacters); }

std::string escapedForLog(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace pelmox
