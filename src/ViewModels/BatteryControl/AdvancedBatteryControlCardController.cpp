/*
 * Answers the card's getters straight from the view model, the settings and the helper, and emits
 * changed when one of them moves. Slider writes go through store(), which publishes the new value
 * and then saves it. A manual top-up starts in invokeManualTopUp() and is settled by
 * handleTopUpReply(), helperStateChanged() or the timeout, whichever comes first with a final
 * answer. Until then manualTopUpRequested_ stands in for the helper's own report, and failures end
 * in showManualTopUpError().
 */
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"

#include <algorithm>

#include "Models/Settings/LiveSettings.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {

namespace AdvancedRules = AdvancedBatteryControlRules;

// The pointers and closures refer to the manager without owning it, so keepAlive has to travel
// with them in every copy of the source. A null manager gives an empty source, which the card
// reads as a disabled helper with no state.
AdvancedBatteryControlCardController::HelperSource AdvancedBatteryControlCardController::HelperSource::of(
    const std::shared_ptr<HelperManager>& manager) {
    HelperSource source;
    if (!manager) return source;
    HelperManager* helper = manager.get();
    source.status = &helper->status;
    source.state = &helper->helperState;
    source.heatPause = &helper->heatPause;
    source.controlAvailable = [helper] { return helper->controlAvailable(); };
    source.proxy = [helper] { return helper->proxy(); };
    source.keepAlive = manager;
    return source;
}

AdvancedBatteryControlCardController::AdvancedBatteryControlCardController(Sources sources)
    : sources_(std::move(sources)),
      messageTimer_(sources_.clock, sources_.mainQueue),
      topUpTimer_(sources_.clock, sources_.mainQueue),
      self_(std::make_shared<AdvancedBatteryControlCardController*>(this)) {
    const auto state = helperState();
    // Seeded before subscribing, so a top-up already running when the card is created does not
    // count as a fresh start in helperStateChanged().
    lastTopUpActive_ = state && state->topUpActive;
    // These callbacks capture this. The subscriptions are kept in the member declared last, which
    // is therefore destroyed first, while the state the callbacks read still exists.
    subscriptions_.push_back(sources_.viewModel->displayState.subscribe([this](const auto&) { notify(); }));
    subscriptions_.push_back(sources_.viewModel->historicalCache.subscribe([this](const auto&) { notify(); }));
    subscriptions_.push_back(sources_.settings->settings.subscribe([this](const auto&) { notify(); }));
    // The helper's values are optional; one that is null is skipped here and has a fallback in its
    // getter.
    if (sources_.helper.status)
        subscriptions_.push_back(sources_.helper.status->subscribe([this](const auto&) { notify(); }));
    if (sources_.helper.state)
        subscriptions_.push_back(sources_.helper.state->subscribe([this](const auto&) { helperStateChanged(); }));
    if (sources_.helper.heatPause)
        subscriptions_.push_back(sources_.helper.heatPause->subscribe([this](const auto&) { notify(); }));
}

// Releasing self_ makes the weak pointers in replies still on their way fail to lock, so a late
// reply does nothing.
AdvancedBatteryControlCardController::~AdvancedBatteryControlCardController() = default;

bool AdvancedBatteryControlCardController::helperEnabled() const {
    return sources_.helper.status && sources_.helper.status->get().isEnabled();
}

bool AdvancedBatteryControlCardController::batteryControlAvailable() const {
    // An empty std::function throws when called, hence the test before the call.
    return sources_.batteryControlAvailable && sources_.batteryControlAvailable();
}

// Merges two cases for the callers: no state source at all, and a source that holds no state yet.
std::optional<HelperState> AdvancedBatteryControlCardController::helperState() const {
    return sources_.helper.state ? sources_.helper.state->get() : std::nullopt;
}

void AdvancedBatteryControlCardController::helperStateChanged() {
    const auto state = helperState();
    const bool active = state && state->topUpActive;
    // The helper now reports the run itself.
    if (active && !lastTopUpActive_) {
        // Only the step from inactive to active ends the request. From here toppingUp() rests on
        // the helper's flag alone, so the tile goes idle when the helper reports the end of the
        // run.
        manualTopUpRequested_ = false;
        topUpTimer_.cancel();
    }
    lastTopUpActive_ = active;
    notify();
}

