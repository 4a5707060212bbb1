/*
 * Converts the "system" object of a machine document to a SimulatedSystemState and back. Reading
 * starts from the defaults, replaces just the members that are present and stops at the first bad
 * one with an exception, so no partly read state reaches the caller. The version is checked on
 * reading but kept as text, and version() parses it again on each call.
 */
#include "Platform/Simulated/SimulatedSystemState.h"

#include <charconv>
#include <stdexcept>

namespace pelmox {
namespace {

using nlohmann::json;

// Does not return, so callers can use a checked value straight after the call. For "asleep" the
// message ends in "system.asleep" must be true or false.
[[noreturn]] void fail(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("machine file: \"system.") + key + "\" must be " +
                                expected);
}

const json* find(const json& object, const char* key) {
    // The pointer refers into `object` and is good only while that document lives and the member
    // stays in place.
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void readFlag(const json& object, const char* key, bool& out) {
    const json* v = find(object, key);
    if (v == nullptr) return;
    // A JSON null counts as present and is rejected; only an absent member leaves `out` at its
    // default.
    if (!v->is_boolean()) fail(key, "true or false");
    out = v->get<bool>();
}

}  // namespace

std::optional<OperatingSystemVersion> parseOperatingSystemVersion(const std::string& text) {
    int parts[3] = {0, 0, 0};
    std::size_t count = 0;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        // For "26.2" the first round reads 26 and steps over the dot, the second reads 2 and
        // reaches the end, and the third part stays 0. "26." fails here because no digits follow
        // the dot, as does a number too large for int. from_chars accepts a minus sign, hence the
        // check for negatives.
        auto [next, error] = std::from_chars(cursor, end, parts[count]);
        if (error != std::errc() || next == cursor || parts[count] < 0) return std::nullopt;
        ++count;
        cursor = next;
        if (cursor == end) return OperatingSystemVersion{parts[0], parts[1], parts[2]};
        if (*cursor != '.') return std::nullopt;
        ++cursor;
    }
    return std::nullopt;
}

std::optional<ThermalState> thermalStateFromRawValue(std::string_view text) {
    for (auto state : {ThermalState::nominal, ThermalState::fair, ThermalState::serious,
                       ThermalState::critical}) {
        if (rawValue(state) == text) return state;
    }
    return std::nullopt;
}

SimulatedSystemState SimulatedSystemState::fromJson(const json& machineDocument) {
    SimulatedSystemState state;
    const json* object = machineDocument.is_object() ? find(machineDocument, member) : nullptr;
    if (object == nullptr) return state;
    if (!object->is_object())
        throw std::invalid_argument("machine file: \"system\" must be an object");
    if (const json* v = find(*object, "osVersion")) {
        if (!v->is_string() || !parseOperatingSystemVersion(v->get<std::string>())) {
            fail("osVersion", "a version such as \"26.2\"");
        }
        // Keeps the text as given, so "26.2" is written back as "26.2" and not as "26.2.0".
        state.osVersion = v->get<std::string>();
    }
    if (const json* v = find(*object, "thermalState")) {
        auto parsed =
            v->is_string() ? thermalStateFromRawValue(v->get<std::string>()) : std::nullopt;
        if (!parsed) fail("thermalState", "\"nominal\", \"fair\", \"serious\" or \"critical\"");
        state.thermalState = *parsed;
    }
    readFlag(*object, "cpuCountersStalled", state.cpuCountersStalled);
    readFlag(*object, "asleep", state.asleep);
    readFlag(*object, "lidClosed", state.lidClosed);
    readFlag(*object, "externalDisplayConnected", state.externalDisplayConnected);
    return state;
}

void SimulatedSystemState::writeJson(json& machineDocument) const {
    // operator[] adds a missing member as null, which the next line turns into an object; a
    // "system" of another kind is replaced the same way.
    json& object = machineDocument[member];
    if (!object.is_object()) object = json::object();
    object["osVersion"] = osVersion;
    object["thermalState"] = std::string(rawValue(thermalState));
    object["cpuCountersStalled"] = cpuCountersStalled;
    object["asleep"] = asleep;
    object["lidClosed"] = lidClosed;
    object["externalDisplayConnected"] = externalDisplayConnected;
}

OperatingSystemVersion SimulatedSystemState::version() const {
    // osVersion is a public field and may be set without passing fromJson, so text that does not
    // parse gives a default version instead of an exception.
    return parseOperatingSystemVersion(osVersion).value_or(OperatingSystemVersion{});
}

}  // namespace pelmox
