#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/Power/PowerState.h"
#include "Services/ChargeLimit/ChargeReading.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/SystemPreferences.h"
#include "Platform/Hardware/PowerSources.h"
#include "Platform/Logging/Logger.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"

namespace pelmox {

// Runs the inferrer's work on the main queue, posted (the application's scheduler).
class MainQueueChargeLimitScheduler final : public ChargeLimitInferrerScheduler {
public:
    explicit MainQueueChargeLimitScheduler(std::shared_ptr<MainQueue> mainQueue) : mainQueue_(std::move(mainQueue)) {}
    void schedule(std::function<void()> work) override { mainQueue_->post(std::move(work)); }

private:
    std::shared_ptr<MainQueue> mainQueue_;
};

// Runs the work at once; the caller must already be on the main thread (checked).
class ImmediateChargeLimitScheduler final : public ChargeLimitInferrerScheduler {
public:
    explicit ImmediateChargeLimitScheduler(std::shared_ptr<MainQueue> mainQueue) : mainQueue_(std::move(mainQueue)) {}
    void schedule(std::function<void()> work) override;

private:
    std::shared_ptr<MainQueue> mainQueue_;
};

// Works out which charge limit the system itself enforces, without the helper. Sources, in
// order of preference: the system's charge-limit preference (skipped while the helper is
// enabled); the median of the battery percentages seen while the gate holds the charge on
// external power, snapped to a limit step within one point; a percentage in the power-source
// descriptions while the gate is paused. Each of the two system reads is cached for 30 s; a
// gate or helper change forgets both.
//
// Main thread only: every input passes through the scheduler. Owned through shared_ptr; the
// subscriptions hold it weakly.
class ChargeLimitInferrer final : public ChargeLimitInferring,
                                  public std::enable_shared_from_this<ChargeLimitInferrer> {
    struct Passkey {};

public:
    static constexpr std::array<int, 5> buckets{80, 85, 90, 95, 100};
    static constexpr std::string_view liveKey = systemChargeLimitKey;
    static constexpr std::string_view defaultsDomain = systemChargeLimitDomain;
    static constexpr std::size_t windowMax = 12;
    static constexpr std::size_t windowMin = 6;
    static constexpr Duration probeCacheTTL = std::chrono::seconds(30);
    static constexpr Duration logInterval = std::chrono::seconds(60);

    struct Inputs {
        ValuePublisher<PowerState> states;
        ValuePublisher<ChargeGateState> gateState;
        std::function<InferredLimit()> defaultsProbe;  // normally readDefaults() of the preferences
        ValuePublisher<bool> helperEnabled;            // empty: the helper is never counted as enabled
        std::shared_ptr<ChargeLimitInferrerScheduler> scheduler;
        std::shared_ptr<const PowerSources> powerSources;  // null: no power-sources fallback
        std::shared_ptr<Clock> clock = Clock::system();
    };

    static std::shared_ptr<ChargeLimitInferrer> create(Inputs inputs);
    ChargeLimitInferrer(Passkey, Inputs inputs);

    InferredLimit limit() const { return limit_.value(); }
    // The current limit at once, then each change, on the main thread.
    ValuePublisher<InferredLimit> limitPublisher() const override { return limit_.publisher(); }

    // The system's own limit from its preference: unknown when absent, not a finite number, or
    // 100 or more (the limit is off); else the snapped value.
    static InferredLimit readDefaults(const SystemPreferences& preferences);
    // Rounded half away from zero; inferred only when that is a bucket exactly.
    static InferredLimit snapToBucket(double value);
    // The first "NN %" / "NNN%" in `text`, when it is a bucket.
    static InferredLimit parseBucket(std::string_view text);

private:
    struct CachedProbe {
        std::optional<InferredLimit> value;
        std::optional<MonotonicTime> takenAt;
    };

    void subscribe();
    void handleGate(ChargeGateState state);
    void handleHelperEnabled(bool enabled);
    void ingest(const ChargeReading& reading);
    void invalidateProbeCaches();
    void recompute();
    InferredLimit computeLimit();
    InferredLimit memoised(CachedProbe& cache, const std::function<InferredLimit()>& probe);
    InferredLimit iopsFallback() const;
    static double medianValue(std::vector<int> values);

    Inputs inputs_;
    CurrentValueSubject<InferredLimit> limit_{InferredLimit::unknown()};
    std::vector<int> window_;
    Logger log_{"com.pelmox.app.chargelimit", "Inferrer"};
    std::optional<MonotonicTime> lastLoggedAt_;
    std::vector<Subscription> subscriptions_;
    ChargeGateState lastGateState_ = ChargeGateState::unknown;
    CachedProbe cachedDefaults_;
    CachedProbe cachedIops_;
    bool helperOverride_ = false;
};

}  // namespace pelmox
