/*
 * Trims, splits and checks text by code point rather than by byte, so a multi-byte space is
 * removed whole or left whole. The public functions share the character tests at the top, and both
 * trimming functions run the same two-ended scan with a different test.
 */
#include "PelmoxMCP/Utf8Text.h"

#include <cstddef>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isTrimmedSpace(char32_t c) { return c == 0x09 || isSpaceSeparator(c); }

bool isTrimmedSpaceOrNewline(char32_t c) { return isTrimmedSpace(c) || isLineBreak(c); }

// Scans forward and then backward, never past the point where the first scan stopped, so text made
// up only of dropped characters gives an empty view. An ill-formed sequence ends the trimming at
// that end.
template <typename Predicate>
std::string_view trimWhere(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedUTF8 d = decodeUTF8(text, begin);
        if (!d.valid || !drop(d.codePoint)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = utf8PreviousStart(text, end);
        const DecodedUTF8 d = decodeUTF8(text, start);
        // The decoded character must end exactly at the current end; otherwise stray bytes follow
        // it and trimming stops.
        if (!d.valid || start + d.length != end || !drop(d.codePoint)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimSpaces(std::string_view text) { return trimWhere(text, isTrimmedSpace); }

std::string_view trimSpacesAndNewlines(std::string_view text) {
    return trimWhere(text, isTrimmedSpaceOrNewline);
}

std::string_view firstNonEmptyLine(std::string_view text) {
    std::size_t pieceStart = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedUTF8 d = decodeUTF8(text, pos);
        if (d.valid && isLineBreak(d.codePoint)) {
            if (pos > pieceStart) return text.substr(pieceStart, pos - pieceStart);
            // An empty piece just moves the start on: for CR, LF, "abc" it goes from 0 to 1 to 2,
            // and the result is "abc".
            pieceStart = pos + d.length;
        }
        pos += d.length;
    }
    return text.substr(pieceStart);
}

bool containsControlOrSpace(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedUTF8 d = decodeUTF8(text, pos);
        const char32_t c = d.codePoint;
        // Ill-formed UTF-8 counts as a hit too, so false also means that the text decoded without
        // error.
        if (!d.valid || c < 0x20 || (c >= 0x7F && c <= 0x9F) || isTrimmedSpaceOrNewline(c)) return true;
        pos += d.length;
    }
    return false;
}

}  // namespace pelmox
