#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"
#include "Services/ChargeLimit/ChargeReading.h"

namespace pelmox {

class SettingsManager;

// Recognises the system charging past its own limit to recalibrate the battery: the inferred
// limit is below 100 % and the battery charges at or above it. When that holds for 30 s it
// emits one signal, stores the time in the settings (calibrationToastLastFiredAt, so the
// silence survives restarts) and stays silent for 24 hours and until the condition has ended.
//
// Main thread only: both inputs are posted to the main queue. Owned through shared_ptr; the
// subscriptions hold it weakly. `settings` must outlive it.
class CalibrationDetector : public std::enable_shared_from_this<CalibrationDetector> {
    struct Passkey {};

public:
    static constexpr Duration dwell = std::chrono::seconds(30);
    static constexpr Duration cooldown = std::chrono::hours(24);

    struct Inputs {
        ValuePublisher<InferredLimit> limits;  // the inferrer's limitPublisher()
        ValuePublisher<PowerState> states;
        SettingsManager* settings = nullptr;
        std::shared_ptr<MainQueue> mainQueue;
        std::shared_ptr<Clock> clock = Clock::system();
    };

    static std::shared_ptr<CalibrationDetector> create(Inputs inputs);
    CalibrationDetector(Passkey, Inputs inputs);

    // One emission per detected cycle, on the main thread, after the time is stored.
    Signal<> calibrationFires;

private:
    enum class Phase { idle, maybe, cooldown };

    void subscribe();
    void receiveLimit(const InferredLimit& limit);
    void receiveState(const ChargeReading& reading);
    bool qualifies() const;
    void evaluate();
    bool isInCooldown() const;
    void fire();

    Inputs inputs_;
    Logger log_{"com.pelmox.app.chargelimit", "Calibration"};
    Phase phase_ = Phase::idle;
    std::optional<WallTime> maybeStartedAt_;
    InferredLimit lastLimit_ = InferredLimit::unknown();
    std::optional<ChargeReading> lastReading_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
