#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "Platform/Concurrency/CopyOnWrite.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// A value that tells its subscribers about every assignment, synchronously on the writing
// thread. Reading is safe from any thread; writers are expected to keep to one thread (the
// owner's), as the system's observable objects do.
template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const { return *snapshot(); }

    // The current value without copying it; later assignments leave it as it is. For readers
    // that take a large value (the settings) often.
    std::shared_ptr<const T> snapshot() const {
        std::lock_guard lock(mutex_);
        return value_.share();
    }

    // Publishes even when the new value equals the old one.
    void set(T newValue) {
        {
            std::lock_guard lock(mutex_);
            value_.replace(std::move(newValue));
        }
        publish();
    }

    // Assigns and publishes only when the new value differs from the current one (by ==), so
    // an unchanged value wakes no subscriber. True when it published.
    bool setIfChanged(T newValue) {
        {
            std::lock_guard lock(mutex_);
            if (*value_ == newValue) return false;
            value_.replace(std::move(newValue));
        }
        publish();
        return true;
    }

    // Changes the value (in place unless a reader still holds a snapshot), then publishes it once.
    template <typename Mutator>
    void modify(Mutator&& mutate) {
        {
            std::lock_guard lock(mutex_);
            mutate(value_.edit());
        }
        publish();
    }

    // Lets `mutate` change the value in place (unless a reader still holds a snapshot) and
    // publishes it once when `mutate` says it changed anything. True when it published.
    template <typename Mutator>
    bool modifyIfChanged(Mutator&& mutate) {
        {
            std::lock_guard lock(mutex_);
            if (!mutate(value_.edit())) return false;
        }
        publish();
        return true;
    }

    // Calls `observer` with each later value (not the current one).
    [[nodiscard]] Subscription subscribe(typename Signal<T>::Slot observer) {
        return changed_.connect(std::move(observer));
    }

    // Calls `observer` with the current value now, then with each later value.
    [[nodiscard]] Subscription subscribeAndReceive(typename Signal<T>::Slot observer) {
        observer(*snapshot());
        return changed_.connect(std::move(observer));
    }

private:
    // The subscribers see the value as published, held for them rather than copied.
    void publish() {
        const std::shared_ptr<const T> current = snapshot();
        changed_.emit(*current);
    }

    mutable std::mutex mutex_;
    CopyOnWrite<T> value_;  // snapshots share it; the lock guards this object, not the instance
    Signal<T> changed_;
};

}  // namespace pelmox
