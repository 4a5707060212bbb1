/*
 * Counts and shortens text by the character boundaries ICU reports. Both public functions repair
 * the text first, and the byte offsets apply to that repaired copy, which is therefore the one
 * that gets cut.
 */
#include "Models/Graphemes.h"

#include <memory>
#include <vector>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "Platform/Values/UTF8.h"

namespace pelmox {
namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Byte offsets where each character ends, in order. ICU reads UTF-8 in place; malformed bytes
// are first made U+FFFD so each stays one character.
std::vector<std::size_t> characterEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    // One check covers both opens, because ICU calls do nothing once the status holds a failure.
    // The empty result makes the count 0 and leaves text uncut.
    if (U_FAILURE(status)) return ends;
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) return ends;
    ubrk_first(breaks.get());
    for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE; end = ubrk_next(breaks.get())) {
        ends.push_back(static_cast<std::size_t>(end));
    }
    return ends;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    return characterEnds(repairedUTF8(text)).size();
}

std::string truncatedGraphemes(std::string_view text, std::size_t maxCharacters) {
    const std::size_t budget = maxCharacters == 0 ? 1 : maxCharacters;
    std::string repaired = repairedUTF8(text);
    const auto ends = characterEnds(repaired);
    if (ends.size() <= budget) return repaired;
    // With a budget of 5, four characters stay, ending at `ends[3]`. A budget of 1 leaves only the
    // ellipsis and must not reach the subtraction.
    repaired.resize(budget == 1 ? 0 : ends[budget - 2]);
    return repaired + "\u2026";
}

}  // namespace pelmox
