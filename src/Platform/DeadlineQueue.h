#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "Platform/Clock.h"

namespace pelmox {

// Callbacks waiting for monotonic deadlines, handed out earliest first and, among equal
// deadlines, in the order they were added. Not thread-safe: the clocks that own one guard it.
class DeadlineQueue {
public:
    struct Due {
        MonotonicTime deadline;
        std::function<void()> fire;
    };

    void push(MonotonicTime deadline, std::function<void()> fire) {
        heap_.push(Entry{deadline, nextSequence_++, std::move(fire)});
    }

    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // The earliest deadline; the queue must not be empty.
    MonotonicTime nextDeadline() const { return heap_.top().deadline; }

    // Removes and returns the earliest entry; the queue must not be empty.
    Due pop() {
        // top() is const; the entry is popped right after, so moving its callback out is safe.
        Due due{heap_.top().deadline, std::move(const_cast<Entry&>(heap_.top()).fire)};
        heap_.pop();
        return due;
    }

    void swap(DeadlineQueue& other) noexcept {
        std::swap(heap_, other.heap_);
        std::swap(nextSequence_, other.nextSequence_);
    }

private:
    struct Entry {
        MonotonicTime deadline;
        std::uint64_t sequence;
        std::function<void()> fire;
    };
    // Makes top() the earliest deadline, the first added among equals.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            if (a.deadline != b.deadline) return a.deadline > b.deadline;
            return a.sequence > b.sequence;
        }
    };

    std::priority_queue<Entry, std::vector<Entry>, Later> heap_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace pelmox
