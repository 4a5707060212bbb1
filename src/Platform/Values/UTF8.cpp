#include "Platform/Values/UTF8.h"

#include <algorithm>

namespace pelmox {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(index);
    if (lead < 0x80) return 1;

    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte, which rules out overlong
    unsigned char high = 0xBF; // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (index + length > text.size()) return 0;
    const unsigned char second = byteAt(index + 1);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byteAt(index + i))) return 0;
    }
    return length;
}

bool isValidUTF8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t length = utf8SequenceLength(text, index);
        if (length == 0) return false;
        index += length;
    }
    return true;
}

void appendRepairedUTF8(std::string& out, std::string_view text) {
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length > 0) {
            i += length;
            continue;
        }
        out.append(text.substr(runStart, i - runStart));
        out += kReplacementCharacter;
        runStart = ++i;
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
    for (std::size_t i = 0; i < text.size(); ++count) i += std::max<std::size_t>(1, utf8SequenceLength(text, i));
    return count;
}

std::string clippedUTF8(std::string_view text, std::size_t maxCharacters) {
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept < maxCharacters; ++kept) {
        end += std::max<std::size_t>(1, utf8SequenceLength(text, end));
    }
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace pelmox
