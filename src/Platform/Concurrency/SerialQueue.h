#pragma once

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/WorkItem.h"

namespace pelmox {

// A queue that runs work one item at a time, in submission order, on its own worker thread.
// The system's queues map onto these one to one, with the same labels ("com.pelmox.poll").
//
// Every member may be called from any thread, including from work running on the queue.
// Work must not throw: an escaping exception terminates the process (sync() is the exception:
// it hands the exception to its caller).
//
// Destruction stops accepting work, lets the item that is running finish, drops the rest and
// joins the worker; destroying the queue from its own work does not wait (the worker exits
// after that item). Deadlines from asyncAfter() that fire later do nothing.
class SerialQueue {
    struct Core;

public:
    explicit SerialQueue(std::string label, std::shared_ptr<Clock> clock = Clock::system());
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    const std::string& label() const;

    // True when called from work running on this queue.
    bool isCurrent() const;

    void async(std::function<void()> work);
    void async(std::shared_ptr<WorkItem> item);

    // Queues `work` once the queue's clock reaches now + delay. Cancel the returned item to
    // keep it from running.
    std::shared_ptr<WorkItem> asyncAfter(Duration delay, std::function<void()> work);

    // Runs `work` on the queue and waits for it, returning its result or rethrowing its
    // exception. Called from the queue itself, runs `work` inline. Two queues syncing onto
    // each other deadlock, as with any serial queue. Throws std::runtime_error when the
    // queue is shutting down, std::future_error if the work was dropped by shutdown.
    template <typename Work>
    std::invoke_result_t<Work&> sync(Work&& work) {
        using Result = std::invoke_result_t<Work&>;
        if (isCurrent()) return work();
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
        auto future = task->get_future();
        if (!weakRef().async([task] { (*task)(); })) {
            throw std::runtime_error("queue " + label() + " is shutting down");
        }
        return future.get();
    }

    // Posts to the queue without keeping it alive, for callbacks that may outlive it.
    class WeakRef {
    public:
        WeakRef() = default;
        // Returns false (and drops `work`) when the queue is gone or shutting down.
        bool async(std::function<void()> work) const;
        // Queues `work` once `clock` reaches `deadline` (up to `leeway` later). When `clock` is
        // the queue's own real clock, the worker waits for the deadline itself, so the clock's
        // thread is not woken to hand it over; any other clock fires it as callAt() does.
        // Returns false (and drops `work`) when the queue is gone or shutting down.
        bool asyncAt(const std::shared_ptr<Clock>& clock, MonotonicTime deadline, Duration leeway,
                     std::function<void()> work) const;
        // Whether asyncAt() with `clock` waits on the worker (false when the queue is gone).
        bool waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const;

    private:
        friend class SerialQueue;
        explicit WeakRef(std::weak_ptr<Core> core) : core_(std::move(core)) {}
        std::weak_ptr<Core> core_;
    };
    WeakRef weakRef() const;

private:
    static void runWorker(const std::shared_ptr<Core>& core);

    std::shared_ptr<Core> core_;
};

}  // namespace pelmox
