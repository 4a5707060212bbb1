#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pelmox {

// The user's preferences: one JSON object in one file (defaults.json), directory 0700, file
// 0600, replaced atomically on every change. Thread-safe. A file that cannot be read as a JSON
// object (not JSON, nested deeper than jsonMaxDepth, larger than maxFileBytes, not a regular
// file) is moved aside (never deleted), and the store starts empty.
class UserDefaults {
public:
    // Far above what the settings take; a larger file is refused, and never written.
    static constexpr std::size_t maxFileBytes = 4u << 20;

    explicit UserDefaults(std::filesystem::path file);

    // The application's store at Paths::fromEnvironment().defaultsFile().
    static UserDefaults& standard();

    const std::filesystem::path& file() const { return file_; }

    std::optional<nlohmann::json> value(std::string_view key) const;
    // Typed reads: a value of another JSON type counts as missing (logged once per key, and
    // again after the key was set anew).
    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;

    // Store and persist. False when the file could not be written (the change stays in memory
    // and is logged at error level).
    bool set(std::string_view key, nlohmann::json value);
    bool remove(std::string_view key);
    // Removes every key: the application's whole preferences domain.
    bool removeAll();

    // Re-reads the file, replacing what is in memory.
    void reload();

private:
    bool persistLocked();
    void loadLocked();
    // The value at `key` when it has the type `is` tests for; a value of another type is logged.
    std::optional<nlohmann::json> typedValue(std::string_view key, bool (nlohmann::json::*is)() const noexcept,
                                             const char* expected) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    // Keys whose value of the wrong type was logged; a key leaves when its value changes.
    mutable std::set<std::string, std::less<>> reportedMistypedKeys_;
};

}  // namespace pelmox
