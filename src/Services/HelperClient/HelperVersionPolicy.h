#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmox {

// The oldest helper daemon this application works with. A helper that reports an older version,
// or none, is outdated: the manager asks it to quit so that the current binary starts instead.
inline constexpr std::string_view helperVersionFloor = "2.0.7";

// Compares dot-separated versions part by part as decimal numbers: empty parts are dropped, a
// part that is not a number counts as 0 and missing parts count as 0 ("2" equals "2.0.0",
// "2.0.10" is above "2.0.7", "2..7" reads as "2.7"). No version is never at least the floor.
bool versionAtLeast(const std::optional<std::string>& version, std::string_view floor);

}  // namespace pelmox
