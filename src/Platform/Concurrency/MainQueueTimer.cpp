/*
 * Runs one delayed action by going from the clock to the main queue. Each start() or cancel()
 * raises the generation, so work posted for an earlier start finds a mismatch and does nothing.
 */
#include "Platform/Concurrency/MainQueueTimer.h"

namespace pelmox {

MainQueueTimer::MainQueueTimer(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue)
    : clock_(std::move(clock)), mainQueue_(std::move(mainQueue)) {}

void MainQueueTimer::start(Duration delay, std::function<void()> action) {
    const std::uint64_t generation = ++state_->generation;
    state_->action = std::move(action);
    clock_->callAfter(delay, [queue = mainQueue_, weak = std::weak_ptr(state_), generation] {
        queue->post([weak, generation] {
            const auto state = weak.lock();
            if (!state || state->generation != generation || !state->action) return;
            // Cleared before it runs: the action may start the timer again.
            auto action = std::move(state->action);
            // A moved-from std::function has an unspecified value; the explicit null makes isSet()
            // false while the action runs.
            state->action = nullptr;
            action();
        });
    });
}

void MainQueueTimer::cancel() {
    ++state_->generation;
    state_->action = nullptr;
}

}  // namespace pelmox
