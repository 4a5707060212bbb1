/*
 * Reads typed values from parsed JSON and reports failures as errors that carry a path to the bad
 * value. A reader throws with the reason and an empty path; each enclosing level then rethrows
 * through underKey or atIndex, so the path grows from the inside out. The KeepingValid readers
 * collect such errors in the caller's list and carry on with the next element. Dates travel as
 * double seconds from the 2001 reference date and are converted by way of 64-bit nanoseconds.
 */
#include "Models/JSONCoding.h"

#include <cmath>
#include <limits>

#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

using json = nlohmann::json;
using Kind = DecodingError::Kind;

// About 9.8e17, which fits in 64 bits, though adding it to another nanosecond count may not.
constexpr std::int64_t kReferenceDateUnixNanoseconds = 978'307'200LL * 1'000'000'000LL;

// Puts the outer step in front of the inner path. An index follows without a dot: "lowPowerRules"
// and "[2].kind" give "lowPowerRules[2].kind", while "[2]" and "kind" give "[2].kind".
std::string withPath(std::string_view outer, const std::string& inner) {
    if (inner.empty()) return std::string(outer);
    if (inner.front() == '[') return std::string(outer) + inner;
    return std::string(outer) + "." + inner;
}

std::string message(const std::string& path, const std::string& description) {
    return path.empty() ? description : path + ": " + description;
}

[[noreturn]] void typeMismatch(std::string_view expected, const json& value) {
    throw DecodingError(Kind::typeMismatch, "Expected to decode " + std::string(expected) +
                                                " but found " + value.type_name() + " instead.");
}

}  // namespace

// The base class is initialised first, so the message is built from both strings before they are
// moved into the members.
DecodingError::DecodingError(Kind kind, std::string description, std::string codingPath)
    : std::runtime_error(message(codingPath, description)),
      kind_(kind),
      description_(std::move(description)),
      codingPath_(std::move(codingPath)) {}

// Builds a new error from the bare description, so what() shows the longer path once instead of
// stacking prefixes.
DecodingError DecodingError::underKey(std::string_view key) const {
    return DecodingError(kind_, description_, withPath(key, codingPath_));
}

DecodingError DecodingError::atIndex(std::size_t index) const {
    std::string step = "[";
    step += std::to_string(index);
    step += ']';
    return DecodingError(kind_, description_, withPath(step, codingPath_));
}

void requireObject(const json& value) {
    if (!value.is_object()) typeMismatch("a dictionary", value);
}

void requireArray(const json& value) {
    if (!value.is_array()) typeMismatch("an array", value);
}

std::string decodeString(const json& value) {
    if (!value.is_string()) typeMismatch("a string", value);
    return value.get<std::string>();
}

bool decodeBool(const json& value) {
    if (!value.is_boolean()) typeMismatch("a boolean", value);
    return value.get<bool>();
}

std::int64_t decodeInt64(const json& value) {
    // The library counts unsigned numbers as integers too, so they are excluded here and
    // range-checked below. An unsigned 2^63 passes neither branch and ends in the dataCorrupted
    // throw.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsignedValue);
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        const auto whole = truncatedInteger<std::int64_t>(number);
        // Converting back and comparing rejects fractions: 3.0 gives 3, but 3.5 truncates to 3,
        // differs and is reported as corrupt.
        if (whole && static_cast<double>(*whole) == number) return *whole;
    } else {
        typeMismatch("an integer", value);
    }
    throw DecodingError(Kind::dataCorrupted,
                        "Parsed JSON number <" + value.dump() + "> does not fit in Int.");
}

double decodeDouble(const json& value) {
    if (!value.is_number()) typeMismatch("a number", value);
    const double number = value.get<double>();
    // A JSON value built in code can hold NaN or infinity even though JSON text has no notation
    // for them.
    if (!std::isfinite(number)) {
        throw DecodingError(Kind::dataCorrupted, "Parsed JSON number is not finite.");
    }
    return number;
}

UUID decodeUUID(const json& value) {
    // A value that isn't a string fails here as a type mismatch; a string that isn't a UUID is
    // dataCorrupted.
    const std::string text = decodeString(value);
    if (auto uuid = UUID::fromString(text)) return *uuid;
    throw DecodingError(Kind::dataCorrupted, "Attempted to decode UUID from invalid UUID string.");
}

std::vector<std::string> decodeStringList(const json& value) {
    std::vector<DecodingError> dropped;
    auto list = decodeStringListKeepingValid(value, dropped);
    // The whole list is read before the first bad element is reported, with its index already on
    // the path.
    if (!dropped.empty()) throw dropped.front();
    return list;
}

std::vector<std::string> decodeStringListKeepingValid(const json& value, std::vector<DecodingError>& dropped) {
    requireArray(value);
    std::vector<std::string> list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            list.push_back(decodeString(value[i]));
        } catch (const DecodingError& error) {
            // Errors are appended and `dropped` is never cleared, so one list can gather them from
            // several calls. Later elements move up in the result, but the error keeps the index
            // from the input.
            dropped.push_back(error.atIndex(i));
        }
    }
    return list;
}

std::map<std::string, std::string> decodeStringMapKeepingValid(const json& value,
                                                               std::vector<DecodingError>& dropped) {
    requireObject(value);
    std::map<std::string, std::string> map;
    for (const auto& [key, element] : value.items()) {
        try {
            map.emplace(key, decodeString(element));
        } catch (const DecodingError& error) {
            dropped.push_back(error.underKey(key));
        }
    }
    return map;
}

WallTime decodeDate(const json& value) {
    const double seconds = decodeDouble(value);
    // A finite number can still lie too far from the reference date for the clock.
    if (auto date = dateFromReferenceSeconds(seconds)) return *date;
    throw DecodingError(Kind::dataCorrupted, "Date is outside the representable range.");
}

json encodeDate(WallTime date) {
    return referenceSeconds(date);
}

double referenceSeconds(WallTime date) {
    // Subtract in integer nanoseconds first so the double keeps sub-microsecond precision.
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    const long double sinceReference = static_cast<long double>(sinceEpoch) -
                                       static_cast<long double>(kReferenceDateUnixNanoseconds);
    return static_cast<double>(sinceReference / 1e9L);
}

std::optional<WallTime> dateFromReferenceSeconds(double seconds) {
    // Rounds to the nearest nanosecond, so 0.5 s becomes 500,000,000.
    const auto nanoseconds = roundedInteger<std::int64_t>(seconds * 1e9);
    if (!nanoseconds) return std::nullopt;
    std::int64_t sinceEpoch = 0;
    // The offset is added with an overflow check because a count near the 64-bit maximum fits by
    // itself but not once moved to the 1970 epoch.
    if (__builtin_add_overflow(*nanoseconds, kReferenceDateUnixNanoseconds, &sinceEpoch)) {
        return std::nullopt;
    }
    return WallTime(
        std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(sinceEpoch)));
}

// Its errors already carry the key as their path, so readKey calls it outside its try block;
// inside, the key would be added twice. The returned reference points into `object`.
const json& requiredKey(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodingError(Kind::keyNotFound,
                            "No value associated with key \"" + std::string(key) + "\".",
                            std::string(key));
    }
    if (found->is_null()) {
        throw DecodingError(Kind::valueNotFound, "Expected a value but found null instead.",
                            std::string(key));
    }
    return *found;
}

// Treats missing and null alike. The pointer refers to the element inside `object` and must not
// outlive it.
const json* presentKey(const json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace pelmox
