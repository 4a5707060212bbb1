#pragma once

#include <memory>

#include "Models/Power/PowerState.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"
#include "Services/ChargeLimit/CalibrationDetector.h"
#include "Services/ChargeLimit/ChargeGateReader.h"
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "Services/ChargeLimit/ChargeLimitConflictDetector.h"
#include "Services/ChargeLimit/ChargeLimitInferrer.h"

namespace pelmox {

class NotificationCenter;
class SettingsManager;
class SimulatedMac;
class PowerSources;

// The application's outside view of the system's charge control on the simulated Mac, made
// step by step in the order launch makes it: the charge-gate reader with its observable
// wrapper, the conflict detector, the charge-limit inferrer and the calibration detector.
// Readings reach the inferrer and the detector through `states`, which the program emits on the
// main queue. Main thread only.
struct ChargeLimitServices {
    Signal<PowerState> states;
    std::shared_ptr<ChargeGateReader> gateReader;
    std::shared_ptr<ChargeGateReaderObservable> gate;
    std::shared_ptr<ChargeLimitConflictDetector> conflicts;
    std::shared_ptr<ChargeLimitInferrer> inferrer;
    std::shared_ptr<CalibrationDetector> calibration;

    // `notifications` must outlive the services.
    ChargeLimitServices(std::shared_ptr<SimulatedMac> mac, std::shared_ptr<MainQueue> mainQueue,
                        NotificationCenter& notifications)
        : mac_(std::move(mac)), mainQueue_(std::move(mainQueue)), notifications_(notifications) {}

    void makeGateReader();
    void makeConflictDetector();
    // After the gate reader.
    void makeInferrer(std::shared_ptr<const PowerSources> powerSources);
    // After the inferrer.
    void makeCalibrationDetector(SettingsManager& settings);

    // Logs each gate state, inferred limit and conflict report at info level, and each
    // calibration signal. After all four exist.
    void logChanges();

private:
    std::shared_ptr<SimulatedMac> mac_;
    std::shared_ptr<MainQueue> mainQueue_;
    NotificationCenter& notifications_;
    Logger log_{"com.pelmox.app", "ChargeLimit"};
    std::vector<Subscription> logging_;
};

}  // namespace pelmox
