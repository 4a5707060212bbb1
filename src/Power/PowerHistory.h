#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One value with the instant it belongs to; in the monitor's rings always watts.
struct TimestampedSample {
    WallTime timestamp{};
    double value = 0;
};

// A fixed ring of timestamped samples that overwrites its oldest sample when full. Allocates
// only at creation: appends write a slot in place. A plain value; not thread-safe (the power
// monitor keeps its rings on the poll queue).
class PowerHistory {
  public:
    // `capacity` below 1 counts as 1.
    explicit PowerHistory(std::int64_t capacity);

    void append(double value, WallTime at);

    // The values of the newest min(n, count) samples, oldest first; empty for n < 1.
    std::vector<double> last(std::int64_t n) const;

    // Replaces the contents of both arrays by every valid sample, oldest first, keeping their
    // storage.
    void fillSamples(std::vector<double>& values, std::vector<WallTime>& timestamps) const;

    std::int64_t count() const { return count_; }
    std::int64_t capacity() const { return capacity_; }

  private:
    // Slot of the sample at `position` (0 = oldest valid sample).
    std::int64_t slot(std::int64_t position) const;

    std::vector<TimestampedSample> buffer_;
    std::int64_t writeIndex_ = 0;
    std::int64_t count_ = 0;
    std::int64_t capacity_;
};

}  // namespace pelmox
