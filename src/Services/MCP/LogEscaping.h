#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// Text from outside (a client's tool name, a path, an error text) made safe for one log line:
// control characters and DEL are written as \n, \r, \t or \xNN, and a backslash as "\\", so a
// value can neither break a line nor imitate another entry.
std::string escapedForLog(std::string_view text);

}  // namespace pelmox