AdvancedRules::TemperaturePause AdvancedBatteryControlCardController::temperaturePause() const {
    // The rules hold the pause through the helper's limit; the helper's own flag counts too.
    const auto state = helperState();
    const bool paused = (state && state->heatPauseActive) || (sources_.helper.heatPause && sources_.helper.heatPause->get());
    return AdvancedRules::temperaturePause(sources_.viewModel->displayState.get().temperatureCelsius, threshold(),
                                           hysteresis(), paused);
}

std::int64_t AdvancedBatteryControlCardController::threshold() const {
    return sources_.settings->settings.snapshot()->heatProtectionThresholdC;
}

std::int64_t AdvancedBatteryControlCardController::hysteresis() const {
    return sources_.settings->settings.snapshot()->heatProtectionHysteresisC;
}

std::int64_t AdvancedBatteryControlCardController::sailingBand() const {
    return sources_.settings->settings.snapshot()->batteryControlSailingBand;
}

std::vector<std::pair<WallTime, double>> AdvancedBatteryControlCardController::temperatureSamples() const {
    const auto& cache = sources_.viewModel->historicalCache.get();
    const auto found = cache.find(sources_.settings->settings.snapshot()->historyTimeScale);
    // No history cached for the selected time scale yields an empty list, not an error.
    if (found == cache.end()) return {};
    return AdvancedRules::temperatureSamples(found->second);
}

std::string AdvancedBatteryControlCardController::timeScaleLabel() const {
    return std::string(displayLabel(sources_.settings->settings.snapshot()->historyTimeScale));
}

double AdvancedBatteryControlCardController::textScaleMultiplier() const {
    return multiplier(sources_.settings->settings.snapshot()->textScale);
}

void AdvancedBatteryControlCardController::store(double position, std::int64_t lowest, std::int64_t highest,
                                                 std::int64_t PelmoxSettings::*field) {
    // An empty result means there is nothing to store, so moving a slider within the same whole
    // value neither publishes nor saves. The member pointer lets the three sliders share this
    // path, each with its own bounds.
    const auto value = AdvancedRules::sliderStore(position, sources_.settings->settings.get().*field, lowest, highest);
    if (!value) return;
    sources_.settings->settings.modify([&](PelmoxSettings& record) { record.*field = *value; });
    sources_.settings->save();
}

void AdvancedBatteryControlCardController::setThreshold(double position) {
    store(position, AdvancedRules::thresholdLowest, AdvancedRules::thresholdHighest, &PelmoxSettings::heatProtectionThresholdC);
}

void AdvancedBatteryControlCardController::setHysteresis(double position) {
    store(position, AdvancedRules::hysteresisLowest, AdvancedRules::hysteresisHighest, &PelmoxSettings::heatProtectionHysteresisC);
}

void AdvancedBatteryControlCardController::setSailingBand(double position) {
    store(position, AdvancedRules::sailingBandLowest, AdvancedRules::sailingBandHighest, &PelmoxSettings::batteryControlSailingBand);
}

AdvancedRules::TriggerTile AdvancedBatteryControlCardController::calendarTile() const {
    const auto& rules = sources_.settings->settings.get().smartTopOffRules;
    const auto count = std::count_if(rules.begin(), rules.end(),
                                     [](const TopOffRule& rule) { return rule.kind() == TopOffRule::Kind::calendar; });
    return AdvancedRules::ruleTile("calendar", "Calendar", static_cast<std::size_t>(count));
}

AdvancedRules::TriggerTile AdvancedBatteryControlCardController::geofenceTile() const {
    const auto& rules = sources_.settings->settings.get().smartTopOffRules;
    const auto count = std::count_if(rules.begin(), rules.end(),
                                     [](const TopOffRule& rule) { return rule.kind() == TopOffRule::Kind::geofence; });
    return AdvancedRules::ruleTile("location", "Geofence", static_cast<std::size_t>(count));
}

