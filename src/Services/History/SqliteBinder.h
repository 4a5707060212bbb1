#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/History/HistoricalValueQuality.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Negative and not-a-number durations, watts and energies are stored as 0.
inline double nonNegativeColumn(double value) {
    return std::isnan(value) || value < 0 ? 0 : value;
}

// A 64-bit figure clamped into a 32-bit column.
inline std::int32_t int32Column(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Binds the positional parameters of one prepared statement in order, starting at 1. Texts are
// bound as transient copies, so nothing bound needs to outlive the call. Absent optionals bind
// NULL. Does not own the statement; use on the thread that owns it.
class SqliteBinder {
  public:
    explicit SqliteBinder(sqlite3_stmt* statement) : statement_(statement) {}

    // Resets the statement and clears earlier bindings, for a cached statement's next use.
    static SqliteBinder reusing(sqlite3_stmt* statement);

    SqliteBinder& real(double value);
    SqliteBinder& optionalReal(const std::optional<double>& value);
    SqliteBinder& integer(std::int64_t value);
    SqliteBinder& optionalInteger(const std::optional<std::int64_t>& value);
    SqliteBinder& integer32(std::int32_t value);
    SqliteBinder& flag(bool value);
    SqliteBinder& text(std::string_view value);
    SqliteBinder& optionalText(const std::optional<std::string>& value);
    // Seconds since 1970.
    SqliteBinder& date(WallTime value);
    // The grade's stored string.
    SqliteBinder& quality(HistoricalValueQuality value);
    SqliteBinder& null();

  private:
    sqlite3_stmt* statement_;
    int next_ = 1;
};

}  // namespace pelmox
