#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Diagnostics/LogStore.h"

namespace pelmox {

// The running process's own recent log: the last `capacity` entries logged through LogSystem,
// private values redacted. Stands in for the system's in-process log store when the log tool
// cannot be used; it sees only this process, and only since it was installed. Thread-safe.
class InProcessLogStore final : public LogSink, public std::enable_shared_from_this<InProcessLogStore> {
public:
    static constexpr std::size_t defaultCapacity = 20'000;

    explicit InProcessLogStore(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

    // A store that LogSystem feeds from now on (until uninstall()).
    static std::shared_ptr<InProcessLogStore> install(std::size_t capacity = defaultCapacity);
    void uninstall();

    void write(const LogEntry& entry) override;

    // The kept entries that match, oldest first.
    std::vector<StoredLogEntry> entries(const LogQuery& query) const;

private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<StoredLogEntry> entries_;
};

}  // namespace pelmox
