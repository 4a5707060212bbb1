#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/Concurrency/MainQueue.h"

namespace pelmox {

// A MainQueue whose main thread is whichever thread drives it: the one that constructed it,
// until another thread calls pump() or run(). Tests pump it; a headless program run()s it.
// Work still queued when it is destroyed is dropped without running.
class PumpedMainQueue final : public MainQueue {
public:
    PumpedMainQueue();
    PumpedMainQueue(const PumpedMainQueue&) = delete;
    PumpedMainQueue& operator=(const PumpedMainQueue&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrent() const override;

    // Runs the work queued before the call, on the calling thread; work those items post waits
    // for the next pump. Returns how many items ran.
    std::size_t pump();

    // Blocks until work is queued or `timeout` passes; true when work is waiting. Lets a test
    // wait for a background thread's post without sleeping.
    bool waitForWork(std::chrono::milliseconds timeout);

    // Runs posted work as it arrives until quit(). A quit() that comes before run() makes the
    // next run() return at once; either way the request is used up when run() returns. Work
    // still queued then stays for a later pump() or run().
    void run();

    // Safe from any thread and from posted work; not from a signal handler.
    void quit();

private:
    void becomeMainThread();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool quitRequested_ = false;
    std::atomic<std::thread::id> mainThread_;
};

}  // namespace pelmox
