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
// 0600, replaced atomically on every change. Thread-safe.
//
// A file whose contents were read and refused (not JSON, not an object, nested deeper than
// jsonMaxDepth, larger than maxFileBytes, not a regular file) is moved aside (never deleted),
// and the store starts empty. A file that could not be read at all (no permission, an I/O error,
// no free descriptor) is left where it is and never written over: the store runs in memory for
// this run. Either way loadNotice() says what happened, for the person to be told.
//
// A defaults.json that is a symbolic link stays one: each write replaces the file it leads to
// (atomically, in that file's folder, keeping its mode).
class UserDefaults {
public:
    // Far above what the settings take; a larger file is refused, and never written.
    static constexpr std::size_t maxFileBytes = 4u << 20;

    // What the last load found wrong with the file.
    struct LoadNotice {
        enum class Kind {
            movedAside,  // its contents were refused; kept beside it as `asidePath`
            unreadable,  // it could not be read; left as it is, and not written this run
        };
        Kind kind = Kind::unreadable;
        std::string problem;                // why, as the log says it
        std::filesystem::path asidePath;    // movedAside only; empty when the move failed

        bool operator==(const LoadNotice&) const = default;
    };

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
    // and is logged at error level; lastWriteProblem() says why).
    bool set(std::string_view key, nlohmann::json value);
    bool remove(std::string_view key);
    // Removes every key: the application's whole preferences domain.
    bool removeAll();

    // Re-reads the file, replacing what is in memory.
    void reload();

    // What the last load found wrong, if anything.
    std::optional<LoadNotice> loadNotice() const;
    // Why the last write failed; none after a write that succeeded (or before any write).
    std::optional<std::string> lastWriteProblem() const;

private:
    bool persistLocked();
    std::optional<std::string> writeLocked(const std::string& text);
    void loadLocked();
    // The value at `key` when it has the type `is` tests for; a value of another type is logged.
    std::optional<nlohmann::json> typedValue(std::string_view key, bool (nlohmann::json::*is)() const noexcept,
                                             const char* expected) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    // Keys whose value of the wrong type was logged; a key leaves when its value changes.
    mutable std::set<std::string, std::less<>> reportedMistypedKeys_;
    std::optional<LoadNotice> loadNotice_;
    std::optional<std::string> lastWriteProblem_;
};

}  // namespace pelmox
