/*
 * Splits both versions into numbers and lets the first differing part decide, so that "2.0.10"
 * ranks above "2.0.7", which a text comparison would reverse.
 */
#include "Services/HelperClient/HelperVersionPolicy.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace pelmox {
namespace {

std::vector<std::int64_t> versionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('.', start), text.size());
        const auto part = text.substr(start, end - start);
        if (!part.empty()) {
            std::int64_t value = 0;
            const auto [next, error] = std::from_chars(part.data(), part.data() + part.size(), value);
            // The whole part must be a number that fits: "7b" stops early and an overflow sets
            // error, and both count as 0. "2.0.7b" therefore reads as 2.0.0, below a floor of
            // 2.0.7.
            const bool whole = error == std::errc() && next == part.data() + part.size();
            parts.push_back(whole ? value : 0);
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool versionAtLeast(const std::optional<std::string>& version, std::string_view floor) {
    if (!version) return false;
    const auto have = versionParts(*version);
    const auto need = versionParts(floor);
    const auto length = std::max(have.size(), need.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = i < have.size() ? have[i] : 0;
        const auto b = i < need.size() ? need[i] : 0;
        // The first difference settles it: 2.1 against 2.0.7 stops at 1 > 0 and never looks at the
        // 7.
        if (a != b) return a > b;
    }
    return true;
}

}  // namespace pelmox
