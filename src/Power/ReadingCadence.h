#pragma once

#include <optional>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// A gate that lets one tick through every `interval` seconds (history points, stored samples).
// A tick up to min(1 s, half the polling interval) early still passes, so that a few
// milliseconds of timer jitter do not drop every other point at a cadence equal to the polling
// interval, while ticks on their grid never pass early. A plain value; the power monitor keeps
// its gates on the poll queue.
class ReadingCadence {
  public:
    explicit ReadingCadence(double interval) : interval_(interval) {}

    // Whether a tick at `now` passes; when it does, the next interval counts from `now`.
    bool pass(WallTime now, double pollingInterval);
    // The next tick passes whenever it comes.
    void reset() { last_.reset(); }

    // Whether a gate of `interval` that last passed at `last` (absent: never) lets `now` through.
    static bool due(std::optional<WallTime> last, WallTime now, double interval,
                    double pollingInterval);
    // How far a reading may come from its place on the grid: min(1 s, half the polling interval).
    static double tolerance(double pollingInterval);

  private:
    double interval_;  // s
    std::optional<WallTime> last_;
};

}  // namespace pelmox