bool AdvancedBatteryControlCardController::toppingUp() const {
    const auto state = helperState();
    // The request flag bridges the gap between the click and the helper's first report, so the
    // tile reacts at once.
    return (state && state->topUpActive) || manualTopUpRequested_;
}

AdvancedRules::TriggerTile AdvancedBatteryControlCardController::manualTile() const {
    return AdvancedRules::manualTile(toppingUp(), manualTopUpError_);
}

void AdvancedBatteryControlCardController::invokeManualTopUp() {
    // Simulated readings: the real helper must not act on them.
    if (sources_.sandboxEnabled && sources_.sandboxEnabled()) {
        showManualTopUpError(simulatedMessage);
        return;
    }
    // The proxy is asked for only when control is available; an empty function at either step ends
    // in the reconnecting message instead of a throw.
    const bool available = sources_.helper.controlAvailable && sources_.helper.controlAvailable();
    const auto proxy = available && sources_.helper.proxy ? sources_.helper.proxy() : std::nullopt;
    if (!proxy) {
        showManualTopUpError(reconnectingMessage);
        return;
    }
    // The old error is cleared, the request marked and the timeout armed before the helper is
    // called, so a quick reply finds the request already in place.
    manualTopUpError_.reset();
    manualTopUpRequested_ = true;
    armTopUpTimeout(topUpStartTimeout);
    // The reply may arrive off the main thread, so it captures only the queue and a weak pointer,
    // and locks that pointer once it runs on the main queue.
    proxy->releaseLimitUntilFullThenRestore(
        [queue = sources_.mainQueue, weak = std::weak_ptr(self_)](bool success, std::optional<HelperErrorInfo>) {
            queue->post([weak, success] {
                if (const auto self = weak.lock()) (*self)->handleTopUpReply(success);
            });
        });
    notify();
}

void AdvancedBatteryControlCardController::handleTopUpReply(bool success) {
    if (success) {
        // Accepted is not yet running: the helper gets a while longer to report it.
        if (manualTopUpRequested_) armTopUpTimeout(topUpAcceptedTimeout);
        return;
    }
    // Cancelled first, so the start timeout cannot report the same failure a second time.
    topUpTimer_.cancel();
    manualTopUpRequested_ = false;
    showManualTopUpError(couldNotStartMessage);
}

void AdvancedBatteryControlCardController::armTopUpTimeout(Duration timeout) {
    topUpTimer_.start(timeout, [this] {
        const auto state = helperState();
        // Checked again on expiry: a request already settled, or a run the helper reports by now,
        // is not a failure.
        if (!manualTopUpRequested_ || (state && state->topUpActive)) return;
        manualTopUpRequested_ = false;
        showManualTopUpError(couldNotStartMessage);
    });
}

void AdvancedBatteryControlCardController::showManualTopUpError(const std::string& message) {
    manualTopUpError_ = message;
    // A different message replaces this one and gets its own full time; the same text again
    // still goes when the first one's time is up.
    if (!messageTimer_.isSet() || message != pendingMessage_) {
        pendingMessage_ = message;
        messageTimer_.start(messageLifetime, [this] {
            // A new request may have cleared the error in the meantime, so only the text this
            // timer was started for is removed.
            if (manualTopUpError_ == pendingMessage_) manualTopUpError_.reset();
            notify();
        });
    }
    notify();
}

TopOffRuleList AdvancedBatteryControlCardController::topOffRules() const { return TopOffRuleList::of(*sources_.settings); }

RuleSheetEnvironment AdvancedBatteryControlCardController::ruleSheetEnvironment() const {
    return {sources_.urls, sources_.clock, sources_.mainQueue};
}

void AdvancedBatteryControlCardController::openBatteryControlSettings() {
    if (sources_.notifications) sources_.notifications->post(pelmoxOpenSettings, {{"scrollTo", "batteryControl"}});
}

void AdvancedBatteryControlCardController::launchSetup() {
    // Checked here as well as by the row, so a click posts nothing while battery control is
    // unavailable.
    if (!batteryControlAvailable()) return;
    if (sources_.notifications) sources_.notifications->post(pelmoxLaunchBatteryControlSetup);
}

}  // namespace pelmox
