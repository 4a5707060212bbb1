#pragma once

#include <functional>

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
};

}  // namespace pelmox
