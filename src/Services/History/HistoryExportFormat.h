#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// The texts of exported cells. Pure functions, locale-free, safe from any thread.
namespace HistoryExportFormat {

// One CSV text field. A text that a spreadsheet would run as a formula (first character "=",
// "+", "-", "@", tab or carriage return) gets a single quote in front; such a text, or one
// holding a comma, double quote, line feed or carriage return, is wrapped in double quotes
// with inner double quotes doubled. Anything else comes back unchanged. Numbers never pass
// through here, so negative numbers stay unquoted.
std::string csvEscape(std::string_view text);
void appendCsvEscaped(std::string& out, std::string_view text);

// The shortest decimal text that reads back as the same double: integral values end in ".0",
// magnitudes below 1e-4 or above 2^54 use exponent form ("3.0", "12.5", "0.1", "1e-05",
// "1.2345678901234568e+17"). Non-finite values give "nan", "inf" or "-inf".
std::string realText(double value);
void appendRealText(std::string& out, double value);

// Seconds since 1970 as an ISO 8601 internet date-time in UTC, whole seconds (rounded down),
// "Z" suffix: 2024-05-01T12:34:56Z. Empty for a value no calendar date can hold.
std::string isoText(double seconds);
void appendIsoText(std::string& out, double seconds);

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, so that
// names taken from other programs cannot make an export invalid.
void appendValidUTF8(std::string& out, std::string_view text);

// `text` as a JSON string literal, quotes included, control characters escaped, invalid UTF-8
// replaced as above.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace HistoryExportFormat
}  // namespace pelmox
