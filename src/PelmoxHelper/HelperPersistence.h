#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "Helper/HelperState.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Keeps the helper's state in "state.json" in its state directory, so that the charge limit
// and the crash-recovery flags survive restarts. Writes are durable and atomic: umask 077, a
// 0700 directory that must be a real directory owned by this user, an exclusive 0600
// "state.json.tmp" (never through a symbolic link), fsync, rename, fsync of the directory and
// a byte-for-byte read-back. Reading never fails: a missing or damaged file gives
// HelperState::empty().
//
// Called only from the helper's SMC queue (and at boot); no lock. A write changes the process
// umask for its duration.
class HelperPersistence {
public:
    static constexpr const char* stateFileName = "state.json";
    static constexpr const char* tempFileName = "state.json.tmp";
    static constexpr const char* mismatchDomain = "com.pelmox.app.helper.persistence";

    // The error under a PersistenceError: an operating-system error (domain "POSIX", code
    // errno, the system's message), a read-back mismatch (mismatchDomain, code -1), or an
    // encoding failure (no domain).
    struct UnderlyingError {
        std::string domain;
        int code = 0;
        std::string localizedDescription;

        static UnderlyingError posix(int errorNumber);
        // `Error Domain=<domain> Code=<code> "<localizedDescription>"`, or the bare text
        // without a domain.
        std::string description() const;
    };

    class PersistenceError : public std::runtime_error {
    public:
        enum class Case { directoryCreate, write, rename, verify };

        PersistenceError(Case kind, UnderlyingError underlying);

        Case kind() const { return kind_; }
        const UnderlyingError& underlying() const { return underlying_; }
        std::string description() const { return what(); }

    private:
        Case kind_;
        UnderlyingError underlying_;
    };

    struct LoadResult {
        enum class Case { loaded, corrupt, missing };
        Case kind = Case::missing;
        HelperState state;  // loaded
        std::string error;  // corrupt: what went wrong
    };

    struct Options {
        // Replaces renameat(2) within the state directory (tests make the replace step fail).
        std::function<int(int dirfd, const char* from, const char* to)> renameAt;
    };

    explicit HelperPersistence(std::filesystem::path directory, Options options = {});

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path stateFile() const { return directory_ / stateFileName; }

    // The stored state, or HelperState::empty() with one log line when it is missing or
    // unusable. The damaged file is left for the next write to replace. `outcome`, when given,
    // learns which it was.
    HelperState read(LoadResult::Case* outcome = nullptr) const;
    // Throws PersistenceError for the first step that fails; the state file is never left
    // half-written, and after a failed rename it still holds the last durable state.
    void write(const HelperState& state);
    LoadResult loadState() const;

private:
    int ensureDirectory() const;

    Logger log_{"com.pelmox.app.helper", "Persistence"};
    std::filesystem::path directory_;
    Options options_;
};

}  // namespace pelmox
