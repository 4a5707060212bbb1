/*
 * Queues closures under one mutex and runs them, with that mutex released, on the thread that
 * calls pump() or run(), so work may post more. pump() takes the whole queue in one swap; run()
 * takes one item at a time, so a quit() can stop it between items.
 */
#include "Platform/Concurrency/PumpedMainQueue.h"

#include <utility>

namespace pelmox {

PumpedMainQueue::PumpedMainQueue() : mainThread_(std::this_thread::get_id()) {}

void PumpedMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_all();
}

bool PumpedMainQueue::isCurrent() const { return mainThread_.load() == std::this_thread::get_id(); }

std::size_t PumpedMainQueue::pump() {
    becomeMainThread();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    const std::size_t count = batch.size();
    for (auto& work : batch) {
        work();
        work = nullptr;
    }
    return count;
}

bool PumpedMainQueue::waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [&] { return !pending_.empty(); });
}

void PumpedMainQueue::run() {
    becomeMainThread();
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return quitRequested_ || !pending_.empty(); });
        // Tested before taking an item: if the first of three queued items calls quit(), the other
        // two stay queued.
        if (quitRequested_) break;
        auto work = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        work();
        // Destroys the captures while the lock is released; a destructor that calls post() would
        // otherwise deadlock on mutex_.
        work = nullptr;
        lock.lock();
    }
    quitRequested_ = false;
}

void PumpedMainQueue::quit() {
    {
        std::lock_guard lock(mutex_);
        quitRequested_ = true;
    }
    wake_.notify_all();
}

void PumpedMainQueue::becomeMainThread() { mainThread_.store(std::this_thread::get_id()); }

}  // namespace pelmox
