#include "Platform/Concurrency/SystemClock.h"

#include <pthread.h>

#include <optional>
#include <utility>

namespace pelmox {

namespace {

// Joins the process-wide clock's thread during static destruction, so no timer callback runs
// while the rest of the process is being torn down.
struct SystemClockHolder {
    std::shared_ptr<SystemClock> clock = std::make_shared<SystemClock>();
    ~SystemClockHolder() { clock->shutdown(); }
};

SystemClockHolder& systemClockHolder() {
    static SystemClockHolder holder;
    return holder;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() { return systemClockHolder().clock; }

void SystemClock::shutdownSystem() { systemClockHolder().clock->shutdown(); }

SystemClock::~SystemClock() { shutdown(); }

WallTime SystemClock::now() const { return std::chrono::system_clock::now(); }

MonotonicTime SystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

void SystemClock::schedule(MonotonicTime deadline, Duration leeway, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    const std::optional<MonotonicTime> plannedWake =
        pending_.empty() ? std::nullopt : std::optional(pending_.wakeTime());
    pending_.push(deadline, std::move(fire), leeway);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    // A sleeping timer thread is woken only when it must wake sooner than it planned: every
    // wake-up costs more than the callbacks it serves.
    if (!plannedWake || pending_.wakeTime() < *plannedWake) wake_.notify_one();
}

std::size_t SystemClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void SystemClock::shutdown() {
    std::thread thread;
    DeadlineQueue dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        thread = std::move(thread_);
        dropped.swap(pending_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
    // `dropped` is destroyed here, outside the lock: a callback's captures may own objects
    // whose destructors schedule on this clock again.
}

void SystemClock::run() {
    pthread_setname_np(pthread_self(), "pelmox.clock");
    std::unique_lock lock(mutex_);
    bool awake = false;  // while a wake-up's callbacks run
    while (!stopped_) {
        if (pending_.empty()) {
            awake = false;
            wake_.wait(lock);
            continue;
        }
        if (!pending_.isDue(std::chrono::steady_clock::now(), awake)) {
            awake = false;
            wake_.wait_until(lock, pending_.wakeTime());
            continue;
        }
        awake = true;
        auto fire = pending_.pop().fire;
        lock.unlock();
        fire();
        fire = nullptr;
        lock.lock();
    }
}

}  // namespace pelmox
