#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox {

// User-perceived characters (Unicode extended grapheme clusters) of UTF-8 text: an emoji with a
// skin-tone modifier, a flag or a letter with combining marks is one character. Bytes that are
// not well-formed UTF-8 count as one character each.

std::size_t graphemeCount(std::string_view text);

// `text` unchanged when it has at most `maxCharacters` characters, else its first
// `maxCharacters` − 1 characters followed by "…", so the result has exactly `maxCharacters`.
// A budget of 0 is treated as 1.
std::string truncatedGraphemes(std::string_view text, std::size_t maxCharacters);

}  // namespace pelmox
