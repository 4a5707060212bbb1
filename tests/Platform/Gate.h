#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Platform/Concurrency/SerialQueue.h"

namespace pelmox::test {

// A one-way door between threads: wait() blocks until open() or a generous timeout, so a
// broken test fails instead of hanging.
class Gate {
public:
    // Notifies under the lock: the waiter may destroy the gate as soon as it wakes.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    [[nodiscard]] bool wait(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return open_; });
    }

    bool isOpen() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Returns once everything queued on `queue` before the call has run.
inline void drain(SerialQueue& queue) {
    queue.sync([] {});
}

}  // namespace pelmox::test
