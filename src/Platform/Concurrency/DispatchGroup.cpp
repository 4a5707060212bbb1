/*
 * Keeps a count of unfinished work under a mutex; wait() sleeps until the count is zero or a clock
 * callback sets that wait's flag. Both kinds of change are made under the mutex before notifying,
 * so a waiter cannot miss one.
 */
#include "Platform/Concurrency/DispatchGroup.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelmox {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t pending = 0;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->pending;
}

void DispatchGroup::leave() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->pending == 0) return;
        --state_->pending;
    }
    state_->changed.notify_all();
}

bool DispatchGroup::wait(Clock& clock, Duration timeout) const {
    // Each wait has its own deadline flag, so an earlier wait's deadline cannot end this one.
    auto expired = std::make_shared<bool>(false);
    // Weak, so a deadline still pending on the clock does not keep the state alive.
    std::weak_ptr<State> weakState = state_;
    clock.callAfter(timeout, [weakState, expired] {
        auto state = weakState.lock();
        if (!state) return;
        {
            std::lock_guard lock(state->mutex);
            *expired = true;
        }
        state->changed.notify_all();
    });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->pending == 0 || *expired; });
    // The count decides, not the flag: work that finishes just as the deadline passes still gives
    // true.
    return state_->pending == 0;
}

}  // namespace pelmox
