/*
 * Keeps the charge-limit slider, the pending flags and the lid and display facts in step with the
 * helper and the host's readings. Helper changes come in through helperStateChanged and readings
 * through setInputs; both update state_ and then emit `changed`, after which the widgets read
 * layout() and the other derived values afresh. A slider edit travels the other way: gauge,
 * debounce, commitSliderValue, proxy, then a reply that either starts a burst of state reads or
 * puts the helper's limit back. Helper changes move the slider only between appeared() and
 * disappeared().
 */
#include "ViewModels/BatteryControl/BatteryControlStripController.h"

#include <utility>

#include "Services/ChargeLimit/BatteryControlGuards.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"
#include "ViewModels/Shared/Announcer.h"

namespace pelmox {

namespace Rules = BatteryControlStripRules;

namespace {

// The update is tested before the connection, so a helper that is away because it is being
// replaced is reported as updating, not as disconnected.
std::optional<std::string> controlBlockedReason(const HelperManager& manager) {
    if (manager.helperOutdated.get() || manager.staleHelperPhase.get() != StaleHelperPhase::none) {
        return "The helper is being updated — changes can be made once it's back.";
    }
    // A proxy alone is not enough: until a first state has been read there is no known limit to
    // change or fall back to.
    if (!manager.hasProxy() || !manager.helperState.get()) {
        return "Not connected to the helper — changes can't be sent right now.";
    }
    return std::nullopt;
}

}  // namespace

BatteryControlStripController::HelperSource BatteryControlStripController::HelperSource::of(
    const std::shared_ptr<HelperManager>& manager) {
    HelperSource source;
    // Without a manager the pointers stay null and the functions empty, which is why the
    // controller tests each of them before use.
    if (!manager) return source;
    // The lambdas and the two Published pointers hold the manager unowned; keepAlive below shares
    // its ownership, so they stay valid as long as this source or a copy of it lives.
    HelperManager* helper = manager.get();
    source.state = &helper->helperState;
    source.controlProxy = [helper] { return helper->controlProxy(); };
    source.refreshNow = [helper] { helper->refreshHelperStateNow(); };
    source.heatPause = &helper->heatPause;
    source.blockedReason = [helper] { return controlBlockedReason(*helper); };
    source.keepAlive = manager;
    return source;
}

// sources_ has to be initialised first, because every timer takes its clock and queue from it
// after the argument was moved in.
BatteryControlStripController::BatteryControlStripController(Sources sources, std::function<void()> onChargeLimitCommit)
    : sources_(std::move(sources)),
      onChargeLimitCommit_(std::move(onChargeLimitCommit)),
      debounce_(sources_.clock, sources_.mainQueue),
      errorTimer_(sources_.clock, sources_.mainQueue),
      dischargePendingTimer_(sources_.clock, sources_.mainQueue),
      dischargeStopPendingTimer_(sources_.clock, sources_.mainQueue),
      burst_(sources_.clock, sources_.mainQueue),
      topUpPendingTimer_(sources_.clock, sources_.mainQueue),
      watch_(sources_.clock, sources_.mainQueue),
      self_(std::make_shared<BatteryControlStripController*>(this)) {
    // Both last-seen values are filled before subscribing, so a later publish with the same limit
    // and discharge state does not count as a change.
    if (const auto state = helperState()) lastPersonLimit_ = Rules::personLimit(state, heatPause());
    lastDischargeActive_ = isDischargeActive();
    if (sources_.helper.state) {
        helperSubscription_ =
            sources_.helper.state->subscribe([this](const std::optional<HelperState>&) { helperStateChanged(); });
    }
    if (sources_.helper.heatPause) {
        heatPauseSubscription_ =
            sources_.helper.heatPause->subscribe([this](const std::optional<HeatPauseHold>&) { helperStateChanged(); });
    }
}

// The subscriptions capture `this`, so they end before anything else is torn down. Replies need no
// such step: they find self_ expired.
BatteryControlStripController::~BatteryControlStripController() {
    helperSubscription_.reset();
    heatPauseSubscription_.reset();
}

std::optional<HeatPauseHold> BatteryControlStripController::heatPause() const {
    if (!sources_.helper.heatPause) return std::nullopt;
    return sources_.helper.heatPause->get();
}

// The helper's own reason wins over the heat pause: while nothing can be sent at all, the pause is
// not what the person needs to hear.
std::optional<std::string> BatteryControlStripController::blockedReason() const {
    if (auto reason = sources_.helper.blockedReason ? sources_.helper.blockedReason() : std::nullopt) return reason;
    if (heatPause()) return std::string(Rules::heatPauseBlockedReason);
    return std::nullopt;
}

BatteryControlMode BatteryControlStripController::currentMode() const {
    // Without a limit the slider still rests at 100, so the mode is given none rather than a limit
    // nobody set.
    return Rules::currentMode(inputs_, state_.hasLimit ? std::optional<int>(sliderLimit()) : std::nullopt,
                              heatPause().has_value());
}

std::optional<HelperState> BatteryControlStripController::helperState() const {
    if (!sources_.helper.state) return std::nullopt;
    return sources_.helper.state->get();
}

bool BatteryControlStripController::isDischargeActive() const {
    const auto state = helperState();
    return state && state->forceDischargeActive;
}

BatteryControlStripLayout BatteryControlStripController::layout() const {
    BatteryControlStripLayout layout =
        BatteryControlStripLayout::from(inputs_.isCompact, isDischargeActive(), state_.dischargeErrorMessage);
    const auto helper = helperState();
    const bool active = isDischargeActive();
    layout.showsClamshellNotice =
        state_.isLidClosed && !active && !BatteryControlStripActions::clamshellDischargeAllowed(actionFacts());
    if (!inputs_.isCompact) {
        // `active` is true only when a helper state is present, so `helper` can be dereferenced
        // here.
        if (active) layout.dischargeStatusLimit = helper->chargeLimit;
        layout.abortBanner = BatteryControlStripActions::abortBannerCopy(helper, sources_.clock->now());
    }
    layout.writeWarning = Rules::writeWarning(helper);
    layout.showsHeatPause = heatPause().has_value();
    // Takes the source's reason directly, not blockedReason(): the heat pause already has its own
    // field above and would otherwise show twice.
    if (sources_.helper.blockedReason) layout.blockedNotice = sources_.helper.blockedReason();
    layout.estimate = BatteryControlStripActions::estimate(helper, inputs_.currentCapacity, inputs_.maxCapacityMah,
                                                           state_.recentDrawSamples);
    return layout;
}

// Gathers one snapshot for the pills, the top-up mode and the clamshell check, so they all judge
// by the same facts. `limit` has a value even when none is held; read it together with `limitSet`.
BatteryControlStripActionFacts BatteryControlStripController::actionFacts() const {
    BatteryControlStripActionFacts facts;
    facts.helper = helperState();
    facts.capacity = inputs_.currentCapacity;
    facts.drawW = inputs_.currentDrawW;
    facts.onExternalPower = isOnExternalPower();
    facts.limit = sliderLimit();
    facts.limitSet = state_.hasLimit;
    facts.blockedReason = blockedReason();
    facts.topUpRequested = state_.topUpRequested;
    facts.dischargePending = state_.dischargePending;
    facts.dischargeStopPending = state_.dischargeStopPending;
    facts.isLidClosed = state_.isLidClosed;
    facts.externalDisplayConnected = state_.externalDisplayConnected;
    facts.clamshellSwitchOn = sources_.clamshellDischargeSwitch && sources_.clamshellDischargeSwitch();
    return facts;
}

std::optional<std::string> BatteryControlStripController::chargeCeilingText() const {
    // Until the helper's limit has loaded, the slider holds only its default, which must not be
    // presented as a ceiling.
    return Rules::chargeCeilingText(inputs_, state_.sliderValue, state_.hasLoadedHelperState && state_.hasLimit);
}

std::optional<int> BatteryControlStripController::sailingBandResumePercent() const {
    if (!state_.hasLimit || heatPause()) return std::nullopt;
    return Rules::sailingBandResumePercent(inputs_, helperState(), sliderLimit());
}

void BatteryControlStripController::setInputs(const BatteryControlStripInputs& inputs) {
    // The first readings have nothing to compare with, so they are stored without running any
    // reaction.
    if (!std::exchange(hasInputs_, true)) {
        inputs_ = inputs;
        notify();
        return;
    }
    if (inputs == inputs_) return;
    const BatteryControlStripInputs previous = std::exchange(inputs_, inputs);
    // Only a change to full ends the request: going from 99 to 100 clears it, while further calls
    // at 100 leave it alone.
    if (inputs_.currentCapacity != previous.currentCapacity && inputs_.currentCapacity &&
        *inputs_.currentCapacity >= 100) {
        // The top-up timer may keep running; when it fires it finds the flag down and does
        // nothing.
        state_.topUpRequested = false;
    }
    // A repeated identical draw is not sampled, so the history holds changes in the reading, not
    // evenly spaced moments.
    if (inputs_.currentDrawW != previous.currentDrawW && inputs_.currentDrawW) drawChanged(*inputs_.currentDrawW);
    const bool external = isOnExternalPower();
    if (external != Rules::isOnExternalPower(previous)) externalPowerChanged(external);
    notify();
}

// Positive watts mean the battery is charging, negative that it is draining. A draw beyond the
// threshold in the expected direction is taken as proof that the top-up or discharge has begun,
// whatever the helper has reported so far.
void BatteryControlStripController::drawChanged(double drawW) {
    auto& samples = state_.recentDrawSamples;
    samples.push_back(drawW);
    while (samples.size() > Rules::drawSampleCapacity) samples.pop_front();
    if (drawW > Rules::drawThresholdW && state_.topUpRequested) state_.topUpRequested = false;
    if (drawW < -Rules::drawThresholdW && state_.dischargePending) clearDischargePending();
    maybeClearStopPendingIfSettled(drawW);
}

// A top-up cannot go on without external power. The lid and displays are read here too because the
// watch runs only on screen.
void BatteryControlStripController::externalPowerChanged(bool onExternalPower) {
    if (!onExternalPower) state_.topUpRequested = false;
    readLidAndDisplays();
}

// A reported start leaves dischargePending alone; drawChanged clears that once the battery is seen
// draining. A reported end may settle a pending stop at once if the last draw already allows it.
void BatteryControlStripController::dischargeActiveChanged(bool active) {
    if (active) {
        state_.topUpRequested = false;
    } else {
        maybeClearStopPendingIfSettled(inputs_.currentDrawW);
    }
    readLidAndDisplays();
}

void BatteryControlStripController::helperStateChanged() {
    const auto value = helperState();
    // The outer optional says whether the state is known, the inner whether a limit is held.
    // Unknown, known without a limit, and known with 80 are three different values, so moving
    // between them counts as a change.
    std::optional<std::optional<std::int64_t>> limit;
    if (value) limit = Rules::personLimit(value, heatPause());
    const bool limitChanged = limit != lastPersonLimit_;
    lastPersonLimit_ = limit;
    // Off screen the slider is left alone: it takes the helper's limit when the strip appears.
    if (shown_ && limitChanged && limit) {
        const bool wasLoaded = std::exchange(state_.hasLoadedHelperState, true);
        // The first load always reaches the slider, since the gauge accepts no input before it.
        // Later a helper change must not move the slider under the person's hand or overwrite a
        // value still waiting for its debounce.
        const bool userIsEditing = state_.gaugeInteracting || debounce_.isSet();
        if (!wasLoaded || !userIsEditing) showPersonLimit(*limit, true);
    }
    const bool active = isDischargeActive();
    // Stores the new value while comparing, so the reaction runs once per flip. Losing the helper
    // state counts as the discharge ending.
    if (active != std::exchange(lastDischargeActive_, active)) dischargeActiveChanged(active);
    notify();
}

void BatteryControlStripController::showPersonLimit(std::optional<std::int64_t> limit, bool announce) {
    // No limit puts the slider at the maximum; hasLimit is what tells that apart from a held limit
    // of 100.
    state_.sliderValue = static_cast<double>(limit.value_or(Rules::maximumLimit));
    state_.hasLimit = limit.has_value();
    if (announce && sources_.announcer) sources_.announcer->announce(Rules::limitAnnouncement(limit));
}

void BatteryControlStripController::appeared() {
    if (shown_) return;
    shown_ = true;
    // Copied without an announcement, as nothing changed for the person. If the state is not known
    // yet, helperStateChanged does the first load when it arrives.
    if (const auto state = helperState()) {
        showPersonLimit(Rules::personLimit(state, heatPause()), false);
        state_.hasLoadedHelperState = true;
    }
    readLidAndDisplays();
    watch_.start(watchInterval, [this] { watchTick(); });
    notify();
}

void BatteryControlStripController::disappeared() {
    if (!shown_) return;
    shown_ = false;
    // The limit the slider shows is never dropped: one write, the same as the debounce's.
    if (debounce_.isSet()) commitSliderValue();
    // Still needed after the commit, which returns in the sandbox before it cancels the debounce.
    debounce_.cancel();
    errorTimer_.cancel();
    dischargePendingTimer_.cancel();
    dischargeStopPendingTimer_.cancel();
    burst_.cancel();
    topUpPendingTimer_.cancel();
    watch_.cancel();
    // An old error would greet the next opening as if it had just happened.
    state_.dischargeErrorMessage.reset();
    notify();
}

void BatteryControlStripController::setSliderValueFromGauge(double value) {
    // A slider resting at 100 without a limit stays without one when the gauge reports 100 again.
    if (!state_.hasLoadedHelperState || value == state_.sliderValue) return;
    state_.sliderValue = value;
    state_.hasLimit = true;  // the person is choosing one
    notify();
}

void BatteryControlStripController::setGaugeInteracting(bool interacting) {
    if (state_.gaugeInteracting == interacting) return;
    state_.gaugeInteracting = interacting;
    notify();
}

void BatteryControlStripController::scheduleDebouncedCommit() {
    // The slider is read when the timer fires, not now, so the commit sends its latest position.
    debounce_.start(debounceDelay, [this] { commitSliderValue(); });
}

void BatteryControlStripController::commitSliderValue() {
    if (sources_.sandboxEnabled && sources_.sandboxEnabled()) return;
    debounce_.cancel();
    const std::uint8_t target = Rules::commitTarget(state_.sliderValue);
    const auto blocked = blockedReason();
    // A heat pause blocks the write even though a proxy may be available.
    auto proxy = !blocked && sources_.helper.controlProxy ? sources_.helper.controlProxy() : std::nullopt;
    if (!proxy) {
        // Nothing kept that was not sent: the slider shows what the helper holds again, and why.
        if (const auto state = helperState()) showPersonLimit(Rules::personLimit(state, heatPause()), false);
        showTransientCardError(blocked.value_or(BatteryControlStripActions::controlUnavailableMessage));
        return;
    }
    if (onChargeLimitCommit_) onChargeLimitCommit_();
    // The reply captures the queue and a weak handle instead of `this`: it may come after the
    // strip is gone, and then it does nothing.
    proxy->setChargeLimit(target, [queue = sources_.mainQueue, weak = std::weak_ptr(self_)](
                                      bool success, std::optional<HelperErrorInfo> error) {
        queue->post([weak, success, error = std::move(error)] {
            if (const auto self = weak.lock()) (**self).handleCommitReply(success, error);
        });
    });
}

// On success the slider already shows the sent value, so only the state reads follow. On failure
// it returns to the last known helper limit first.
void BatteryControlStripController::handleCommitReply(bool success, const std::optional<HelperErrorInfo>& error) {
    if (success) {
        startStateRefreshBurst(commitBurstSeconds);
        return;
    }
    if (const auto state = helperState()) showPersonLimit(Rules::personLimit(state, heatPause()), false);
    showTransientCardError(helperFailureSentence(error, "Couldn't apply the charge limit", Rules::rejectedWriteMessage));
    // What the helper kept (a limit it could not apply stays stored) shows as soon as it is read.
    startStateRefreshBurst(commitBurstSeconds);
}

void BatteryControlStripController::startStateRefreshBurst(int seconds) {
    burst_.cancel();
    burstTick(seconds);
}

// With 3 the reads fall at 0, 1 and 2 seconds; the timer set by the last one fires at 3 seconds
// with 0 left and ends the burst.
void BatteryControlStripController::burstTick(int remaining) {
    if (remaining <= 0) return;
    if (sources_.helper.refreshNow) sources_.helper.refreshNow();
    burst_.start(burstInterval, [this, remaining] { burstTick(remaining - 1); });
}

void BatteryControlStripController::showTransientCardError(std::string message) {
    state_.dischargeErrorMessage = std::move(message);
    errorTimer_.start(errorLifetime, [this] {
        state_.dischargeErrorMessage.reset();
        notify();
    });
    notify();
}

// Called when the draw changes and when the discharge ends, as either may come last. With a bound
// of -3 W, a draw of -10 keeps the stop pending, while -3 or no reading settles it.
void BatteryControlStripController::maybeClearStopPendingIfSettled(std::optional<double> drawW) {
    if (!state_.dischargeStopPending || isDischargeActive()) return;
    if (drawW && *drawW < Rules::stopSettledBelowW) return;
    clearDischargeStopPending();
}

// Flag and timer go together, so an old time-out cannot end a later request. Rendering is left to
// the caller.
void BatteryControlStripController::clearDischargePending() {
    state_.dischargePending = false;
    dischargePendingTimer_.cancel();
}

void BatteryControlStripController::clearDischargeStopPending() {
    state_.dischargeStopPending = false;
    dischargeStopPendingTimer_.cancel();
}

void BatteryControlStripController::readLidAndDisplays() {
    const bool closed = BatteryControlGuards::isClamshellClosed(sources_.lid.get());
    const bool external = BatteryControlGuards::hasExternalDisplay(sources_.displays.get());
    // Compared before storing, so the regular watch causes a render only when the lid or a display
    // really changed.
    const bool changed = closed != state_.isLidClosed || external != state_.externalDisplayConnected;
    state_.isLidClosed = closed;
    state_.externalDisplayConnected = external;
    if (changed) notify();
}

void BatteryControlStripController::watchTick() {
    readLidAndDisplays();
    // Each tick sets the next one, so the cancel in disappeared() ends the watch.
    watch_.start(watchInterval, [this] { watchTick(); });
}

}  // namespace pelmox
