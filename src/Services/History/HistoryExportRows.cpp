/*
 * Renders the current row of a SQLite statement as one CSV line or one JSON object. Both rely on
 * the result columns standing in the order of query.columns, as exportWindowStatement() selects
 * them, so one index serves both. The column kind decides first, for dates and flags; plain
 * columns go by the type SQLite reports for that very cell. JsonRowWriter prepares braces, names
 * and member order once per series, so a row only adds its values.
 */
#include "Services/History/HistoryExportRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Services/History/HistoryExportFormat.h"

namespace pelmox {
namespace {

namespace Format = HistoryExportFormat;

std::string_view exportedColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return {};
    // The byte count is asked for after the text, because fetching the text may convert the value
    // and change its length. Taking it from SQLite also keeps text with embedded zero bytes whole.
    // The view is good only until the statement moves on.
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void appendInteger(std::string& out, sqlite3_int64 value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void appendCsvRow(std::string& out, sqlite3_stmt* statement, const SeriesQuery& query) {
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        if (i > 0) out += ',';
        const int column = static_cast<int>(i);
        const int type = sqlite3_column_type(statement, column);
        // The comma is already written, so a NULL still holds its place: 1, NULL, 3 gives "1,,3".
        if (type == SQLITE_NULL) continue;
        // Here continue moves on to the next column, while break leads to the switch on the stored
        // type below.
        switch (query.columns[i].kind) {
            case ExportColumnKind::date:
                Format::appendCsvEscaped(out, Format::isoText(sqlite3_column_double(statement, column)));
                continue;
            case ExportColumnKind::flag:
                out += sqlite3_column_int(statement, column) != 0 ? "true" : "false";
                continue;
            case ExportColumnKind::plain:
                break;
        }
        switch (type) {
            case SQLITE_TEXT: Format::appendCsvEscaped(out, exportedColumnText(statement, column)); break;
            case SQLITE_FLOAT: Format::appendRealText(out, sqlite3_column_double(statement, column)); break;
            case SQLITE_INTEGER: appendInteger(out, sqlite3_column_int64(statement, column)); break;
            default: break;  // a blob has no text form
        }
    }
}

JsonRowWriter::JsonRowWriter(const SeriesQuery& query, int indent)
    : open_(std::string(static_cast<std::size_t>(indent), ' ') + "{\n"),
      close_(std::string("\n").append(static_cast<std::size_t>(indent), ' ').append("}")) {
    // Members stand two spaces deeper than the braces: an indent of 4 puts them at 6.
    const std::string memberIndent(static_cast<std::size_t>(indent) + 2, ' ');
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        std::string prefix = memberIndent;
        Format::appendJsonString(prefix, query.columns[i].name);
        prefix += " : ";
        // The column index is kept with the member, since sorting separates its position from that
        // of the result column.
        members_.push_back({static_cast<int>(i), query.columns[i].kind, std::move(prefix)});
    }
    // Sorts by the exported name, not the selected one, in byte order. The query is used only
    // during construction; the writer keeps no reference to it.
    std::sort(members_.begin(), members_.end(), [&](const Member& a, const Member& b) {
        return std::strcmp(query.columns[static_cast<std::size_t>(a.column)].name,
                           query.columns[static_cast<std::size_t>(b.column)].name) < 0;
    });
}

void JsonRowWriter::append(std::string& out, sqlite3_stmt* statement) const {
    out += open_;
    bool first = true;
    for (const Member& member : members_) {
        if (!first) out += ",\n";
        first = false;
        out += member.prefix;
        const int type = sqlite3_column_type(statement, member.column);
        if (type == SQLITE_NULL) {
            out += "null";
            continue;
        }
        if (member.kind == ExportColumnKind::date) {
            // A time outside the years isoText() can express gives an empty string here, not null.
            Format::appendJsonString(out, Format::isoText(sqlite3_column_double(statement, member.column)));
            continue;
        }
        if (member.kind == ExportColumnKind::flag) {
            out += sqlite3_column_int(statement, member.column) != 0 ? "true" : "false";
            continue;
        }
        switch (type) {
            case SQLITE_TEXT: Format::appendJsonString(out, exportedColumnText(statement, member.column)); break;
            case SQLITE_FLOAT: {
                const double value = sqlite3_column_double(statement, member.column);
                // JSON has no literal for these; the history writers never store them.
                if (std::isfinite(value)) {
                    Format::appendRealText(out, value);
                } else {
                    out += "null";
                }
                break;
            }
            case SQLITE_INTEGER: appendInteger(out, sqlite3_column_int64(statement, member.column)); break;
            default: out += "null"; break;
        }
    }
    // Ends at the brace without a comma or line break; separators between objects are left to the
    // caller.
    out += close_;
}

}  // namespace pelmox
