/*
 * Joins the application's live sources to one charge-limit view. Changes arrive through
 * subscriptions that emit `changed`, and the view answers by calling facts(), which reads the
 * sources afresh. Availability and the inferred limit are the exceptions: they are cached in
 * members, the first refreshed by appeared() and the second by its subscription. Optional sources
 * may be null or empty and then leave the defaults in place, but the gate is required. The
 * re-enable repair runs detached and reaches the feed only through a weak pointer.
 */
#include "ViewModels/BatteryControl/ChargeLimitFeed.h"

#include "Models/Settings/LiveSettings.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

// The published values are plain pointers into the manager, so they are valid only while it lives.
// keepAlive holds a share of it for as long as the source is kept, and each action captures its
// own.
ChargeLimitFeed::HelperSource ChargeLimitFeed::HelperSource::of(const std::shared_ptr<HelperManager>& manager) {
    HelperSource source;
    source.status = &manager->status;
    source.helperOutdated = &manager->helperOutdated;
    source.stalePhase = &manager->staleHelperPhase;
    source.helperState = &manager->helperState;
    source.heatPause = &manager->heatPause;
    source.recoverAdvancedControl = [manager] { return manager->recoverAdvancedControl(); };
    source.checkApprovalNow = [manager] { manager->checkApprovalNow(); };
    source.keepAlive = manager;
    return source;
}

ChargeLimitFeed::ChargeLimitFeed(Sources sources)
    : sources_(std::move(sources)),
      lastGate_(sources_.gate->state.get()),
      activation_(sources_.gate),
      self_(std::make_shared<ChargeLimitFeed*>(this)) {
    // The header's pill shows before the section first opens: it must not claim a native limit
    // that the section, once opened, says this system lacks.
    if (sources_.availability) availability_ = sources_.availability();
    subscribe();
}

// The view's activation is given back as its member goes.
ChargeLimitFeed::~ChargeLimitFeed() {
    // The callbacks capture `this`, so they are dropped before any member is destroyed.
    subscriptions_.clear();
}

void ChargeLimitFeed::subscribe() {
    const auto render = [this](const auto&) { notify(); };
    subscriptions_.push_back(sources_.gate->state.subscribe([this](ChargeGateState state) {
        // Repeats of the same state are dropped, so gateChanged fires only for a real move.
        // lastGate_ is stored before the signals go out, so a listener that causes another publish
        // is compared with the new state.
        if (state == lastGate_) return;
        const ChargeGateState previous = lastGate_;
        lastGate_ = state;
        gateChanged.emit(previous, state);
        notify();
    }));
    if (sources_.reading) subscriptions_.push_back(sources_.reading->subscribe(render));
    subscriptions_.push_back(sources_.limit.subscribe([this](const InferredLimit& limit) {
        if (limit == limit_) return;
        // Kept here because facts() takes the limit from this member, not from the publisher; it
        // has to be stored before notify().
        limit_ = limit;
        notify();
    }));
    const HelperSource& helper = sources_.helper;
    if (helper.status) subscriptions_.push_back(helper.status->subscribe(render));
    if (helper.helperOutdated) subscriptions_.push_back(helper.helperOutdated->subscribe(render));
    if (helper.stalePhase) subscriptions_.push_back(helper.stalePhase->subscribe(render));
    if (helper.helperState) subscriptions_.push_back(helper.helperState->subscribe(render));
    if (helper.heatPause) subscriptions_.push_back(helper.heatPause->subscribe(render));
    if (sources_.settings) subscriptions_.push_back(sources_.settings->settings.subscribe(render));
    if (sources_.systemMaxCapacityPercent)
        subscriptions_.push_back(sources_.systemMaxCapacityPercent->subscribe(render));
}

ChargeLimitFacts ChargeLimitFeed::facts() const {
    ChargeLimitFacts facts;
    facts.availability = availability_;
    facts.limit = limit_;
    facts.gate = sources_.gate->state.get();
    if (sources_.reading) facts.reading = sources_.reading->get();
    const HelperSource& helper = sources_.helper;
    if (helper.status) facts.status = helper.status->get();
    if (helper.helperOutdated) facts.helperOutdated = helper.helperOutdated->get();
    if (helper.stalePhase) facts.stalePhase = helper.stalePhase->get();
    // The helper's state counts only while the helper is enabled. Otherwise a state left over from
    // earlier could still report a held limit, an unverified write or a heat pause.
    if (helper.helperState && facts.status.isEnabled()) {
        if (const auto state = helper.helperState->get()) {
            if (state->hasLimitSet()) facts.helperLimitPercent = state->chargeLimit;
            facts.helperWriteUnverified = !state->lastWriteVerified;
        }
        facts.heatPauseActive = helper.heatPause && helper.heatPause->get().has_value();
    }
    if (sources_.systemMaxCapacityPercent) facts.systemMaxCapacityPercent = sources_.systemMaxCapacityPercent->get();
    if (sources_.settings)
        facts.userHasApprovedHelperBefore = sources_.settings->settings.snapshot()->userHasApprovedHelperBefore;
    facts.batteryControlAvailable = sources_.batteryControlAvailable && sources_.batteryControlAvailable();
    return facts;
}

void ChargeLimitFeed::appeared() {
    // An empty availability function counts as native. The new value is stored before the notify
    // at the end, so a view rendering in answer to it sees the fresh one.
    const auto availability = sources_.availability ? sources_.availability() : ChargeLimitAvailability::native;
    const bool availabilityChanged = availability != availability_;
    availability_ = availability;
    activation_.hold();
    if (sources_.refreshSystemHealth) sources_.refreshSystemHealth();
    if (sources_.helper.checkApprovalNow) sources_.helper.checkApprovalNow();
    if (availabilityChanged) notify();
}

void ChargeLimitFeed::disappeared() {
    activation_.release();
}

void ChargeLimitFeed::reEnable() {
    // Set before the task starts and cleared only in its completion, the flag turns a second press
    // into a no-op while a recovery runs.
    if (recoveryInFlight_ || !sources_.helper.recoverAdvancedControl) return;
    recoveryInFlight_ = true;
    enableError_.reset();
    notify();
    startDetached<std::optional<std::string>>(
        sources_.helper.recoverAdvancedControl(),
        [weak = std::weak_ptr(self_)](std::optional<std::optional<std::string>> result, std::exception_ptr error) {
            const auto self = weak.lock();
            if (!self) return;
            ChargeLimitFeed& feed = **self;
            feed.recoveryInFlight_ = false;
            // The outer optional says whether the task produced a result, the inner one whether
            // there is a sentence to show. A successful repair gives an empty inner value and so
            // leaves no message, while an exception is shown as its description.
            feed.enableError_ = error ? std::optional(describeException(error)) : result.value_or(std::nullopt);
            feed.notify();
        });
}

void ChargeLimitFeed::setUpBatteryControl() {
    if (sources_.notifications) sources_.notifications->post(pelmoxLaunchBatteryControlSetup);
}

bool ChargeLimitFeed::openBatterySettings() {
    // With no opener configured this gives false, the same as a pane that failed to open.
    return sources_.openBatterySettings && sources_.openBatterySettings();
}

}  // namespace pelmox
