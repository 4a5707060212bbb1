#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Desktop/AppLocator.h"
#include "Platform/Desktop/SystemPreferences.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"

namespace pelmox {

// Watches for other charge limiters (conflictingTools) and for the system's own charge limit,
// and publishes what it finds as a ConflictReport. Probes when created, whenever the Mac wakes
// or the application becomes active (WorkspaceNotification::didWake,
// ApplicationNotification::didBecomeActive), and on reevaluate().
//
// Main thread only; the notifications are handed to the main queue. Owned through shared_ptr:
// the observers hold it weakly and end with it.
class ChargeLimitConflictDetector final : public ConflictDetecting,
                                          public std::enable_shared_from_this<ChargeLimitConflictDetector> {
    struct Passkey {};

public:
    // Whether the tool named by a bundle identifier or an absolute file path is installed.
    using Probe = std::function<bool(std::string_view)>;
    // The system's charge limit in percent while it is active.
    using NativeLimitProbe = std::function<std::optional<int>()>;

    static std::shared_ptr<ChargeLimitConflictDetector> create(Probe probe, NativeLimitProbe nativeLimitProbe,
                                                               std::shared_ptr<MainQueue> mainQueue,
                                                               NotificationCenter& center = NotificationCenter::shared());
    ChargeLimitConflictDetector(Passkey, Probe probe, NativeLimitProbe nativeLimitProbe,
                                std::shared_ptr<MainQueue> mainQueue);

    // The latest report.
    ConflictReport report() const { return report_.value(); }
    // The current report at once, then each change, on the main thread.
    ValuePublisher<ConflictReport> reportPublisher() const override { return report_.publisher(); }
    void reevaluate() override;

    // Probes the tools in table order, then the system limit (any value counts as active).
    static ConflictReport evaluate(const Probe& probe, const NativeLimitProbe& nativeLimitProbe);
    // A file path (beginning with "/") must exist; anything else is a bundle identifier the
    // workspace must find an application for.
    static Probe defaultProbe(std::shared_ptr<const AppLocator> locator);
    // The system limit from its preference, rounded half away from zero: a value of 99 or less;
    // none when missing, not a finite number, or 100 or more.
    static std::optional<int> currentMacOSChargeLimit(const SystemPreferences& preferences);
    static NativeLimitProbe defaultNativeLimitProbe(std::shared_ptr<const SystemPreferences> preferences);

private:
    void observe(NotificationCenter& center);

    Probe probe_;
    NativeLimitProbe nativeLimitProbe_;
    std::shared_ptr<MainQueue> mainQueue_;
    CurrentValueSubject<ConflictReport> report_{ConflictReport{}};
    Subscription wakeObserver_;
    Subscription activateObserver_;
};

}  // namespace pelmox
