#pragma once

#include <optional>

namespace pelmox {

// Takes the CPU package power of each reading, for the top-process sampler to apportion among
// processes on its own queue. Implementations store the value under their own lock: callers
// hand it over from the main thread.
class CPUPackagePowerSink {
  public:
    virtual ~CPUPackagePowerSink() = default;

    // W of the efficiency plus performance cores; absent when the reading had no CPU figures,
    // which clears the previous value.
    virtual void updateCPUPackageWatts(std::optional<double> watts) = 0;
};

}  // namespace pelmox
