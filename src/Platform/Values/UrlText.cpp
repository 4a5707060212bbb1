/*
 * Percent-encodes byte by byte, so a multi-byte UTF-8 character becomes one escape for each of its
 * bytes.
 */
#include "Platform/Values/UrlText.h"

namespace pelmox {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and the shift below would
        // index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || keep.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
    return out;
}

}  // namespace pelmox
