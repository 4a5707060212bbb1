/*
 * Loads the stored helper state at construction, drops what belonged to the process before, and
 * then serves reads and changes of the in-memory copy under one mutex. persist() writes a
 * snapshot, so the file work runs without that mutex held. A failed rename leads into
 * revertToDurableState(), which replaces memory with what the file holds.
 */
#include "PelmoxHelper/HelperStateStore.h"

#include <exception>

namespace pelmox {
namespace {

HelperState stateAtBoot(HelperState stored, std::optional<std::string> version) {
    stored.lastDischargeAbortReason.reset();
    stored.lastDischargeAbortAt.reset();
    stored.topUpActive = false;
    stored.helperVersion = std::move(version);
    return stored;
}

}  // namespace

HelperStateStore::HelperStateStore(const Logger& log, std::filesystem::path directory,
                                   HelperPersistence::Options options, std::optional<std::string> helperVersion,
                                   std::function<void(const HelperState&)> onReverted)
    : log_(log), persistence_(std::move(directory), std::move(options)), onReverted_(std::move(onReverted)) {
    // Starts as missing, so loadedAtBoot_ becomes true only if the read reports a loaded file.
    auto stored = HelperPersistence::LoadResult::Case::missing;
    state_ = stateAtBoot(persistence_.read(&stored), std::move(helperVersion));
    loadedAtBoot_ = stored == HelperPersistence::LoadResult::Case::loaded;
}

HelperState HelperStateStore::snapshot() const {
    std::lock_guard lock(lock_);
    return state_;
}

void HelperStateStore::mutate(const std::function<void(HelperState&)>& change) {
    std::lock_guard lock(lock_);
    // The mutex is not recursive: `change` must not call back into snapshot(), mutate() or
    // persist().
    change(state_);
}

void HelperStateStore::persist() {
    const HelperState current = snapshot();
    try {
        persistence_.write(current);
    } catch (const HelperPersistence::PersistenceError& error) {
        log_.fault("persistence.write failed: {}", error.description());
        // After any other failure memory keeps the newer state, which the next persist() tries to
        // write again.
        if (error.kind() == HelperPersistence::PersistenceError::Case::rename) revertToDurableState();
    } catch (const std::exception& error) {
        log_.fault("persistence.write failed: {}", error.what());
    }
}

void HelperStateStore::revertToDurableState() {
    const HelperState durable = persistence_.read();
    {
        std::lock_guard lock(lock_);
        state_ = durable;
    }
    log_.notice("persistence rename failure — reverted in-memory state to last durable snapshot");
    // Runs after the lock is released, so the callback may use snapshot() or mutate().
    if (onReverted_) onReverted_(durable);
}

}  // namespace pelmox
