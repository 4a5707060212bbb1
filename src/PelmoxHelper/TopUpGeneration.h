#pragma once

#include <cstdint>
#include <mutex>

namespace pelmox {

// Counts the changes of the charging regime (a limit set or cleared, a discharge started, a
// reset, the last client gone, a top-up started or cancelled). A top-up's watcher runs only while
// the generation it started under is the current one, so any later change supersedes it. Any
// thread.
class TopUpGeneration {
public:
    // A new generation; the one returned is current from now on.
    std::uint64_t supersede() {
        std::lock_guard lock(lock_);
        return ++generation_;
    }
    std::uint64_t current() const {
        std::lock_guard lock(lock_);
        return generation_;
    }

private:
    mutable std::mutex lock_;
    std::uint64_t generation_ = 0;
};

}  // namespace pelmox
