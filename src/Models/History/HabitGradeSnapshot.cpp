/*
 * Converts a habit grade snapshot to and from JSON and ranks grade letters by ladder position.
 * Encoding stores the timestamp as seconds from the 2001 reference date, and decoding adds the
 * same offset back. Each field is decoded in its own try block, so a failure leaves with that
 * field's key on its path.
 */
#include "Models/History/HabitGradeSnapshot.h"

#include "Models/History/UnixTime.h"
#include "Models/JSONCoding.h"

namespace pelmox {
namespace {

// 2001-01-01T00:00:00Z, the reference date of the stored timestamps.
constexpr double kReferenceDateUnixSeconds = 978307200;

// Throws with an empty coding path because decode adds the key through underKey; a path set here
// would name the key twice. A null member is returned as found and then fails the type check of
// the value reader.
const nlohmann::json& requiredMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, std::string("No value associated with key ") + key);
    }
    return *found;
}

}  // namespace

// An unknown grade shares index 0 with "F", so the result alone can't tell them apart. "B" gives
// 8.
int HabitGradeSnapshot::index(std::string_view grade) {
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        if (ladder[i] == grade) return static_cast<int>(i);
    }
    return 0;
}

nlohmann::json HabitGradeSnapshot::encoded() const {
    return {
        {"timestamp", unixSeconds(timestamp) - kReferenceDateUnixSeconds},
        {"grade", grade},
        {"factors", factors},
    };
}

HabitGradeSnapshot HabitGradeSnapshot::decode(const nlohmann::json& value) {
    // Checked first so that a non-object is reported as a type mismatch and not as a missing key.
    requireObject(value);
    HabitGradeSnapshot snapshot;
    try {
        const double seconds = decodeDouble(requiredMember(value, "timestamp"));
        const auto date = dateFromUnixSeconds(seconds + kReferenceDateUnixSeconds);
        if (!date) throw DecodingError(DecodingError::Kind::dataCorrupted, "Date out of range");
        snapshot.timestamp = *date;
    } catch (const DecodingError& error) {
        throw error.underKey("timestamp");
    }
    try {
        snapshot.grade = decodeString(requiredMember(value, "grade"));
    } catch (const DecodingError& error) {
        throw error.underKey("grade");
    }
    try {
        const auto& factors = requiredMember(value, "factors");
        requireObject(factors);
        // One factor that isn't a string fails the whole snapshot.
        for (const auto& [key, text] : factors.items()) snapshot.factors[key] = decodeString(text);
    } catch (const DecodingError& error) {
        throw error.underKey("factors");
    }
    return snapshot;
}

}  // namespace pelmox
