/*
 * Turns plain values into JSON, with null for what is absent or not finite, and converts between
 * clock dates and their text form. The parser walks the text once with a cursor that its helpers
 * share: each reads at `at` and moves it past what it accepted, so they must be called in the
 * order of the text. The first required piece that does not fit ends the parse without a value.
 */
#include "Services/MCP/SnapshotValues.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace pelmox::SnapshotValues {
namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `at`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The cursor moves only once all digits are read, so a failed call leaves it where it was.
    at += count;
    return value;
}

// A mismatch leaves the cursor alone, which lets callers probe for an optional character such as
// the point of a fraction or the "Z".
bool expect(std::string_view text, std::size_t& at, char wanted) {
    if (at >= text.size() || text[at] != wanted) return false;
    ++at;
    return true;
}

// Nanoseconds of a fraction ".d+" at `at` (the point already read); up to nine digits count,
// further ones are read and dropped.
std::optional<nanoseconds> fraction(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    std::int64_t nanos = 0;
    // The first digit is worth a tenth of a second in nanoseconds, so ".25" gives 200,000,000 +
    // 50,000,000. After nine digits integer division has brought the scale to 0, and further
    // digits add nothing.
    std::int64_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        nanos += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
    }
    if (at == start) return std::nullopt;
    return nanoseconds(nanos);
}

// The zone designator: "Z" or "±HH:MM", as an offset east of UTC.
std::optional<minutes> zoneOffset(std::string_view text, std::size_t& at) {
    if (expect(text, at, 'Z')) return minutes(0);
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const auto hours = digits(text, at, 2);
    if (!hours || !expect(text, at, ':')) return std::nullopt;
    const auto mins = digits(text, at, 2);
    if (!mins || *hours > 23 || *mins > 59) return std::nullopt;
    // "-05:30" gives -330 minutes. parseISO subtracts the offset, so 08:00 at that offset becomes
    // 13:30 UTC.
    return minutes(sign * (*hours * 60 + *mins));
}

}  // namespace

JSONValue unavailable(std::string_view reason) {
    return JSONValue::object({{"available", false}, {"reason", std::string(reason)}});
}

JSONValue num(double value) { return std::isfinite(value) ? JSONValue(value) : JSONValue(nullptr); }

JSONValue num(std::int64_t value) { return JSONValue(value); }

// Goes through the double overload, so a present but non-finite value becomes null too.
JSONValue num(const std::optional<double>& value) { return value ? num(*value) : JSONValue(nullptr); }

JSONValue num(const std::optional<std::int64_t>& value) {
    return value ? JSONValue(*value) : JSONValue(nullptr);
}

JSONValue str(const std::optional<std::string>& value) {
    return value ? JSONValue(*value) : JSONValue(nullptr);
}

std::string isoText(WallTime date) {
    // floor rounds towards the past even before 1970, which keeps the time of day from going
    // negative: one millisecond before the epoch reads 1969-12-31T23:59:59.999Z.
    const auto millis = floor<milliseconds>(date);
    const auto day = floor<days>(millis);
    const year_month_day ymd{day};
    const hh_mm_ss time{millis - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return buffer;
}

JSONValue iso(WallTime date) { return JSONValue(isoText(date)); }

std::optional<WallTime> parseISO(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const std::string_view input = *text;
    std::size_t at = 0;
    const auto yearValue = digits(input, at, 4);
    if (!yearValue || !expect(input, at, '-')) return std::nullopt;
    const auto monthValue = digits(input, at, 2);
    if (!monthValue || !expect(input, at, '-')) return std::nullopt;
    const auto dayValue = digits(input, at, 2);
    if (!dayValue || !expect(input, at, 'T')) return std::nullopt;
    const auto hourValue = digits(input, at, 2);
    if (!hourValue || !expect(input, at, ':')) return std::nullopt;
    const auto minuteValue = digits(input, at, 2);
    if (!minuteValue || !expect(input, at, ':')) return std::nullopt;
    const auto secondValue = digits(input, at, 2);
    if (!secondValue) return std::nullopt;
    nanoseconds fractionPart{0};
    if (expect(input, at, '.')) {
        const auto parsed = fraction(input, at);
        if (!parsed) return std::nullopt;
        fractionPart = *parsed;
    }
    // The zone is mandatory, and the cursor must then stand at the end, so trailing text is
    // refused.
    const auto offset = zoneOffset(input, at);
    if (!offset || at != input.size()) return std::nullopt;

    const year_month_day date{year(*yearValue), month(unsigned(*monthValue)), day(unsigned(*dayValue))};
    // ok() rejects dates the calendar lacks, such as February 30. Hour 24 and a leap second
    // written as 60 are refused as well.
    if (!date.ok() || *hourValue > 23 || *minuteValue > 59 || *secondValue > 59) return std::nullopt;
    // Whole seconds first: every four-digit year fits them, while nanoseconds overflow outside
    // 1678...2262.
    const sys_seconds whole = sys_days(date) + hours(*hourValue) + minutes(*minuteValue) +
                              seconds(*secondValue) - *offset;
    const std::int64_t unix = whole.time_since_epoch().count();
    if (unix < earliestRangeUnixSeconds) return WallTime(seconds(earliestRangeUnixSeconds));
    // The bound itself takes this branch too, so a fraction on it is dropped and no result lies
    // beyond the bound.
    if (unix >= latestRangeUnixSeconds) return WallTime(seconds(latestRangeUnixSeconds));
    return WallTime(seconds(unix)) + duration_cast<WallTime::duration>(fractionPart);
}

}  // namespace pelmox::SnapshotValues
