/*
 * Gathers the answers of two injected probes into one report and publishes it. Wake and activation
 * notifications hop to the main queue and end in reevaluate, the same path that direct callers
 * take. The default probes at the end supply the real lookups, while evaluate itself depends on
 * nothing but the two functions it is given.
 */
#include "Services/ChargeLimit/ChargeLimitConflictDetector.h"

#include "Platform/Desktop/WorkspaceNotifications.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {

std::shared_ptr<ChargeLimitConflictDetector> ChargeLimitConflictDetector::create(
    Probe probe, NativeLimitProbe nativeLimitProbe, std::shared_ptr<MainQueue> mainQueue, NotificationCenter& center) {
    auto detector = std::make_shared<ChargeLimitConflictDetector>(Passkey{}, std::move(probe),
                                                                  std::move(nativeLimitProbe), std::move(mainQueue));
    // Observers are added after construction because observe needs weak_from_this, which is empty
    // until the shared_ptr exists.
    detector->observe(center);
    return detector;
}

ChargeLimitConflictDetector::ChargeLimitConflictDetector(Passkey, Probe probe, NativeLimitProbe nativeLimitProbe,
                                                         std::shared_ptr<MainQueue> mainQueue)
    : probe_(std::move(probe)), nativeLimitProbe_(std::move(nativeLimitProbe)), mainQueue_(std::move(mainQueue)) {
    // Both probes run before the constructor returns, so the first subscriber gets a real report
    // and not the empty default.
    report_.send(evaluate(probe_, nativeLimitProbe_));
}

void ChargeLimitConflictDetector::observe(NotificationCenter& center) {
    std::weak_ptr<ChargeLimitConflictDetector> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = mainQueue_;
    auto reprobe = [weak, weakQueue](const Notification&) {
        // The queue is held weakly too, so a notification that arrives after it is gone is
        // dropped.
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->post([weak] {
            if (auto self = weak.lock()) self->reevaluate();
        });
    };
    wakeObserver_ = center.addObserver(WorkspaceNotification::didWake, reprobe);
    activateObserver_ = center.addObserver(ApplicationNotification::didBecomeActive, reprobe);
}

void ChargeLimitConflictDetector::reevaluate() { report_.send(evaluate(probe_, nativeLimitProbe_)); }

ConflictReport ChargeLimitConflictDetector::evaluate(const Probe& probe, const NativeLimitProbe& nativeLimitProbe) {
    ConflictReport report;
    // Each table row names the report field it fills through a member pointer, so a new tool needs
    // a row and a field but no change here. The report is built afresh, so a tool that has been
    // removed loses its flag.
    for (const auto& tool : conflictingTools) report.*tool.field = probe(tool.identifier);
    report.nativeLimitActive = nativeLimitProbe().has_value();
    return report;
}

ChargeLimitConflictDetector::Probe ChargeLimitConflictDetector::defaultProbe(std::shared_ptr<const AppLocator> locator) {
    return [locator](std::string_view identifier) {
        if (identifier.starts_with('/')) return locator->fileExists(std::string(identifier));
        return locator->applicationLocation(identifier).has_value();
    };
}

std::optional<int> ChargeLimitConflictDetector::currentMacOSChargeLimit(const SystemPreferences& preferences) {
    const auto number = systemChargeLimitPreference(preferences);
    // A number that is not finite reads as no active limit.
    const auto rounded = number ? roundedInteger<int>(*number) : std::nullopt;
    // The comparison uses the rounded number: 99.4 becomes 99 and counts as a limit, while 99.5
    // becomes 100 and does not.
    if (!rounded || *rounded > 99) return std::nullopt;
    return rounded;
}

ChargeLimitConflictDetector::NativeLimitProbe ChargeLimitConflictDetector::defaultNativeLimitProbe(
    std::shared_ptr<const SystemPreferences> preferences) {
    return [preferences] { return currentMacOSChargeLimit(*preferences); };
}

}  // namespace pelmox
