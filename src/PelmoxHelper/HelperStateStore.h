#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Helper/HelperState.h"
#include "PelmoxHelper/HelperPersistence.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The helper's state in memory and in its state file. Boot reads the file (defaults when it is
// missing or damaged); a top-up and an abort banner never outlive the process that had them.
//
// Threads: snapshot() and mutate() from any thread (the lock is held only around the copy or the
// change); persist() on the SMC queue. After a failed rename the file still holds the last
// durable state: memory goes back to it and `onReverted` hears of it, so that the hardware can
// follow.
class HelperStateStore {
public:
    HelperStateStore(const Logger& log, std::filesystem::path directory, HelperPersistence::Options options,
                     std::optional<std::string> helperVersion, std::function<void(const HelperState&)> onReverted);

    HelperState snapshot() const;
    void mutate(const std::function<void(HelperState&)>& change);
    // Writes the state as it is now. A failure is logged, never thrown.
    void persist();
    // Whether boot found a readable state file; without one, nothing says how the run before
    // left charging.
    bool loadedAtBoot() const { return loadedAtBoot_; }

private:
    void revertToDurableState();

    const Logger& log_;
    HelperPersistence persistence_;
    std::function<void(const HelperState&)> onReverted_;
    bool loadedAtBoot_ = false;
    mutable std::mutex lock_;
    HelperState state_;
};

}  // namespace pelmox
