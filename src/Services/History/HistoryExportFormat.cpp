/*
 * Builds the text of single cells by appending to the caller's string, so a row of many cells
 * grows one buffer; the variants that return a string wrap the appending ones. CSV text goes
 * through the shared UTF-8 repair, while JSON text is repaired in its own byte loop, since it has
 * to be escaped in the same pass. Finite numbers start from the shortest round-trip digits of
 * to_chars, which are rearranged into a plain decimal where the magnitude allows it.
 */
#include "Services/History/HistoryExportFormat.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Values/NumericConversion.h"
#include "Platform/Values/UTF8.h"

namespace pelmox::HistoryExportFormat {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Above this magnitude consecutive doubles are more than 2 apart, so a plain decimal text
// would suggest digits that carry no meaning.
constexpr double kLargestPlainMagnitude = 18014398509481984.0;  // 2^54

// Looks at the first byte only: "a=b" needs no guard, but "-5" held as text does.
bool needsFormulaGuard(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return true;
        default: return false;
    }
}

// `digits` d1 d2 … dn stand for d1.d2…dn × 10^exponent, with |value| in the plain range.
void appendPlainForm(std::string& out, std::string_view digits, int exponent) {
    // Digits "5" with exponent -3 give "0." plus two zeros plus "5", so "0.005".
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // Too few digits to reach the decimal point: "12" with exponent 3 needs four integer digits
    // and becomes "1200.0".
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
        return;
    }
    // Digits "125" with exponent 1 are split after two digits and give "12.5".
    out += digits.substr(0, integerDigits);
    out += '.';
    out += digits.substr(integerDigits);
}

}  // namespace

std::string csvEscape(std::string_view text) {
    std::string out;
    appendCsvEscaped(out, text);
    return out;
}

void appendCsvEscaped(std::string& out, std::string_view text) {
    const bool guard = needsFormulaGuard(text);
    // A guarded text is quoted even without a special character, and the apostrophe goes inside
    // the quotes: =A1 becomes "'=A1".
    const bool quote = guard || text.find_first_of(",\"\n\r") != std::string_view::npos;
    if (!quote) {
        appendValidUTF8(out, text);
        return;
    }
    out += '"';
    if (guard) out += '\'';
    std::size_t begin = 0;
    // Copies the runs between double quotes, each repaired by itself. Cutting there cannot split a
    // valid character, because the byte of a double quote never occurs inside a multi-byte UTF-8
    // sequence.
    for (std::size_t quoteAt = text.find('"'); quoteAt != std::string_view::npos;
         quoteAt = text.find('"', begin)) {
        appendValidUTF8(out, text.substr(begin, quoteAt - begin));
        out += "\"\"";
        begin = quoteAt + 1;
    }
    appendValidUTF8(out, text.substr(begin));
    out += '"';
}

std::string realText(double value) {
    std::string out;
    appendRealText(out, value);
    return out;
}

void appendRealText(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const double magnitude = std::fabs(value);
    // Zero lies below 1e-4 but must not take the exponent form; it goes on to the plain form and
    // gives "0.0".
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude > kLargestPlainMagnitude)) {
        out += scientific;  // to_chars already writes "1e-05" and "1.25e+17"
        return;
    }
    // Split "-d.ddde±xx" into sign, digits and exponent.
    std::string_view rest = scientific;
    if (rest.front() == '-') {
        out += '-';
        rest.remove_prefix(1);
    }
    const std::size_t e = rest.find('e');
    std::array<char, 32> digitBuffer{};  // at most 17 significant digits
    std::size_t digitCount = 0;
    // Drops the point, so "1.25e+01" leaves the digits "125" and the exponent 1.
    for (char c : rest.substr(0, e)) {
        if (c != '.' && digitCount < digitBuffer.size()) digitBuffer[digitCount++] = c;
    }
    const std::string_view digits(digitBuffer.data(), digitCount);
    int exponent = 0;
    std::string_view exponentText = rest.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign; with the plus left in place it would fail
    // and leave the exponent at 0.
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    appendPlainForm(out, digits, exponent);
}

std::string isoText(double seconds) {
    std::string out;
    appendIsoText(out, seconds);
    return out;
}

void appendIsoText(std::string& out, double seconds) {
    using namespace std::chrono;
    // Floor, not truncation, so that times before 1970 also round down: -0.5 becomes -1, which is
    // 1969-12-31T23:59:59Z.
    const auto whole = roundedInteger<std::int64_t>(std::floor(seconds));
    // Years 0 to 9999 keep the fixed four-digit form.
    if (!whole || *whole < -62167219200 || *whole > 253402300799) return;
    const sys_seconds instant{std::chrono::seconds(*whole)};
    // Rounds towards the past as well, which keeps the time of day between 00:00:00 and 23:59:59
    // for negative instants.
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    std::array<char, 32> buffer{};
    const int length = std::snprintf(
        buffer.data(), buffer.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    if (length > 0) out.append(buffer.data(), static_cast<std::size_t>(length));
}

void appendValidUTF8(std::string& out, std::string_view text) { appendRepairedUTF8(out, text); }

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            // No valid sequence starts here. Only one byte is skipped, so the next byte gets its
            // own chance to begin a character.
            if (length == 0) {
                out += kReplacementCharacter;
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    out += '"';
}

}  // namespace pelmox::HistoryExportFormat
