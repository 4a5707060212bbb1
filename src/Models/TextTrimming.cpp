/*
 * Trims text by moving a start forward and an end backward one code point at a time, then copying
 * what lies between. Both scans stop at an invalid sequence or a non-space, and the end never
 * passes the start, so all-space text gives an empty string.
 */
#include "Models/TextTrimming.h"

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

bool isWhitespaceOrNewline(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedUTF8 decoded = decodeUTF8(text, begin);
        if (!decoded.valid || !isWhitespaceOrNewline(decoded.codePoint)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = utf8PreviousStart(text, end);
        if (start < begin) break;
        const DecodedUTF8 decoded = decodeUTF8(text, start);
        // The sequence must finish exactly at end; otherwise stray bytes after it would be cut off
        // with the space.
        if (!decoded.valid || start + decoded.length != end || !isWhitespaceOrNewline(decoded.codePoint)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The index decides, not whether out is empty, so a leading empty part keeps its
        // separator: {"", "b"} gives ", b".
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace pelmox
