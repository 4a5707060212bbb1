#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox {

// The one UTF-8 decoder of the tree: well-formed means no stray continuation byte, no truncated
// sequence, no overlong form, no surrogate and nothing above U+10FFFF.

struct DecodedUTF8 {
    char32_t codePoint = 0xFFFD;  // U+FFFD for ill-formed bytes
    std::size_t length = 1;       // bytes taken; for ill-formed ones their maximal subpart
    bool valid = false;
};

// The code point that starts at `index` (< text.size()). Ill-formed bytes give their maximal
// subpart, as the Unicode standard recommends for replacing them: the lead byte and every
// continuation byte that could still have belonged to it (at least one byte).
DecodedUTF8 decodeUTF8(std::string_view text, std::size_t index);

// Length of the well-formed UTF-8 sequence that starts at `index` (1 to 4), or 0 when the bytes
// there are not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index);

// Where the code point that ends just before `end` starts (at most three continuation bytes
// back), for walking well-formed text backwards.
std::size_t utf8PreviousStart(std::string_view text, std::size_t end);

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool isValidUTF8(std::string_view text);

// Appends `text` with each ill-formed part (its maximal subpart) replaced by one U+FFFD, for
// names and texts taken from other programs: the result is always valid and nothing is dropped
// silently.
void appendRepairedUTF8(std::string& out, std::string_view text);
std::string repairedUTF8(std::string_view text);

// The number of characters (code points) in `text`, a byte that starts no well-formed sequence
// counting as one.
std::size_t utf8CharacterCount(std::string_view text);

// The first `maxCharacters` characters of `text` followed by "…" when it holds more, never cut
// inside a character: outside text (a client's tool name) echoed or logged in bounded size.
std::string clippedUTF8(std::string_view text, std::size_t maxCharacters);

}  // namespace pelmox
