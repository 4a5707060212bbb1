#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

// A source of values that a consumer subscribes to without knowing the producer: the
// subscription calls `observer` with each value the source delivers, until it ends.
template <typename T>
class ValuePublisher {
public:
    using Observer = std::function<void(const T&)>;
    using SubscribeFunction = std::function<Subscription(Observer)>;

    ValuePublisher() = default;
    explicit ValuePublisher(SubscribeFunction subscribe) : subscribe_(std::move(subscribe)) {}

    // An empty publisher delivers nothing and returns an inactive subscription.
    [[nodiscard]] Subscription subscribe(Observer observer) const {
        if (!subscribe_) return {};
        return subscribe_(std::move(observer));
    }

    explicit operator bool() const { return static_cast<bool>(subscribe_); }

    // The projection of `published`'s current value at once, then of every later value.
    template <typename Source, typename Projection>
    static ValuePublisher fromPublished(Published<Source>& published, Projection project) {
        return ValuePublisher([&published, project](Observer observer) {
            return published.subscribeAndReceive(
                [observer = std::move(observer), project](const Source& value) { observer(project(value)); });
        });
    }

    // Every value of `signal`, as it is emitted.
    static ValuePublisher fromSignal(Signal<T>& signal) {
        return ValuePublisher([&signal](Observer observer) { return signal.connect(std::move(observer)); });
    }

private:
    SubscribeFunction subscribe_;
};

// Holds the latest value and tells subscribers about changes: a subscriber gets the current
// value at once, then every later value that differs from the one it received last (repeats
// are dropped per subscriber). Values are delivered on the thread that sends them.
//
// send() is meant for one producer thread at a time; subscribing and ending subscriptions are
// safe from any thread. A subscriber added while a send runs on another thread never receives
// an older value after a newer one. Subscriptions may outlive the subject.
template <typename T>
class CurrentValueSubject {
public:
    explicit CurrentValueSubject(T initial) : core_(std::make_shared<Core>(std::move(initial))) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    T value() const {
        std::lock_guard lock(core_->mutex);
        return core_->value;
    }

    void send(T newValue) {
        std::uint64_t sequence = 0;
        {
            std::lock_guard lock(core_->mutex);
            core_->value = newValue;
            sequence = ++core_->sequence;
        }
        core_->changed.emit(Stamped{std::move(newValue), sequence});
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> observer) const {
        return subscribeTo(core_, std::move(observer));
    }

    // A publisher that keeps the subject's state alive for as long as it is held.
    ValuePublisher<T> publisher() const {
        std::shared_ptr<Core> core = core_;
        return ValuePublisher<T>([core](std::function<void(const T&)> observer) {
            return subscribeTo(core, std::move(observer));
        });
    }

private:
    struct Stamped {
        T value;
        std::uint64_t sequence = 0;
    };
    struct Core {
        explicit Core(T initial) : value(std::move(initial)) {}
        mutable std::mutex mutex;
        T value;
        std::uint64_t sequence = 0;
        Signal<Stamped> changed;
    };
    // What one subscriber received last; guards against repeats and out-of-order delivery.
    struct Receiver {
        std::mutex mutex;
        std::function<void(const T&)> observer;
        std::optional<T> last;
        std::uint64_t sequence = 0;

        void deliver(const T& value, std::uint64_t stamp) {
            std::lock_guard lock(mutex);
            if (last && stamp <= sequence) return;
            sequence = stamp;
            if (last && *last == value) return;
            last = value;
            observer(value);
        }
    };

    static Subscription subscribeTo(const std::shared_ptr<Core>& core,
                                    std::function<void(const T&)> observer) {
        auto receiver = std::make_shared<Receiver>();
        receiver->observer = std::move(observer);
        std::unique_lock lock(core->mutex);
        Subscription subscription = core->changed.connect(
            [receiver](const Stamped& stamped) { receiver->deliver(stamped.value, stamped.sequence); });
        Stamped current{core->value, core->sequence};
        lock.unlock();
        receiver->deliver(current.value, current.sequence);
        return subscription;
    }

    std::shared_ptr<Core> core_;
};

}  // namespace pelmox
