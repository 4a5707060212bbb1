#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// `text` without leading and trailing white space and line breaks: ASCII white space, U+0085 and
// the Unicode space and separator characters (U+00A0, U+2000–U+200A, U+2028, …). Invalid UTF-8
// bytes are kept as they are.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// The parts with `separator` between them: {"a", "b"} and ", " give "a, b".
std::string joinedText(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace pelmox
