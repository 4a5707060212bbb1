/*
 * Asks the system profiler for the battery's maximum capacity on a background queue and publishes
 * the percentage on the main queue. A refresh starts at creation or in refreshIfStale(), passes
 * through refresh() to the provider's own queue, where the report is run, parsed and searched, and
 * comes back as a task that calls finishRefresh(). The freshness time and the in-flight id have no
 * lock, so they must be touched on the main thread only. configureShared() has to run before the
 * first shared(), which builds the process-wide provider from what was stored.
 */
#include "Services/Readers/MacOSBatteryHealthProvider.h"

#include <stdexcept>

#include "Platform/Hardware/PropertyList.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {
namespace {

// The query is static and has no provider to take a logger from, so the log is reached through
// this function and bound on first use.
const Logger& staticLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app", "MacOSBatteryHealthProvider");
    return log;
}

// What configureShared() leaves for shared(); `lock` guards the three pointers, since the two
// calls may come from different threads.
struct SharedConfiguration {
    std::mutex lock;
    std::shared_ptr<const SystemInfo> systemInfo;
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<Clock> clock;
};

// Allocated once and never deleted, so the mutex and the pointers stay usable even while other
// statics are being destroyed at exit.
SharedConfiguration& sharedConfiguration() {
    static auto* configuration = new SharedConfiguration;
    return *configuration;
}

// Keeps the decimal digits of `text` in order. "87%" gives 87; "87% (2024)" gives 872024,
// which the range check then refuses.
std::optional<std::int64_t> capacityFromText(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // Text without a digit means no value, not 0 percent.
    if (digits.empty()) return std::nullopt;
    auto value = parseInt64(digits);
    if (!value || *value < 0 || *value > 100) return std::nullopt;
    return value;
}

}  // namespace

Published<std::optional<std::int64_t>> MacOSBatteryHealthProvider::cachedMaxCapacityPercent;

std::shared_ptr<MacOSBatteryHealthProvider> MacOSBatteryHealthProvider::create(
    std::shared_ptr<const SystemInfo> systemInfo, std::shared_ptr<MainQueue> mainQueue,
    std::shared_ptr<Clock> clock) {
    // `mainQueue` is copied here, not moved, because the first refresh is posted to it below.
    // Passkey is private, so code outside the class cannot bypass this function and create a
    // provider without shared ownership.
    auto provider = std::make_shared<MacOSBatteryHealthProvider>(Passkey{}, std::move(systemInfo),
                                                                 mainQueue, std::move(clock));
    std::weak_ptr<MacOSBatteryHealthProvider> weak = provider;
    // Without an id this refresh does not count as in flight: isRefreshing() stays false, and
    // refreshIfStale() may start its own query beside it. The weak pointer keeps the queued task
    // from prolonging the provider's life.
    mainQueue->post([weak] {
        if (auto self = weak.lock()) self->refresh(std::nullopt);
    });
    return provider;
}

// The queue is built from the member `clock_`, since the parameter has been moved from by then;
// this relies on `clock_` being declared before `queryQueue_`.
MacOSBatteryHealthProvider::MacOSBatteryHealthProvider(Passkey,
                                                       std::shared_ptr<const SystemInfo> systemInfo,
                                                       std::shared_ptr<MainQueue> mainQueue,
                                                       std::shared_ptr<Clock> clock)
    : systemInfo_(std::move(systemInfo)),
      mainQueue_(std::move(mainQueue)),
      clock_(std::move(clock)),
      queryQueue_("com.pelmox.app.batteryhealth", clock_) {}

void MacOSBatteryHealthProvider::configureShared(std::shared_ptr<const SystemInfo> systemInfo,
                                                 std::shared_ptr<MainQueue> mainQueue,
                                                 std::shared_ptr<Clock> clock) {
    auto& configuration = sharedConfiguration();
    std::lock_guard guard(configuration.lock);
    configuration.systemInfo = std::move(systemInfo);
    configuration.mainQueue = std::move(mainQueue);
    configuration.clock = std::move(clock);
}

