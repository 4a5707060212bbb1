#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Models/Power/PowerSnapshot.h"
#include "Platform/Logging/Logger.h"
#include "Power/PowerDataProvider.h"

namespace pelmox {

// The power monitor's way to a reading: the primary provider first on every tick, the
// power-sources fallback from the third failure of the primary in a row until the primary
// answers again. Logs engaging, recovering and, while no reading is had, the first failure and
// every tenth.
//
// Poll queue only, like the monitor's tick.
class ProviderFallback {
  public:
    static constexpr std::int64_t failuresBeforeFallback = 3;

    // A null `fallback` gives no reading once the primary fails.
    explicit ProviderFallback(std::shared_ptr<PowerDataProvider> fallback)
        : fallback_(std::move(fallback)) {}

    // The primary's reading, or the fallback's once the primary has failed often enough.
    std::optional<PowerSnapshot> fetch(PowerDataProvider* primary);
    // Both gave nothing on this tick: logged on the first failure and every tenth.
    void noteMissingSnapshot() const;

  private:
    const Logger log_{"com.pelmox.app", "PowerMonitor"};
    const std::shared_ptr<PowerDataProvider> fallback_;
    std::int64_t consecutiveFailures_ = 0;
    bool usingFallback_ = false;
};

}  // namespace pelmox
