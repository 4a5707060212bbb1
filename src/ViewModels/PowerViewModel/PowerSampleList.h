#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "Models/History/PowerSample.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// An immutable list of samples, oldest first, that shares its storage with the lists it was made
// from. Stored in chunks of 32 samples that never change once made: appending a sample copies at
// most one chunk and the chunk index, so a new reading costs the same whatever the length, and a
// reader keeps the list it took, on any thread, while newer lists are made. Copies are cheap (one
// shared pointer).
class PowerSampleList {
    struct State;

  public:
    static constexpr std::size_t chunkCapacity = 32;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PowerSample;
        using difference_type = std::ptrdiff_t;
        using pointer = const PowerSample*;
        using reference = const PowerSample&;

        const_iterator() = default;
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

      private:
        friend class PowerSampleList;
        const_iterator(const PowerSampleList* list, std::size_t index)
            : list_(list), index_(index) {}
        const PowerSampleList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = PowerSample;

    PowerSampleList() = default;
    explicit PowerSampleList(const std::vector<PowerSample>& samples);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Bounds are the caller's to keep, as for std::vector.
    const PowerSample& operator[](std::size_t index) const;
    const PowerSample& front() const { return (*this)[0]; }
    const PowerSample& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // A new list: this list's samples from the first one at or after `cutoff` (the list is in
    // time order), then `sample`.
    PowerSampleList appending(const PowerSample& sample, WallTime cutoff) const;

    std::vector<PowerSample> toVector() const;

    // Whether both share the same storage (no copy was made between them).
    bool sharesStorageWith(const PowerSampleList& other) const { return state_ == other.state_; }

  private:
    explicit PowerSampleList(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    // Index of the first sample at or after `cutoff`.
    std::size_t firstAtOrAfter(WallTime cutoff) const;

    std::shared_ptr<const State> state_;
};

}  // namespace pelmox
