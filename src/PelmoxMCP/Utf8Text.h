#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// Text helpers of the stdio bridge. All of them are pure. The trimming and splitting functions
// expect valid UTF-8 (run outside bytes through repairedUTF8 of Platform/Values/UTF8.h first) and
// return views into their argument.

// Removes the tab and the Unicode space separators (category Zs) from both ends.
std::string_view trimSpaces(std::string_view text);

// Removes the same characters plus the line breaks U+000A–U+000D, U+0085, U+2028 and U+2029.
std::string_view trimSpacesAndNewlines(std::string_view text);

// The first non-empty piece of `text` split at line breaks (LF, VT, FF, CR, U+0085, U+2028,
// U+2029); empty when there is none.
std::string_view firstNonEmptyLine(std::string_view text);

// True when the text holds a control character (C0, DEL, C1) or a space or line break of any kind.
bool containsControlOrSpace(std::string_view text);

}  // namespace pelmox
