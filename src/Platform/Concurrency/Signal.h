#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pelmox {

// Ends one connection when destroyed (or on reset()). Move-only. Safe to destroy after the
// signal it came from is gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            disconnect_ = std::exchange(other.disconnect_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto disconnect = std::exchange(disconnect_, {})) disconnect();
    }
    bool isActive() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

// A list of callbacks called synchronously, in connection order, on the emitting thread.
// Connecting, disconnecting and emitting may happen on any thread; a slot disconnected while an
// emit is in flight on another thread is not called once disconnecting returns; disconnecting
// waits for a call of that slot running on another thread.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Slot slot) {
        auto entry = std::make_shared<Entry>();
        entry->slot = std::move(slot);
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto state = weakState.lock();
            auto target = weakEntry.lock();
            if (!state || !target) return;
            {
                // Waits for a call running on another thread, so the slot's captures may be
                // released once this returns. Recursive: a slot may end its own subscription.
                std::lock_guard callLock(target->callMutex);
                target->alive.store(false);
            }
            std::lock_guard lock(state->mutex);
            std::erase(state->entries, target);
        });
    }

    void emit(const Args&... args) const {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->entries;
        }
        for (const auto& entry : snapshot) {
            std::lock_guard callLock(entry->callMutex);
            if (entry->alive.load()) entry->slot(args...);
        }
    }

    std::size_t connectionCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        Slot slot;
        std::atomic<bool> alive{true};
        std::recursive_mutex callMutex;
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

}  // namespace pelmox
