/*
 * Turns the columns of a statement's current row into the history's value types. Optional readers
 * keep NULL apart from a stored value, while the others replace it with a default.
 */
#include "Services/History/SqliteRowReader.h"

#include "Models/History/UnixTime.h"

namespace pelmox {

std::optional<double> SqliteRowReader::optionalReal(int column) const {
    // SQLite reads NULL as 0.0, so without this test an absent figure would look like a real zero.
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<std::int64_t> SqliteRowReader::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::optional<std::string> SqliteRowReader::optionalText(int column) const {
    // The type is asked before the text is fetched, since fetching may convert the value and leave
    // its type undefined.
    if (isNull(column)) return std::nullopt;
    return std::string(textView(column));
}

std::string_view SqliteRowReader::textView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return {};
    // The length is read after the text, as SQLite asks, so that it counts the converted bytes.
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

WallTime SqliteRowReader::date(int column) const {
    return dateFromUnixSeconds(real(column)).value_or(WallTime{});
}

HistoricalValueQuality SqliteRowReader::quality(int column) const {
    return qualityFromStored(textView(column));
}

PowerSessionMode SqliteRowReader::sessionMode(int column) const {
    return fromRawValue<PowerSessionMode>(textView(column)).value_or(PowerSessionMode::legacy);
}

}  // namespace pelmox
