#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {

// Instants of the history are kept as WallTime and exchanged as double seconds since
// 1970-01-01 00:00:00 UTC (the unit of every time column).

inline double unixSeconds(WallTime date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// Seconds since 2001-01-01 00:00:00 UTC, the time unit of the charts.
inline constexpr double referenceDateUnixSeconds = 978307200;

inline double referenceDateSeconds(WallTime date) {
    return unixSeconds(date) - referenceDateUnixSeconds;
}

// Seconds from `from` to `to`; negative when `to` is earlier.
inline double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

// No value for non-finite seconds or an instant the clock cannot hold.
inline std::optional<WallTime> dateFromUnixSeconds(double seconds) {
    const auto offset = durationFromSeconds<WallTime::duration>(seconds);
    if (!offset) return std::nullopt;
    return WallTime(*offset);
}

// No value for non-finite seconds or an instant the clock cannot hold.
inline std::optional<WallTime> dateFromReferenceDateSeconds(double seconds) {
    return dateFromUnixSeconds(seconds + referenceDateUnixSeconds);
}

// `date` moved by `seconds`, keeping its full precision; no value when the result is not
// representable.
inline std::optional<WallTime> addingSeconds(WallTime date, double seconds) {
    const auto offset = durationFromSeconds<WallTime::duration>(seconds);
    if (!offset) return std::nullopt;
    WallTime::rep sum = 0;
    if (__builtin_add_overflow(date.time_since_epoch().count(), offset->count(), &sum)) {
        return std::nullopt;
    }
    return WallTime(WallTime::duration(sum));
}

}  // namespace pelmox
