#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Hardware/PropertyValue.h"
#include "Platform/Hardware/SystemInfo.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// The battery's maximum capacity in percent exactly as the system reports it in its battery
// settings, from the system profiler's power report ("SPPowerDataType", "-xml"). A value counts
// as fresh for 600 s of the clock's monotonic time; a failed query keeps the previous value and
// its age. The first refresh is queued on the main queue at creation.
//
// Main thread: `maxCapacityPercent`, refreshIfStale() and the refresh bookkeeping. The query
// runs on the provider's own background queue and waits at most `profilerTimeout` for the
// tool. `cachedMaxCapacityPercent` mirrors every published value for readers on any thread.
// Owned through shared_ptr; a result that arrives after the provider is gone is dropped.
class MacOSBatteryHealthProvider : public std::enable_shared_from_this<MacOSBatteryHealthProvider> {
    struct Passkey {};

  public:
    static constexpr auto ttl = std::chrono::seconds(600);
    static constexpr auto profilerTimeout = std::chrono::seconds(30);
    static constexpr const char* reportKey = "sppower_battery_health_maximum_capacity";

    // The last value published by any provider of the process; readable from any thread.
    static Published<std::optional<std::int64_t>> cachedMaxCapacityPercent;

    static std::shared_ptr<MacOSBatteryHealthProvider> create(
        std::shared_ptr<const SystemInfo> systemInfo, std::shared_ptr<MainQueue> mainQueue,
        std::shared_ptr<Clock> clock);
    MacOSBatteryHealthProvider(Passkey, std::shared_ptr<const SystemInfo> systemInfo,
                               std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock);

    // The process-wide provider, created on first use from what configureShared() was given
    // (called once at start, before anything uses shared()). Throws std::logic_error when
    // shared() is used before that.
    static void configureShared(std::shared_ptr<const SystemInfo> systemInfo,
                                std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock);
    static MacOSBatteryHealthProvider& shared();

    // Absent until the first successful query; afterwards only ever another value. Assigned
    // by the provider alone.
    Published<std::optional<std::int64_t>> maxCapacityPercent;

    // Starts a query unless the value is fresh or one started here is still running.
    void refreshIfStale();
    bool isRefreshing() const { return inflight_.has_value(); }

    // Runs the profiler and reads the report; blocks for as long as the tool runs (at most
    // `profilerTimeout`). Launch failures are logged.
    static std::optional<std::int64_t> queryMaximumCapacityPercent(const SystemInfo& systemInfo);

    // Depth-first search: a dictionary holding `reportKey` as text answers with that text's
    // decimal digits, in order, read as one number that must lie in 0...100 (nothing below it
    // is searched); otherwise the first value, or array element, that answers decides. A
    // non-text value under the key is passed over.
    static std::optional<std::int64_t> findMaxCapacity(const PropertyValue& node);

  private:
    void refresh(std::optional<std::uint64_t> id);
    void finishRefresh(std::optional<std::uint64_t> id, std::optional<std::int64_t> value);
    void assignMaxCapacityPercent(std::optional<std::int64_t> value);

    const std::shared_ptr<const SystemInfo> systemInfo_;
    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<Clock> clock_;
    std::optional<MonotonicTime> lastFetched_;  // absent: the distant past
    std::optional<std::uint64_t> inflight_;     // the refresh refreshIfStale() started
    std::uint64_t nextRefreshID_ = 1;
    SerialQueue queryQueue_;
};

}  // namespace pelmox
