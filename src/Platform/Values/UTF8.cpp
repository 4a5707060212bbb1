/*
 * Strict UTF-8 decoding, with the validation, repair, counting and clipping built on it.
 * decodeUTF8 does the byte-level work for one position; the forward walks call it, directly or
 * through utf8SequenceLength, and step on by the length found. A step is at least one byte even on
 * ill-formed input, so each walk ends. utf8PreviousStart goes by the continuation bit pattern
 * alone and does not decode.
 */
#include "Platform/Values/UTF8.h"

#include <algorithm>

namespace pelmox {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

DecodedUTF8 decodeUTF8(std::string_view text, std::size_t index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t extra = 0;
    unsigned char low = 0x80;   // allowed range of the second byte, which rules out overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points above U+10FFFF
    char32_t value = 0;
    // Leads 0x80 to 0xC1 match no branch: they are continuation bytes, or 0xC0 and 0xC1, which
    // could begin only overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < extra; ++i) {
        // length counts only the bytes accepted so far, so the one that broke the sequence is
        // decoded afresh: E2 82 41 gives length 2, then "A".
        if (index + length >= text.size()) return {0xFFFD, length, false};
        const auto byte = static_cast<unsigned char>(text[index + length]);
        const bool inRange = i == 0 ? (byte >= low && byte <= high) : isContinuation(byte);
        if (!inRange) return {0xFFFD, length, false};
        // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
        value = (value << 6) | (byte & 0x3F);
        ++length;
    }
    return {value, length, true};
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const DecodedUTF8 decoded = decodeUTF8(text, index);
    return decoded.valid ? decoded.length : 0;
}

// Needs end to be at least 1, as the walk starts at end - 1.
std::size_t utf8PreviousStart(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
    return start;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        const DecodedUTF8 decoded = decodeUTF8(text, index);
        if (!decoded.valid) return false;
        index += decoded.length;
    }
    return true;
}

void appendRepairedUTF8(std::string& out, std::string_view text) {
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedUTF8 decoded = decodeUTF8(text, i);
        if (!decoded.valid) {
            // Well-formed bytes are copied as whole runs, flushed here when a bad part ends one.
            out.append(text.substr(runStart, i - runStart));
            out += kReplacementCharacter;
            runStart = i + decoded.length;
        }
        i += decoded.length;
    }
    out.append(text.substr(runStart));
}

std::string repairedUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendRepairedUTF8(out, text);
    return out;
}

std::size_t utf8CharacterCount(std::string_view text) {
    std::size_t count = 0;
    // A length of 0 is raised to 1, or the loop would stay on a bad byte.
    for (std::size_t i = 0; i < text.size(); ++count) i += std::max<std::size_t>(1, utf8SequenceLength(text, i));
    return count;
}

std::string clippedUTF8(std::string_view text, std::size_t maxCharacters) {
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept < maxCharacters; ++kept) {
        end += std::max<std::size_t>(1, utf8SequenceLength(text, end));
    }
    // Text that fits exactly gets no ellipsis: "abc" clipped to 3 stays "abc", to 2 it becomes
    // "ab…".
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace pelmox
