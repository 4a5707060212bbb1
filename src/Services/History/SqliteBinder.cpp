/*
 * Fills a prepared statement's parameters through chained calls that share one running position.
 * Each call that binds uses the current position and moves it on by one, and the richer types
 * reduce to a real, a 32-bit integer or a text. The chain must therefore follow the parameter
 * order of the SQL.
 */
#include "Services/History/SqliteBinder.h"

#include <climits>

#include "Models/History/UnixTime.h"

namespace pelmox {

SqliteBinder SqliteBinder::reusing(sqlite3_stmt* statement) {
    // Reset comes first because SQLite refuses to bind on a statement that is still being stepped.
    // Reset alone keeps the old values, hence the separate clearing.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return SqliteBinder(statement);
}

SqliteBinder& SqliteBinder::real(double value) {
    sqlite3_bind_double(statement_, next_++, value);
    return *this;
}

SqliteBinder& SqliteBinder::optionalReal(const std::optional<double>& value) {
    // An absent value still takes up its position, so the parameters after it do not shift.
    return value ? real(*value) : null();
}

SqliteBinder& SqliteBinder::integer(std::int64_t value) {
    sqlite3_bind_int64(statement_, next_++, value);
    return *this;
}

SqliteBinder& SqliteBinder::optionalInteger(const std::optional<std::int64_t>& value) {
    return value ? integer(*value) : null();
}

SqliteBinder& SqliteBinder::integer32(std::int32_t value) {
    sqlite3_bind_int(statement_, next_++, value);
    return *this;
}

SqliteBinder& SqliteBinder::flag(bool value) { return integer32(value ? 1 : 0); }

SqliteBinder& SqliteBinder::text(std::string_view value) {
    if (value.size() > static_cast<std::size_t>(INT_MAX)) {
        // Too long for SQLite's length argument; binding a cut text would store a lie.
        sqlite3_bind_null(statement_, next_++);
        return *this;
    }
    // The copy is needed for temporaries such as an id's string, which is destroyed before the
    // statement is stepped.
    sqlite3_bind_text(statement_, next_++, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteBinder& SqliteBinder::optionalText(const std::optional<std::string>& value) {
    return value ? text(*value) : null();
}

SqliteBinder& SqliteBinder::date(WallTime value) { return real(unixSeconds(value)); }

SqliteBinder& SqliteBinder::quality(HistoricalValueQuality value) {
    return text(rawValue(value));
}

SqliteBinder& SqliteBinder::null() {
    sqlite3_bind_null(statement_, next_++);
    return *this;
}

}  // namespace pelmox
