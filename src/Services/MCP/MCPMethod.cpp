/*
 * Converts between MCPMethod values and their wire strings. The strings stand only in rawValue,
 * and the reverse lookup compares against its results, so the two directions cannot disagree.
 */
#include "Services/MCP/MCPMethod.h"

#include <array>

namespace pelmox {
namespace {

// A new enumerator must be listed here too, or its string is never recognised.
constexpr std::array<MCPMethod, 4> allMethods = {MCPMethod::initialize, MCPMethod::toolsList,
                                                 MCPMethod::toolsCall, MCPMethod::ping};

}  // namespace

std::string_view rawValue(MCPMethod method) {
    switch (method) {
        case MCPMethod::initialize: return "initialize";
        case MCPMethod::toolsList: return "tools/list";
        case MCPMethod::toolsCall: return "tools/call";
        case MCPMethod::ping: return "ping";
    }
    return {};
}

std::optional<MCPMethod> mcpMethodFromRawValue(std::string_view text) {
    for (MCPMethod method : allMethods) {
        if (rawValue(method) == text) return method;
    }
    return std::nullopt;
}

}  // namespace pelmox
