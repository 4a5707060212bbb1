#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Clock.h"
#include "Services/MCP/JSONValue.h"

namespace pelmox {

// The value conventions every read tool shares. Numbers are always finite in an answer: a
// value that is absent, NaN or infinite becomes null, so one bad figure never spoils the rest.
namespace SnapshotValues {

// {"available": false, "reason": reason}.
JSONValue unavailable(std::string_view reason);

JSONValue num(double value);
JSONValue num(std::int64_t value);
JSONValue num(const std::optional<double>& value);
JSONValue num(const std::optional<std::int64_t>& value);
JSONValue str(const std::optional<std::string>& value);

// RFC 3339 in UTC with milliseconds: "2026-03-01T08:15:30.250Z" (the fraction cut, not rounded).
std::string isoText(WallTime date);
JSONValue iso(WallTime date);

// The dates a range argument may name. An earlier or later date (year 9999 as "no end", say) is
// taken as these bounds, which keep every sum and difference of two dates within the clock's range.
inline constexpr std::int64_t earliestRangeUnixSeconds = 0;            // 1970-01-01T00:00:00Z
inline constexpr std::int64_t latestRangeUnixSeconds = 7'258'118'400;  // 2200-01-01T00:00:00Z

// A full date, "T", a full time with an optional fraction of a second, and "Z" or a "±HH:MM"
// offset, clamped to the range bounds above. No value for absent or empty text or anything else.
std::optional<WallTime> parseISO(const std::optional<std::string>& text);

}  // namespace SnapshotValues
}  // namespace pelmox
