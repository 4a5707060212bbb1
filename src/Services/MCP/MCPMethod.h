#pragma once

#include <optional>
#include <string_view>

namespace pelmox {

// The four methods the server routes; every other method string has no MCPMethod.
enum class MCPMethod { initialize, toolsList, toolsCall, ping };

// The wire string: "initialize", "tools/list", "tools/call", "ping".
std::string_view rawValue(MCPMethod method);

// Exact, case-sensitive match of the whole string; no value for anything else.
std::optional<MCPMethod> mcpMethodFromRawValue(std::string_view text);

}  // namespace pelmox
