#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Platform/Clock.h"
#include "Platform/NumericConversion.h"

namespace pelmox {

// Instants of the history are kept as WallTime and exchanged as double seconds since
// 1970-01-01 00:00:00 UTC (the unit of every time column).

inline double unixSeconds(WallTime date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// Seconds from `from` to `to`; negative when `to` is earlier.
inline double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

// Seconds as clock ticks; no value for non-finite seconds or more than the clock can hold.
inline std::optional<WallTime::duration> durationFromSeconds(double seconds) {
    using Ticks = WallTime::duration;
    const double perSecond = static_cast<double>(Ticks::period::den) / Ticks::period::num;
    const auto ticks = roundedInteger<Ticks::rep>(seconds * perSecond);
    if (!ticks) return std::nullopt;
    return Ticks(*ticks);
}

// No value for non-finite seconds or an instant the clock cannot hold.
inline std::optional<WallTime> dateFromUnixSeconds(double seconds) {
    const auto offset = durationFromSeconds(seconds);
    if (!offset) return std::nullopt;
    return WallTime(*offset);
}

// `date` moved by `seconds`, keeping its full precision; no value when the result is not
// representable.
inline std::optional<WallTime> addingSeconds(WallTime date, double seconds) {
    const auto offset = durationFromSeconds(seconds);
    if (!offset) return std::nullopt;
    WallTime::rep sum = 0;
    if (__builtin_add_overflow(date.time_since_epoch().count(), offset->count(), &sum)) {
        return std::nullopt;
    }
    return WallTime(WallTime::duration(sum));
}

}  // namespace pelmox
