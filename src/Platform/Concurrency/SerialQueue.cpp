#include "Platform/Concurrency/SerialQueue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "Platform/Concurrency/DeadlineQueue.h"
#include "Platform/Concurrency/SystemClock.h"

namespace pelmox {

// Shared between the queue object, its worker thread (which owns a reference until it exits)
// and any WeakRef; so work in flight may outlive the SerialQueue object itself.
struct SerialQueue::Core {
    std::string label;
    std::shared_ptr<Clock> clock;
    std::mutex mutex;
    std::condition_variable wake;
    // Whether `clock` is the real clock, whose deadlines the worker can wait for itself.
    bool waitsForDeadlines = false;
    std::deque<std::function<void()>> pending;
    DeadlineQueue timed;  // work waiting for a deadline of `clock`, when waitsForDeadlines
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

    bool enqueueAt(MonotonicTime deadline, Duration leeway, std::function<void()> work) {
        bool sooner = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            const std::optional<MonotonicTime> plannedWake =
                timed.empty() ? std::nullopt : std::optional(timed.wakeTime());
            timed.push(deadline, std::move(work), leeway);
            // A worker that is idle is woken only when it must wake sooner than it planned.
            sooner = pending.empty() && (!plannedWake || timed.wakeTime() < *plannedWake);
        }
        if (sooner) wake.notify_one();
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
    core_->waitsForDeadlines = dynamic_cast<SystemClock*>(core_->clock.get()) != nullptr;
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
    if (core_->waitsForDeadlines) {
        core_->enqueueAt(core_->clock->monotonicNow() + delay, Duration::zero(),
                         [item] { item->perform(); });
        return item;
    }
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

bool SerialQueue::WeakRef::waitsForDeadlinesOf(const std::shared_ptr<Clock>& clock) const {
    const auto core = core_.lock();
    return core && core->waitsForDeadlines && clock == core->clock;
}

bool SerialQueue::WeakRef::asyncAt(const std::shared_ptr<Clock>& clock, MonotonicTime deadline,
                                   Duration leeway, std::function<void()> work) const {
    auto core = core_.lock();
    if (!core) return false;
    if (core->waitsForDeadlines && clock == core->clock) {
        return core->enqueueAt(deadline, leeway, std::move(work));
    }
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) return false;
    }
    clock->callAt(deadline, [queue = *this, work = std::move(work)] { queue.async(work); }, leeway);
    return true;
}

// Work falling due joins the end of the pending work when the worker next looks, as if the
// clock had posted it then. The worker sleeps until new work or the wake time of `timed`; once
// awake it takes everything already due (the clock's own rule).
void SerialQueue::runWorker(const std::shared_ptr<Core>& core) {
    currentQueueCore = core.get();
    nameThread(core->label);
    std::unique_lock lock(core->mutex);
    bool awake = false;  // while work taken from `timed` in one wake-up runs
    while (!core->stopping) {
        if (!core->timed.empty()) {
            const MonotonicTime now = std::chrono::steady_clock::now();
            while (!core->timed.empty() && core->timed.isDue(now, awake)) {
                core->pending.push_back(std::move(core->timed.pop().fire));
                awake = true;
            }
        }
        if (core->pending.empty()) {
            awake = false;
            if (core->timed.empty()) {
                core->wake.wait(lock);
            } else {
                core->wake.wait_until(lock, core->timed.wakeTime());
            }
            continue;
        }
        auto work = std::move(core->pending.front());
        core->pending.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // captures die outside the lock; their destructors may post here
        lock.lock();
    }
    auto dropped = std::move(core->pending);
    DeadlineQueue droppedTimed;
    droppedTimed.swap(core->timed);
    lock.unlock();
    dropped.clear();
}

}  // namespace pelmox
