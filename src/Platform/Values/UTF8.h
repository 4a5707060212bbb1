#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox {

// Length of the well-formed UTF-8 sequence that starts at `index` (1 to 4), or 0 when the bytes
// there are not one: a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a code point above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index);

// True when every byte of `text` belongs to a well-formed UTF-8 sequence.
bool isValidUTF8(std::string_view text);

// Appends `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, for
// names and texts taken from other programs.
void appendRepairedUTF8(std::string& out, std::string_view text);
std::string repairedUTF8(std::string_view text);

// The number of characters (code points) in `text`, a byte that starts no well-formed sequence
// counting as one.
std::size_t utf8CharacterCount(std::string_view text);

// The first `maxCharacters` characters of `text` followed by "…" when it holds more, never cut
// inside a character: outside text (a client's tool name) echoed or logged in bounded size.
std::string clippedUTF8(std::string_view text, std::size_t maxCharacters);

}  // namespace pelmox
