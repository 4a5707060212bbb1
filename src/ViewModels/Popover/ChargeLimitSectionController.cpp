#include "ViewModels/Popover/ChargeLimitSectionController.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

ChargeLimitSectionController::HelperSource ChargeLimitSectionController::HelperSource::of(
    const std::shared_ptr<HelperManager>& manager) {
    HelperSource source;
    source.status = &manager->status;
    source.helperOutdated = &manager->helperOutdated;
    source.stalePhase = &manager->staleHelperPhase;
    source.helperState = &manager->helperState;
    source.recoverAdvancedControl = [manager] { return manager->recoverAdvancedControl(); };
    source.keepAlive = manager;
    return source;
}

ChargeLimitSectionController::ChargeLimitSectionController(Sources sources)
    : sources_(std::move(sources)),
      lastGate_(sources_.gate->state.get()),
      sectionActivation_(sources_.gate),
      self_(std::make_shared<ChargeLimitSectionController*>(this)) {
    subscribe();
}

// The section's activation is given back as its member goes.
ChargeLimitSectionController::~ChargeLimitSectionController() { subscriptions_.clear(); }

void ChargeLimitSectionController::subscribe() {
    const auto render = [this](const auto&) { notify(); };
    subscriptions_.push_back(sources_.gate->state.subscribe([this](ChargeGateState state) { gateStateArrived(state); }));
    if (sources_.reading) subscriptions_.push_back(sources_.reading->subscribe(render));
    subscriptions_.push_back(sources_.limit.subscribe([this](const InferredLimit& limit) {
        if (limit == limit_) return;
        limit_ = limit;
        notify();
    }));
    if (sources_.helper.status) subscriptions_.push_back(sources_.helper.status->subscribe(render));
    if (sources_.helper.helperOutdated) subscriptions_.push_back(sources_.helper.helperOutdated->subscribe(render));
    if (sources_.helper.stalePhase) subscriptions_.push_back(sources_.helper.stalePhase->subscribe(render));
    if (sources_.helper.helperState) subscriptions_.push_back(sources_.helper.helperState->subscribe(render));
    if (sources_.settings) subscriptions_.push_back(sources_.settings->settings.subscribe(render));
    if (sources_.systemMaxCapacityPercent) subscriptions_.push_back(sources_.systemMaxCapacityPercent->subscribe(render));
}

ChargeLimitFacts ChargeLimitSectionController::facts() const {
    ChargeLimitFacts facts;
    facts.availability = availability_;
    facts.limit = limit_;
    facts.gate = sources_.gate->state.get();
    if (sources_.reading) facts.reading = sources_.reading->get();
    if (sources_.helper.status) facts.status = sources_.helper.status->get();
    if (sources_.helper.helperOutdated) facts.helperOutdated = sources_.helper.helperOutdated->get();
    if (sources_.helper.stalePhase) facts.stalePhase = sources_.helper.stalePhase->get();
    if (sources_.helper.helperState && facts.status.isEnabled()) {
        if (const auto state = sources_.helper.helperState->get(); state && state->hasLimitSet()) {
            facts.helperLimitPercent = state->chargeLimit;
        }
    }
    if (sources_.systemMaxCapacityPercent) facts.systemMaxCapacityPercent = sources_.systemMaxCapacityPercent->get();
    if (sources_.settings) facts.userHasApprovedHelperBefore = sources_.settings->settings.get().userHasApprovedHelperBefore;
    facts.batteryControlAvailable = sources_.batteryControlAvailable && sources_.batteryControlAvailable();
    return facts;
}

ChargeLimitPill ChargeLimitSectionController::pill() const {
    return ChargeLimitPill::from(facts(), stamps_, sources_.clock->monotonicNow());
}

void ChargeLimitSectionController::gateStateArrived(ChargeGateState state) {
    // The observable may repeat a value; only a change is stamped. The first answer after the
    // gate was unknown (the reader only polls while the gate is on screen) tells what the gate
    // already did, not that it just moved.
    if (state == lastGate_) return;
    const bool wasKnown = lastGate_ != ChargeGateState::unknown;
    lastGate_ = state;
    if (wasKnown) stamps_.gateChangedAt = sources_.clock->monotonicNow();
    armWindowTimer();
    notify();
}

void ChargeLimitSectionController::sectionAppeared() {
    const auto availability =
        sources_.availability ? sources_.availability() : ChargeLimitAvailability::native;
    const bool availabilityChanged = availability != availability_;
    availability_ = availability;
    sectionActivation_.hold();
    if (sources_.refreshSystemHealth) sources_.refreshSystemHealth();
    if (availabilityChanged) notify();
}

void ChargeLimitSectionController::sectionDisappeared() { sectionActivation_.release(); }

void ChargeLimitSectionController::reEnable() {
    if (recoveryInFlight_ || !sources_.helper.recoverAdvancedControl) return;
    recoveryInFlight_ = true;
    enableError_.reset();
    notify();
    startDetached<std::optional<std::string>>(
        sources_.helper.recoverAdvancedControl(),
        [weak = std::weak_ptr(self_)](std::optional<std::optional<std::string>> result, std::exception_ptr error) {
            const auto self = weak.lock();
            if (!self) return;
            ChargeLimitSectionController& controller = **self;
            controller.recoveryInFlight_ = false;
            controller.enableError_ = error ? std::optional(describeException(error)) : result.value_or(std::nullopt);
            controller.notify();
        });
}

void ChargeLimitSectionController::chargeLimitCommitted() {
    stamps_.commitAt = sources_.clock->monotonicNow();
    armWindowTimer();
    notify();
}

void ChargeLimitSectionController::setUpBatteryControl() {
    if (sources_.notifications) sources_.notifications->post(pelmoxLaunchBatteryControlSetup);
}

void ChargeLimitSectionController::openBatterySettings() {
    // Nothing to show when the settings cannot be opened.
    if (sources_.openBatterySettings) (void)sources_.openBatterySettings();
}

void ChargeLimitSectionController::armWindowTimer() {
    const auto end = stamps_.nextWindowEnd(sources_.clock->monotonicNow());
    const std::uint64_t generation = ++timerGeneration_;
    if (!end) return;
    sources_.clock->callAt(*end, [queue = sources_.mainQueue, weak = std::weak_ptr(self_), generation] {
        queue->post([weak, generation] {
            const auto self = weak.lock();
            if (!self || (**self).timerGeneration_ != generation) return;
            (**self).armWindowTimer();
            (**self).notify();
        });
    });
}

}  // namespace pelmox
