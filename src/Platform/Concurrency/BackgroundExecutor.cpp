/*
 * Runs submitted work on a fixed set of threads that share one queue guarded by mutex_. run()
 * appends an item and wakes one worker, which takes from the front; the destructor sets stopping_
 * under the same lock, so the worker loops end and can be joined.
 */
#include "Platform/Concurrency/BackgroundExecutor.h"

#include <algorithm>
#include <utility>

#include <pthread.h>

namespace pelmox {

ThreadPoolExecutor::ThreadPoolExecutor(std::string label, std::size_t threads)
    : label_(std::move(label)) {
    const std::size_t count = std::max<std::size_t>(threads, 1);
    workers_.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadPoolExecutor::run(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadPoolExecutor::work() {
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (stopping_) return;
            // Moved out under the lock but called after it is released, so other workers can
            // proceed and the item may itself call run().
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        next();
    }
}

}  // namespace pelmox
