/*
 * Splits UTF-8 text into user-perceived characters and pairs each with a token that identifies its
 * cell. userCharacters decodes one code point at a time and glues extending ones onto the
 * character before, then updatedFlipSlots compares the result with the present cells index by
 * index. Seeding is an update against no cells, so nextToken runs once for each position that is
 * new or changed.
 */
#include "ViewModels/Shared/FlipSlots.h"

namespace pelmox {
namespace {

// Decodes the code point at `i` and advances past it; a stray byte counts as one code point.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                      : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken one byte at a time, which keeps text[i +
    // k] below in bounds.
    if (length == 1 || i + length > text.size()) {
        ++i;
        return lead;
    }
    // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) |
    // 0x29 gives U+00E9.
    char32_t value = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return value;
}

bool extendsPrevious(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x20D0 && c <= 0x20FF);
}

}  // namespace

std::vector<std::string> userCharacters(std::string_view text) {
    std::vector<std::string> characters;
    bool joinNext = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = nextCodePoint(text, i);
        const std::string_view piece = text.substr(start, i - start);
        if (!characters.empty() && (joinNext || extendsPrevious(c))) {
            characters.back() += piece;
        } else {
            characters.emplace_back(piece);
        }
        // Whatever follows a U+200D joins the same character, so a joined emoji sequence fills one
        // cell.
        joinNext = c == 0x200D;
    }
    return characters;
}

std::vector<FlipSlot> seededFlipSlots(std::string_view text, const FlipTokenSource& nextToken) {
    return updatedFlipSlots({}, text, nextToken);
}

std::vector<FlipSlot> updatedFlipSlots(const std::vector<FlipSlot>& present, std::string_view text,
                                       const FlipTokenSource& nextToken) {
    std::vector<FlipSlot> slots;
    const auto characters = userCharacters(text);
    slots.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // Going from "120" to "125" keeps two cells and draws one token; "99" to "100" matches
        // nowhere and draws three.
        if (i < present.size() && present[i].character == characters[i]) {
            slots.push_back(present[i]);
        } else {
            slots.push_back({characters[i], nextToken()});
        }
    }
    return slots;
}

}  // namespace pelmox
