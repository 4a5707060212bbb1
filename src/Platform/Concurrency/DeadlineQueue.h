#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// Callbacks waiting for monotonic deadlines, handed out earliest first and, among equal
// deadlines, in the order they were added. Each may run up to its leeway after its deadline;
// wakeTime() chooses one moment that serves as many of the first ones as their leeways allow.
// Not thread-safe: the clocks that own one guard it.
class DeadlineQueue {
public:
    struct Due {
        MonotonicTime deadline;
        std::function<void()> fire;
    };

    void push(MonotonicTime deadline, std::function<void()> fire,
              Duration leeway = Duration::zero()) {
        entries_.insert(Entry{deadline, std::max(leeway, Duration::zero()), nextSequence_++,
                              std::move(fire)});
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // The earliest deadline; the queue must not be empty.
    MonotonicTime nextDeadline() const { return entries_.begin()->deadline; }

    // When to wake for the earliest callbacks: the latest deadline that is not after any of
    // the deadlines plus leeways met on the way there. Never before the earliest deadline, never
    // past the earliest deadline plus its leeway; with no leeway, the earliest deadline. Every
    // callback due by then runs in that one wake-up. The queue must not be empty.
    MonotonicTime wakeTime() const {
        MonotonicTime wake = nextDeadline();
        MonotonicTime latest = MonotonicTime::max();
        for (const Entry& entry : entries_) {
            if (entry.deadline > latest) break;
            wake = entry.deadline;
            if (entry.deadline <= MonotonicTime::max() - entry.leeway) {
                latest = std::min(latest, entry.deadline + entry.leeway);
            }
        }
        return wake;
    }

    // Whether the earliest callback runs at `now`: once the wake time has come, and during a
    // wake-up (`awake`: callbacks of it are running) as soon as its deadline has, since the
    // clock is awake anyway. The queue must not be empty.
    bool isDue(MonotonicTime now, bool awake) const {
        return awake ? nextDeadline() <= now : wakeTime() <= now;
    }

    // Removes and returns the earliest entry; the queue must not be empty.
    Due pop() {
        auto node = entries_.extract(entries_.begin());
        return Due{node.value().deadline, std::move(node.value().fire)};
    }

    void swap(DeadlineQueue& other) noexcept {
        std::swap(entries_, other.entries_);
        std::swap(nextSequence_, other.nextSequence_);
    }

private:
    struct Entry {
        MonotonicTime deadline;
        Duration leeway;
        std::uint64_t sequence;
        std::function<void()> fire;
    };
    // Earliest deadline first, the first added among equals.
    struct Earlier {
        bool operator()(const Entry& a, const Entry& b) const {
            if (a.deadline != b.deadline) return a.deadline < b.deadline;
            return a.sequence < b.sequence;
        }
    };

    std::set<Entry, Earlier> entries_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace pelmox
