#include "PelmoxMCP/Utf8Text.h"

#include <cstddef>
#include <cstdint>

namespace pelmox {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t codePoint = kReplacement;
    std::size_t length = 1;  // bytes consumed, also for an ill-formed sequence
    bool valid = false;
};

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence at `pos`. For an ill-formed one, `length` covers its maximal subpart:
// the lead byte and every continuation byte that could still have belonged to it.
Decoded decodeAt(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return {lead, 1, true};
    int extra = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {};
    }
    std::size_t length = 1;
    for (int i = 0; i < extra; ++i) {
        if (pos + length >= s.size()) return {kReplacement, length, false};
        const auto byte = static_cast<unsigned char>(s[pos + length]);
        const bool inRange = i == 0 ? (byte >= low && byte <= high) : isContinuation(byte);
        if (!inRange) return {kReplacement, length, false};
        value = (value << 6) | (byte & 0x3F);
        ++length;
    }
    return {value, length, true};
}

// Start of the code point that ends just before `end` (valid UTF-8 assumed).
std::size_t previousStart(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && isContinuation(static_cast<unsigned char>(s[start]))) {
        --start;
    }
    return start;
}

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isTrimmedSpace(char32_t c) { return c == 0x09 || isSpaceSeparator(c); }

bool isTrimmedSpaceOrNewline(char32_t c) { return isTrimmedSpace(c) || isLineBreak(c); }

template <typename Predicate>
std::string_view trimWhere(std::string_view text, Predicate drop) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decodeAt(text, begin);
        if (!d.valid || !drop(d.codePoint)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousStart(text, end);
        const Decoded d = decodeAt(text, start);
        if (!d.valid || start + d.length != end || !drop(d.codePoint)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decodeAt(bytes, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decodeAt(bytes, pos);
        if (d.valid) {
            out.append(bytes.substr(pos, d.length));
        } else {
            appendUtf8(out, kReplacement);
        }
        pos += d.length;
    }
    return out;
}

std::string_view trimSpaces(std::string_view text) { return trimWhere(text, isTrimmedSpace); }

std::string_view trimSpacesAndNewlines(std::string_view text) {
    return trimWhere(text, isTrimmedSpaceOrNewline);
}

std::string_view firstNonEmptyLine(std::string_view text) {
    std::size_t pieceStart = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decodeAt(text, pos);
        if (d.valid && isLineBreak(d.codePoint)) {
            if (pos > pieceStart) return text.substr(pieceStart, pos - pieceStart);
            pieceStart = pos + d.length;
        }
        pos += d.length;
    }
    return text.substr(pieceStart);
}

bool containsControlOrSpace(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decodeAt(text, pos);
        const char32_t c = d.codePoint;
        if (!d.valid || c < 0x20 || (c >= 0x7F && c <= 0x9F) || isTrimmedSpaceOrNewline(c)) return true;
        pos += d.length;
    }
    return false;
}

}  // namespace pelmox
