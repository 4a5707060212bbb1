#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// A date as the helper's records carry it: seconds since the reference date 2001-01-01
// 00:00:00 UTC, as a double. Unlike WallTime (64-bit nanoseconds, about ±292 years around
// 1970) it holds the platform's distant past, 1 January of year 1 (Julian calendar; ISO 8601
// writes it as 0000-12-30T00:00:00Z), which marks "never".
struct HelperDate {
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static constexpr HelperDate distantPast() { return HelperDate{-63114076800.0}; }
    static HelperDate fromWallTime(WallTime time);
    // No value when the date lies outside WallTime's range or is not finite.
    std::optional<WallTime> wallTime() const;

    bool isDistantPast() const { return *this == distantPast(); }

    // ISO 8601 internet date-time in UTC without fractional seconds, e.g.
    // "2026-01-31T17:05:00Z"; a fraction is dropped (rounded toward the past). No value when
    // the date is not finite or its year lies outside 0000...9999.
    std::optional<std::string> iso8601() const;
    // Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset; a fraction of
    // a second, or any other deviation, gives no value.
    static std::optional<HelperDate> fromISO8601(std::string_view text);

    bool operator==(const HelperDate&) const = default;
};

}  // namespace pelmox
