#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Task.h"

namespace pelmox {

// Awaitables for tasks that live on the main thread: each resumes its task by posting to a
// MainQueue, never inline on a foreign thread, so the code after a co_await always runs on the
// main thread, on a fresh stack.

// Suspends for `delay` of `clock` time (a VirtualClock in tests), then resumes on `queue`. A
// delay of zero or less still yields once to the queue. Await it by name (see Task.h).
class MainThreadSleep {
public:
    MainThreadSleep(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue, Duration delay)
        : clock_(std::move(clock)), queue_(std::move(queue)), delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        clock_->callAfter(delay_, [queue = queue_, waiting] { queue->post([waiting] { waiting.resume(); }); });
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MainQueue> queue_;
    Duration delay_;
};

// Resumes on `queue` later: lets other main-thread work run first.
class MainQueueHop {
public:
    explicit MainQueueHop(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        queue_->post([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<MainQueue> queue_;
};

// A value that several parties race to provide (a reply and its time-out): the first complete()
// wins, every later one is ignored, and the one task awaiting it resumes on the main queue once.
// Copies share one outcome. complete() is safe from any thread.
template <typename T>
class OneShot {
public:
    explicit OneShot(std::shared_ptr<MainQueue> queue) : state_(std::make_shared<State>()) {
        state_->queue = std::move(queue);
    }

    // True when this call decided the outcome.
    bool complete(T value) const {
        if (state_->resolved.exchange(true)) return false;
        std::coroutine_handle<> waiting;
        {
            std::lock_guard lock(state_->mutex);
            state_->value.emplace(std::move(value));
            waiting = std::exchange(state_->waiting, {});
        }
        if (waiting) state_->queue->post([waiting] { waiting.resume(); });
        return true;
    }

    bool isResolved() const { return state_->resolved.load(); }

    struct Awaiter {
        std::shared_ptr<typename OneShot::State> state;
        bool await_ready() const {
            std::lock_guard lock(state->mutex);
            return state->value.has_value();
        }
        bool await_suspend(std::coroutine_handle<> waiting) const {
            std::lock_guard lock(state->mutex);
            if (state->value) return false;
            state->waiting = waiting;
            return true;
        }
        T await_resume() const {
            std::lock_guard lock(state->mutex);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    struct State {
        std::atomic<bool> resolved{false};
        std::mutex mutex;
        std::optional<T> value;
        std::coroutine_handle<> waiting;
        std::shared_ptr<MainQueue> queue;
    };
    std::shared_ptr<State> state_;
};

// The outcome of one piece of work that any number of main-thread tasks may await: each waiter
// resumes on the main queue once it is settled and gets the value or the exception. Settled once;
// later settle calls are ignored. Main thread only.
template <typename T>
class SharedOutcome {
public:
    explicit SharedOutcome(std::shared_ptr<MainQueue> queue) : state_(std::make_shared<State>()) {
        state_->queue = std::move(queue);
    }

    bool operator==(const SharedOutcome& other) const { return state_ == other.state_; }

    void succeed(T value) const { settle(std::move(value), nullptr); }
    void fail(std::exception_ptr error) const { settle(std::nullopt, error); }
    bool isSettled() const { return state_->settled; }

    struct Awaiter {
        std::shared_ptr<typename SharedOutcome::State> state;
        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> waiting) const { state->waiting.push_back(waiting); }
        T await_resume() const {
            if (state->error) std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    struct State {
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiting;
        std::shared_ptr<MainQueue> queue;
    };

    void settle(std::optional<T> value, std::exception_ptr error) const {
        if (state_->settled) return;
        state_->settled = true;
        state_->value = std::move(value);
        state_->error = error;
        for (auto waiting : std::exchange(state_->waiting, {})) {
            state_->queue->post([waiting] { waiting.resume(); });
        }
    }

    std::shared_ptr<State> state_;
};

// Waits for a reply that arrives through a callback, on any thread, for at most `timeout` of
// `clock` time: `start` sends the request and is given the completion to call with the reply.
// The value, or none at the time-out; whichever comes first decides, a late reply is dropped.
template <typename T>
Task<std::optional<T>> awaitReply(std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> queue, Duration timeout,
                                  std::function<void(std::function<void(T)>)> start) {
    OneShot<std::optional<T>> outcome(queue);
    clock->callAfter(timeout, [outcome] { outcome.complete(std::nullopt); });
    start([outcome](T value) { outcome.complete(std::optional<T>(std::move(value))); });
    co_return co_await outcome;
}

// Starts `task` from the main queue, after the work already queued there: a "main-thread task"
// that the caller does not wait for. Dropped unstarted if the queue goes away first.
inline void spawnOnMain(const std::shared_ptr<MainQueue>& queue, Task<void> task) {
    auto holder = std::make_shared<Task<void>>(std::move(task));
    queue->post([holder] { startDetached(std::move(*holder)); });
}

// Runs `work` on a thread of its own (for a call that blocks, such as waiting for a person to
// answer a password prompt) and resumes the awaiting task on `queue` with its result.
template <typename T>
Task<T> runOffMainThread(std::shared_ptr<MainQueue> queue, std::function<T()> work) {
    OneShot<T> outcome(queue);
    std::thread([outcome, work = std::move(work)] { outcome.complete(work()); }).detach();
    co_return co_await outcome;
}

}  // namespace pelmox
