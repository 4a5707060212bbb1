#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmox {

// Outside text that is echoed in an answer or written to the log (a tool or method name) is cut
// to this many characters, so a client cannot make either as large as its request.
inline constexpr std::size_t maxEchoedCharacters = 200;

// `text` cut to maxEchoedCharacters, with "…" when something was cut.
std::string boundedForEcho(std::string_view text);

// Text from outside (a client's tool name, a path, an error text) made safe for one log line:
// control characters and DEL are written as \n, \r, \t or \xNN, and a backslash as "\\", so a
// value can neither break a line nor imitate another entry.
std::string escapedForLog(std::string_view text);

}  // namespace pelmox
