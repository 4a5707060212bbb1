/*
 * Keeps recent log entries in a bounded queue. Once install() has added the store as a sink,
 * write() appends entries and drops the oldest when full, while entries() copies out matches under
 * the same lock.
 */
#include "Platform/Diagnostics/InProcessLogStore.h"

namespace pelmox {

std::shared_ptr<InProcessLogStore> InProcessLogStore::install(std::size_t capacity) {
    auto store = std::make_shared<InProcessLogStore>(capacity);
    LogSystem::addSink(store);
    return store;
}

void InProcessLogStore::uninstall() {
    LogSystem::removeSink(shared_from_this());
}

void InProcessLogStore::write(const LogEntry& entry) {
    std::lock_guard lock(mutex_);
    // Without this check a capacity of zero would equal the empty queue's size and pop from it.
    if (capacity_ == 0) return;
    if (entries_.size() == capacity_) entries_.pop_front();
    entries_.push_back(StoredLogEntry{entry.time, entry.level, entry.subsystem, entry.category, entry.redactedMessage});
}

std::vector<StoredLogEntry> InProcessLogStore::entries(const LogQuery& query) const {
    std::lock_guard lock(mutex_);
    std::vector<StoredLogEntry> matching;
    for (const auto& entry : entries_) {
        if (query.matches(entry)) matching.push_back(entry);
    }
    return matching;
}

}  // namespace pelmox
