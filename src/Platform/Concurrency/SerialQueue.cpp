#include "Platform/Concurrency/SerialQueue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pelmox {

// Shared between the queue object, its worker thread (which owns a reference until it exits)
// and any WeakRef; so work in flight may outlive the SerialQueue object itself.
struct SerialQueue::Core {
    std::string label;
    std::shared_ptr<Clock> clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> pending;
    bool stopping = false;
    std::thread worker;

    bool enqueue(std::function<void()> work) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            pending.push_back(std::move(work));
        }
        wake.notify_one();
        return true;
    }
};

namespace {

thread_local const void* currentQueueCore = nullptr;

void nameThread(const std::string& label) {
    // Linux keeps 15 characters; the tail of a reverse-DNS label is the telling part.
    constexpr std::size_t kMax = 15;
    const std::string name = label.size() <= kMax ? label : label.substr(label.size() - kMax);
    pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

SerialQueue::SerialQueue(std::string label, std::shared_ptr<Clock> clock)
    : core_(std::make_shared<Core>()) {
    core_->label = std::move(label);
    core_->clock = clock ? std::move(clock) : Clock::system();
    core_->worker = std::thread([core = core_] { runWorker(core); });
}

SerialQueue::~SerialQueue() {
    std::thread worker;
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        worker = std::move(core_->worker);
    }
    core_->wake.notify_all();
    if (!worker.joinable()) return;
    if (isCurrent()) {
        worker.detach();  // the worker holds the core and exits once the current item returns
    } else {
        worker.join();
    }
}

const std::string& SerialQueue::label() const { return core_->label; }

bool SerialQueue::isCurrent() const { return currentQueueCore == core_.get(); }

void SerialQueue::async(std::function<void()> work) { core_->enqueue(std::move(work)); }

void SerialQueue::async(std::shared_ptr<WorkItem> item) {
    if (!item) return;
    core_->enqueue([item = std::move(item)] { item->perform(); });
}

std::shared_ptr<WorkItem> SerialQueue::asyncAfter(Duration delay, std::function<void()> work) {
    auto item = std::make_shared<WorkItem>(std::move(work));
    core_->clock->callAfter(delay, [queue = weakRef(), item] {
        if (item->isCancelled()) return;
        queue.async([item] { item->perform(); });
    });
    return item;
}

SerialQueue::WeakRef SerialQueue::weakRef() const { return WeakRef(core_); }

bool SerialQueue::WeakRef::async(std::function<void()> work) const {
    auto core = core_.lock();
    if (!core) return false;
    return core->enqueue(std::move(work));
}

void SerialQueue::runWorker(const std::shared_ptr<Core>& core) {
    currentQueueCore = core.get();
    nameThread(core->label);
    std::unique_lock lock(core->mutex);
    while (true) {
        core->wake.wait(lock, [&] { return core->stopping || !core->pending.empty(); });
        if (core->stopping) break;
        auto work = std::move(core->pending.front());
        core->pending.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // captures die outside the lock; their destructors may post here
        lock.lock();
    }
    auto dropped = std::move(core->pending);
    lock.unlock();
    dropped.clear();
}

}  // namespace pelmox
