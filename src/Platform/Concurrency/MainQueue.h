#pragma once

#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The application's main thread as a place to send work to: the GUI thread in Pelmox, a
// pumped queue in tests and headless programs. Work posted from one thread runs in posting
// order, one item at a time, on the main thread.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Safe from any thread, including the main thread itself (the work then runs later, never
    // inline). Work must not throw.
    virtual void post(std::function<void()> work) = 0;

    // True on the main thread.
    virtual bool isCurrent() const = 0;

    // Whether the main thread waits for deadlines of `clock` itself (postAt): the GUI thread on
    // the system clock. Then a timed job wakes the main thread alone, no other thread first.
    virtual bool waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const {
        (void)clock;
        return false;
    }
    // Runs `work` on the main thread once the clock that waitsForDeadlinesOf() accepts reaches
    // `deadline`. Main thread only, and only for such a clock; the default just posts it.
    virtual void postAt(MonotonicTime deadline, std::function<void()> work) {
        (void)deadline;
        post(std::move(work));
    }
};

}  // namespace pelmox
