#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Values/NumberText.h"

namespace pelmox {

// Reads the known keys of one JSON object of the machine file: a missing key keeps the caller's
// value, a key of the wrong kind throws std::invalid_argument naming its full path
// ("usbDevices[0].devices[1].hubPort"). The object must outlive the reader.
class MachineFieldReader {
public:
    using json = nlohmann::json;

    MachineFieldReader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    // The reader of the object under `key`; an empty object when the key is missing.
    static MachineFieldReader child(const MachineFieldReader& parent, const char* key) {
        static const json empty = json::object();
        const json* value = parent.find(key);
        if (value != nullptr && !value->is_object()) parent.fail(key, "an object");
        return MachineFieldReader(value ? *value : empty, parent.path_ + key + ".");
    }

    void read(const char* key, bool& out) const {
        const json* v = find(key);
        if (v == nullptr) return;
        if (!v->is_boolean()) fail(key, "true or false");
        out = v->get<bool>();
    }
    void read(const char* key, std::int64_t& out) const {
        const json* v = find(key);
        if (v == nullptr) return;
        if (!v->is_number_integer()) fail(key, "an integer");
        out = v->get<std::int64_t>();
    }
    void read(const char* key, double& out) const {
        const json* v = find(key);
        if (v == nullptr) return;
        if (!v->is_number() || !std::isfinite(v->get<double>())) fail(key, "a finite number");
        out = v->get<double>();
    }
    void read(const char* key, std::string& out) const {
        const json* v = find(key);
        if (v == nullptr) return;
        if (!v->is_string()) fail(key, "a string");
        out = v->get<std::string>();
    }
    // As read(), then `low` <= value <= `high`, or std::invalid_argument naming the key and the
    // range. The caller's value when the key is missing must lie in the range too.
    void readInRange(const char* key, std::int64_t& out, std::int64_t low, std::int64_t high) const {
        read(key, out);
        requireInRange(key, out, low, high);
    }
    void readInRange(const char* key, double& out, double low, double high) const {
        read(key, out);
        requireInRange(key, out, low, high);
    }
    void requireInRange(const char* key, double value, double low, double high) const {
        if (!(value >= low && value <= high)) fail(key, rangeText(low, high).c_str());
    }
    void requireInRange(const char* key, std::int64_t value, std::int64_t low, std::int64_t high) const {
        if (value < low || value > high) fail(key, rangeText(low, high).c_str());
    }

    // "in 0...100", as the messages give a range.
    static std::string rangeText(std::int64_t low, std::int64_t high) {
        return "in " + std::to_string(low) + "..." + std::to_string(high);
    }
    static std::string rangeText(double low, double high) {
        return "in " + formatShortest(low) + "..." + formatShortest(high);
    }

    // Optional fields: a missing key (or null) leaves no value.
    template <typename T>
    void read(const char* key, std::optional<T>& out) const {
        const json* v = find(key);
        if (v == nullptr || v->is_null()) {
            out.reset();
            return;
        }
        T value{};
        read(key, value);
        out = std::move(value);
    }

    // The array under `key`, or nullptr when the key is missing; anything but an array throws.
    const json* array(const char* key) const {
        const json* v = find(key);
        if (v != nullptr && !v->is_array()) fail(key, "an array");
        return v;
    }

    const json* find(const char* key) const {
        if (!object_.is_object()) return nullptr;
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    [[noreturn]] void fail(const std::string& key, const char* expected) const {
        throw std::invalid_argument("machine file: \"" + path_ + key + "\" must be " + expected);
    }

    static void require(bool condition, const std::string& message) {
        if (!condition) throw std::invalid_argument("machine file: " + message);
    }

    const std::string& path() const { return path_; }

private:
    const json& object_;
    std::string path_;
};

}  // namespace pelmox
