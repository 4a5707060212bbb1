#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmox {

// Where work that must stay off the main thread runs (the system's global queues): a pool of
// threads in the application, the calling thread in tests. Work must not throw; it hands its
// result back to the main queue itself.
class BackgroundExecutor {
public:
    virtual ~BackgroundExecutor() = default;
    // Safe from any thread.
    virtual void run(std::function<void()> work) = 0;
};

// Runs work at once on the calling thread: tests see the result without waiting.
class InlineExecutor final : public BackgroundExecutor {
public:
    void run(std::function<void()> work) override { work(); }
};

// A fixed pool of worker threads taking work in submission order, several items at a time.
// Destruction drops the work not started yet, lets the running items finish and joins the
// workers; it must not happen on a worker.
class ThreadPoolExecutor final : public BackgroundExecutor {
public:
    // `threads` below 1 counts as 1. Threads are named after `label` (cut to 15 characters).
    ThreadPoolExecutor(std::string label, std::size_t threads);
    ~ThreadPoolExecutor() override;
    ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
    ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

    void run(std::function<void()> work) override;

private:
    void work();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace pelmox
