/*
 * Stores timed values in a fixed ring where a full buffer overwrites its oldest sample. append()
 * moves the write index, and slot() turns an age-ordered position into a buffer index for both
 * readers.
 */
#include "Power/PowerHistory.h"

#include <algorithm>
#include <cstddef>

namespace pelmox {

// A capacity below 1 becomes 1, which keeps the buffer non-empty and the modulo valid.
PowerHistory::PowerHistory(std::int64_t capacity)
    : buffer_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1)),
              TimestampedSample{WallTime::min(), 0}),
      capacity_(std::max<std::int64_t>(capacity, 1)) {}

void PowerHistory::append(double value, WallTime at) {
    buffer_[static_cast<std::size_t>(writeIndex_)] = TimestampedSample{at, value};
    writeIndex_ = (writeIndex_ + 1) % capacity_;
    count_ = std::min(capacity_, count_ + 1);
}

// With capacity 3 after appending a, b, c, d, the write index is 1, so position 0 maps to slot 1,
// which holds b.
std::int64_t PowerHistory::slot(std::int64_t position) const {
    // Once full, the oldest sample sits where the next append will write.
    return count_ >= capacity_ ? (writeIndex_ + position) % capacity_ : position;
}

std::vector<double> PowerHistory::last(std::int64_t n) const {
    std::vector<double> values;
    if (count_ < 1 || n < 1) return values;
    // Asking for more than is held gives everything. In that example last(2) reads positions 1 and
    // 2, slots 2 and 0: c, d.
    const std::int64_t k = std::min(n, count_);
    values.reserve(static_cast<std::size_t>(k));
    for (std::int64_t position = count_ - k; position < count_; ++position) {
        values.push_back(buffer_[static_cast<std::size_t>(slot(position))].value);
    }
    return values;
}

void PowerHistory::fillSamples(std::vector<double>& values,
                               std::vector<WallTime>& timestamps) const {
    values.clear();
    timestamps.clear();
    if (count_ < 1) return;
    values.reserve(static_cast<std::size_t>(count_));
    timestamps.reserve(static_cast<std::size_t>(count_));
    for (std::int64_t position = 0; position < count_; ++position) {
        const auto& sample = buffer_[static_cast<std::size_t>(slot(position))];
        values.push_back(sample.value);
        timestamps.push_back(sample.timestamp);
    }
}

}  // namespace pelmox