MacOSBatteryHealthProvider& MacOSBatteryHealthProvider::shared() {
    // The initializer runs once, with other threads waiting for it. If it throws, the static stays
    // uninitialized and the next call tries again.
    static const std::shared_ptr<MacOSBatteryHealthProvider> instance = [] {
        auto& configuration = sharedConfiguration();
        std::lock_guard guard(configuration.lock);
        if (!configuration.systemInfo || !configuration.mainQueue || !configuration.clock) {
            throw std::logic_error(
                "MacOSBatteryHealthProvider::shared() used before configureShared()");
        }
        return create(configuration.systemInfo, configuration.mainQueue, configuration.clock);
    }();
    return *instance;
}

void MacOSBatteryHealthProvider::refreshIfStale() {
    // Returns early only with a value younger than 600 s: at 599 s nothing happens, at exactly 600
    // s a query starts.
    if (lastFetched_ && clock_->monotonicNow() - *lastFetched_ < ttl && maxCapacityPercent.get())
        return;
    if (inflight_) return;
    // Set before the work is queued, so another call on the main thread finds it and returns.
    inflight_ = nextRefreshID_++;
    refresh(inflight_);
}

void MacOSBatteryHealthProvider::refresh(std::optional<std::uint64_t> id) {
    std::weak_ptr<MacOSBatteryHealthProvider> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = mainQueue_;
    // The task carries its own `systemInfo`, so the query needs no living provider. The provider
    // is locked only inside the task posted to the main queue, so the background thread never
    // holds a reference that could turn out to be the last.
    queryQueue_.async([weak, weakQueue, systemInfo = systemInfo_, id] {
        const auto value = queryMaximumCapacityPercent(*systemInfo);
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->post([weak, id, value] {
            if (auto self = weak.lock()) self->finishRefresh(id, value);
        });
    });
}

void MacOSBatteryHealthProvider::finishRefresh(std::optional<std::uint64_t> id,
                                               std::optional<std::int64_t> value) {
    // A failure leaves `lastFetched_` alone, so the next refreshIfStale() may try again at once if
    // the old value has expired or none exists.
    if (value) {
        assignMaxCapacityPercent(value);
        lastFetched_ = clock_->monotonicNow();
    } else {
        staticLog().notice("system_profiler returned no battery health value");
    }
    // Only the refresh that refreshIfStale() is waiting for clears it; the one queued at
    // creation must not let a second query start while that one still runs.
    if (id && inflight_ == id) inflight_.reset();
}

void MacOSBatteryHealthProvider::assignMaxCapacityPercent(std::optional<std::int64_t> value) {
    maxCapacityPercent.set(value);
    cachedMaxCapacityPercent.set(maxCapacityPercent.get());
}

std::optional<std::int64_t> MacOSBatteryHealthProvider::queryMaximumCapacityPercent(
    const SystemInfo& systemInfo) {
    const auto run = systemInfo.runSystemProfiler({"SPPowerDataType", "-xml"}, profilerTimeout);
    if (run.outcome == SystemProfilerRun::Outcome::launchFailed) {
        staticLog().error("system_profiler launch failed: {}", run.failure);
        return std::nullopt;
    }
    // A timeout or a nonzero exit status gives no value, even if some output was produced.
    if (run.outcome != SystemProfilerRun::Outcome::exited || run.exitStatus != 0)
        return std::nullopt;
    auto root = parsePropertyListXml(run.output);
    if (!root) return std::nullopt;
    return findMaxCapacity(*root);
}

std::optional<std::int64_t> MacOSBatteryHealthProvider::findMaxCapacity(const PropertyValue& node) {
    if (const auto* dict = node.dictionary()) {
        // The key as text decides this dictionary: nothing below it is searched.
        if (auto text = stringProperty(*dict, reportKey)) return capacityFromText(*text);
        for (const auto& [key, value] : *dict) {
            // A dictionary that answers with nothing does not end the search in its parent: if one
            // child holds "120%" under the key and another "87%", the first is refused as over 100
            // and the second gives 87.
            if (auto found = findMaxCapacity(value)) return found;
        }
        return std::nullopt;
    }
    if (const auto* list = node.array()) {
        for (const auto& element : *list) {
            if (auto found = findMaxCapacity(element)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace pelmox
