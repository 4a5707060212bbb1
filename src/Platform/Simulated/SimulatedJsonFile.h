#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Files/DirectoryWatch.h"
#include "Platform/Files/FileIdentity.h"
#include "Platform/Files/WakeableRepetition.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedWatchMode.h"

namespace pelmox {

// A JSON document in a file of the simulated Mac's directory that a person may edit while the
// program runs. read() parses it again only when the file changed on disk, and looks at the file
// only after a watch of its directory counted a change there (see watch()); a file
// that is missing reads as no document, one that cannot be read (not JSON, nested deeper than
// jsonMaxDepth, larger than maxFileBytes, not a regular file) as no document too, with the reason
// (logged once per change). write() replaces it atomically (0600); update() changes a readable
// or missing file and never touches one that cannot be read. Each change, seen by a read or made
// by a write, counts one generation up, so any number of readers can tell what is new to them.
// Thread-safe.
class SimulatedJsonFile {
public:
    static constexpr std::size_t maxFileBytes = 1 << 20;

    SimulatedJsonFile(std::filesystem::path file, std::string category);

    struct Read {
        std::optional<nlohmann::json> document;
        std::uint64_t generation = 0;
        bool changed = false;  // this read saw the change
        std::string problem;   // why a file that exists gave no document; empty otherwise
    };
    Read read();
    // The generation after the same look at the file, without copying the document: for
    // watchers that only want to know whether it changed.
    std::uint64_t generation();

    // Returns an error description, or no value.
    std::optional<std::string> write(const nlohmann::json& document);

    // Looks at the file afresh and writes back what `edit` makes of its document (an empty
    // object when the file is missing), so that members `edit` does not know stay as they are;
    // an unchanged document is not written.
    // Nothing is written when the file exists but cannot be read, or is not an object, or
    // `edit` returns a problem: the reason is returned instead.
    using Edit = std::function<std::optional<std::string>(nlohmann::json& document)>;
    std::optional<std::string> update(const Edit& edit);

    const std::filesystem::path& path() const { return file_; }

    // Calls `look` on the clock's thread while it returns true: a second after this call, then
    // every second (each up to a second late, to share the clock's wake-ups), or with onEvents
    // whenever the watch of the folder tells of a change (every second again while it cannot
    // watch). An onEvents watch lasts as long as the caller holds what this returns.
    std::shared_ptr<WakeableRepetition> watch(const std::shared_ptr<Clock>& clock, SimulatedWatchMode mode,
                                              std::function<bool()> look);

private:
    // Looks at the file (after a watched change, or always with `force`) and parses it again
    // when it changed; whether it had.
    bool refreshLocked(bool force = false);
    std::optional<std::string> writeLocked(const nlohmann::json& document);

    const std::filesystem::path file_;
    Logger log_;
    std::shared_ptr<DirectoryWatch> watch_;
    std::mutex mutex_;
    DirectoryWatchCursor lookCursor_;
    std::optional<FileIdentity> seen_;
    std::optional<nlohmann::json> document_;
    std::string problem_;
    std::uint64_t generation_ = 0;
};

// Readers of the members of such a document: a missing member gives `fallback`; one of the
// wrong kind throws std::invalid_argument naming `file` and the member.
template <typename T>
using NamedValues = std::pair<T, const char*>;

template <typename T, std::size_t N>
T namedMember(const nlohmann::json& document, const char* key, const std::array<NamedValues<T>, N>& names,
              T fallback, std::string_view file) {
    auto found = document.find(key);
    if (found == document.end()) return fallback;
    std::string expected;
    for (const auto& [value, name] : names) {
        if (found->is_string() && *found == name) return value;
        expected += (expected.empty() ? "" : ", ") + std::string(name);
    }
    throw std::invalid_argument(std::string(file) + ": \"" + key + "\" must be one of " + expected);
}

template <typename T, std::size_t N>
const char* nameOf(T value, const std::array<NamedValues<T>, N>& names) {
    for (const auto& [candidate, name] : names) {
        if (candidate == value) return name;
    }
    return names.front().second;
}

inline bool boolMember(const nlohmann::json& document, const char* key, bool fallback, std::string_view file) {
    auto found = document.find(key);
    if (found == document.end()) return fallback;
    if (!found->is_boolean()) throw std::invalid_argument(std::string(file) + ": \"" + key + "\" must be true or false");
    return found->get<bool>();
}

}  // namespace pelmox
