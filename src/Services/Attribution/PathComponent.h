#pragma once

#include <string_view>

namespace pelmox {

// The last component of a slash-separated path: "claude" for "/usr/local/bin/claude" and for
// "claude", "bin" for "/usr/bin/", "/" for "/", empty for empty.
constexpr std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace pelmox
