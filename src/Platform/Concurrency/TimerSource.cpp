#include "Platform/Concurrency/TimerSource.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace pelmox {

// Each schedule() or cancel() starts a new generation; clock deadlines and queued handler runs
// carry the generation they were made for and do nothing once it is stale.
struct TimerSource::State {
    SerialQueue::WeakRef queue;
    std::shared_ptr<Clock> clock;
    std::mutex mutex;
    std::uint64_t generation = 0;
    bool resumed = false;
    bool cancelled = false;
    bool scheduled = false;
    MonotonicTime firstDeadline{};
    Duration interval{};
    Duration leeway{};
    std::shared_ptr<const std::function<void()>> handler;
};

TimerSource::TimerSource(std::shared_ptr<SerialQueue> queue, std::shared_ptr<Clock> clock)
    : TimerSource(*queue, std::move(clock)) {
    retainedQueue_ = std::move(queue);
}

TimerSource::TimerSource(SerialQueue& queue, std::shared_ptr<Clock> clock)
    : state_(std::make_shared<State>()) {
    state_->queue = queue.weakRef();
    state_->clock = clock ? std::move(clock) : Clock::system();
}

TimerSource::~TimerSource() { cancel(); }

void TimerSource::schedule(Duration initialDelay, Duration interval,
                           std::function<void()> handler, Duration leeway) {
    std::uint64_t generation;
    MonotonicTime deadline;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        ++state_->generation;
        state_->scheduled = true;
        state_->firstDeadline = state_->clock->monotonicNow() + initialDelay;
        state_->interval = interval;
        state_->leeway = leeway;
        state_->handler = std::make_shared<const std::function<void()>>(std::move(handler));
        if (!state_->resumed) return;
        generation = state_->generation;
        deadline = state_->firstDeadline;
    }
    arm(state_, generation, deadline, leeway);
}

void TimerSource::resume() {
    std::uint64_t generation;
    MonotonicTime deadline;
    Duration leeway;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled || state_->resumed) return;
        state_->resumed = true;
        if (!state_->scheduled) return;
        generation = state_->generation;
        deadline = state_->firstDeadline;
        leeway = state_->leeway;
    }
    arm(state_, generation, deadline, leeway);
}

void TimerSource::cancel() {
    std::shared_ptr<const std::function<void()>> released;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        ++state_->generation;
        released = std::move(state_->handler);
    }
    // A running handler keeps its own reference; the captures die when the last one lets go.
}

bool TimerSource::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

// Where the queue's worker can wait for the real clock's deadlines itself, the tick is queued
// for its deadline and wakes that one thread; otherwise the clock fires it on its own thread
// (or inside VirtualClock::advance), which books the next tick and queues the handler.
void TimerSource::arm(const std::shared_ptr<State>& state, std::uint64_t generation,
                      MonotonicTime deadline, Duration leeway) {
    std::weak_ptr<State> weakState = state;
    if (state->queue.waitsForDeadlinesOf(state->clock)) {
        state->queue.asyncAt(state->clock, deadline, leeway, [weakState, generation, deadline] {
            fire(weakState, generation, deadline, true);
        });
        return;
    }
    state->clock->callAt(
        deadline, [weakState, generation, deadline] { fire(weakState, generation, deadline, false); },
        leeway);
}

// Runs at `deadline` (or within the leeway after it), on the queue or the clock's thread: books
// the next tick, then runs or queues the handler.
void TimerSource::fire(const std::weak_ptr<State>& weakState, std::uint64_t generation,
                       MonotonicTime deadline, bool onQueue) {
    auto state = weakState.lock();
    if (!state) return;
    Duration interval;
    Duration leeway;
    {
        std::lock_guard lock(state->mutex);
        if (state->generation != generation) return;
        interval = state->interval;
        leeway = state->leeway;
    }
    if (interval > Duration::zero()) {
        // Next grid point strictly after now: deadline + interval when on time; when late by
        // 3.5 intervals, deadline + 4 intervals.
        const MonotonicTime next =
            nextGridDeadline(deadline, interval, state->clock->monotonicNow());
        arm(state, generation, next, leeway);
    }
    if (onQueue) {
        runHandler(state, generation);
        return;
    }
    state->queue.async([weakState, generation] {
        if (auto state = weakState.lock()) runHandler(state, generation);
    });
}

void TimerSource::runHandler(const std::shared_ptr<State>& state, std::uint64_t generation) {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard lock(state->mutex);
        if (state->generation != generation) return;
        handler = state->handler;
    }
    if (handler && *handler) (*handler)();
}

}  // namespace pelmox
