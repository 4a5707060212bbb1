#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Models/History/HistoricalValueQuality.h"
#include "Models/History/PowerSessionMode.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Reads the columns of the current row of a stepped statement (the step returned SQLITE_ROW),
// by index from 0, with the history's reading conventions. Does not own the statement; valid
// until the next step, reset or finalize.
class SqliteRowReader {
public:
    explicit SqliteRowReader(sqlite3_stmt* statement) : statement_(statement) {}

    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

    // A plain number: NULL reads as 0.
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::int32_t integer32(int column) const { return sqlite3_column_int(statement_, column); }
    // An INTEGER read as 32-bit, true when not 0.
    bool flag(int column) const { return integer32(column) != 0; }

    // Absent when NULL.
    std::optional<double> optionalReal(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::optional<std::string> optionalText(int column) const;
    // The text without a copy (empty for NULL); valid until the row changes.
    std::string_view textView(int column) const;

    // Seconds since 1970 as an instant; NULL and unrepresentable values read as 1970.
    WallTime date(int column) const;

    // NULL or a text outside the six grades reads as unavailable.
    HistoricalValueQuality quality(int column) const;
    // NULL or a text outside the six modes reads as legacy.
    PowerSessionMode sessionMode(int column) const;

private:
    sqlite3_stmt* statement_;
};

}  // namespace pelmox
