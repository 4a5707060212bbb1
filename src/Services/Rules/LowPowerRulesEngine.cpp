/*
 * Turns battery readings and application launches into rule alerts and a temporary charge limit. A
 * reading is compared with the remembered previous one, crossings send notifications, and the
 * heat-pause steps are posted to the main queue to run after the evaluation. A pause is recorded
 * and persisted before its limit is sent to the helper, and it ends on a refused limit or a
 * confirmed restore. `pauseGeneration_` ties helper replies to the pause they belong to, so late
 * ones are dropped. Alert times are written back into the settings, which is where the cooldown
 * reads them.
 */
#include "Services/Rules/LowPowerRulesEngine.h"

#include <algorithm>
#include <cmath>

#include "Platform/Files/UserDefaults.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

constexpr const char* thresholdBody = "Consider switching to Low Power Mode to extend remaining time.";
constexpr const char* launchBody = "This app tends to drain battery — consider Low Power Mode.";
constexpr const char* heatBody = "Heat accelerates battery aging — consider unplugging for a while.";
constexpr std::int64_t defaultSailingBand = 5;

std::string wholeNumber(double value) { return std::to_string(clampedTruncatedInteger<std::int64_t>(value)); }

bool isEnabledOfKind(const LowPowerRule& rule, LowPowerRule::Kind kind) { return rule.enabled && rule.kind == kind; }

}  // namespace

// Two steps, because `weak_from_this()` yields nothing until a shared_ptr owns the engine;
// attaching the observer in the constructor would capture an empty pointer.
std::shared_ptr<LowPowerRulesEngine> LowPowerRulesEngine::create(Inputs inputs) {
    auto engine = std::make_shared<LowPowerRulesEngine>(Passkey{}, std::move(inputs));
    engine->attachLaunchObserver();
    engine->registerNotificationCategory();
    return engine;
}

// `defaults` is dereferenced here and must not be null. Flag and limit are adopted together, so an
// active pause has a limit to restore. No helper is known yet; setHelper() reports the adopted
// pause.
LowPowerRulesEngine::LowPowerRulesEngine(Passkey, Inputs inputs) : inputs_(std::move(inputs)) {
    if (auto adopted = loadAdoptedHeatPauseLimit(*inputs_.defaults)) {
        heatPauseActive_ = true;
        prePauseChargeLimit_ = adopted;
    }
}

void LowPowerRulesEngine::setHelper(std::weak_ptr<BatteryControlHelper> helper) {
    helper_ = std::move(helper);
    if (heatPauseActive_) reportHeatPause();
}

void LowPowerRulesEngine::reportHeatPause() {
    const auto helper = helper_.lock();
    if (!helper) return;
    // No pause is reported as an empty optional, whereas a pause that began without a limit is
    // reported as a hold whose `restoreLimit` is left unset.
    if (!heatPauseActive_ || !prePauseChargeLimit_) {
        helper->reportHeatPause(std::nullopt);
        return;
    }
    HeatPauseHold hold;
    if (*prePauseChargeLimit_ != noLimitBeforePause) hold.restoreLimit = *prePauseChargeLimit_;
    helper->reportHeatPause(hold);
}

void LowPowerRulesEngine::attachLaunchObserver() {
    if (!inputs_.launches) return;
    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = inputs_.mainQueue;
    // The callback copies the identifier and name because the posted task outlives `app`. A launch
    // without a bundle identifier is dropped, since rules match on it; a missing name falls back
    // to the identifier.
    launchObserver_ = inputs_.launches->observeLaunches([weak, weakQueue](const LaunchedApplication& app) {
        if (!app.bundleID) return;
        const std::string bundleID = *app.bundleID;
        const std::string name = app.localizedName.value_or(bundleID);
        if (auto queue = weakQueue.lock()) {
            queue->post([weak, bundleID, name] {
                if (auto self = weak.lock()) self->handleAppLaunch(bundleID, name);
            });
        }
    });
}

void LowPowerRulesEngine::registerNotificationCategory() {
    auto categories = inputs_.notifier->categories();
    // An earlier entry with this identifier is removed first, so registering again leaves one
    // copy, and the categories of others are handed back unchanged.
    std::erase_if(categories, [](const NotificationCategory& c) { return c.identifier == categoryIdentifier; });
    categories.push_back({categoryIdentifier, {{openBatterySettingsAction, "Open Battery Settings", true}}});
    inputs_.notifier->setCategories(std::move(categories));
}

void LowPowerRulesEngine::requestAuthorizationIfNeeded() {
    if (inputs_.notifier->authorizationStatus() != NotificationAuthorizationStatus::notDetermined) return;
    inputs_.notifier->requestAuthorization({});
}

void LowPowerRulesEngine::evaluate(const PowerState& state) {
    if (inputs_.mainQueue->isCurrent()) {
        evaluateOnMain(state);
        return;
    }
    // The reading is copied into the task, as the caller's reference may be gone when it runs. If
    // the engine is gone by then, the reading is dropped.
    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    inputs_.mainQueue->post([weak, state] {
        if (auto self = weak.lock()) self->evaluateOnMain(state);
    });
}

// Must run after the crossing checks: stored earlier, the previous reading would equal the current
// one and no crossing would be seen.
void LowPowerRulesEngine::remember(const PowerState& state) {
    lastBatteryPercent_ = state.batteryPercentage;
    lastBatteryTempC_ = state.temperature_C;
}

void LowPowerRulesEngine::evaluateOnMain(const PowerState& state) {
    lastKnownExternalConnected_ = state.externalConnected;
    // Holding the snapshot in a local keeps `settings` and `rules` valid throughout the loops
    // below.
    const auto settingsHeld = inputs_.settings->settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    const auto& rules = settings.lowPowerRules;
    if (rules.empty()) {
        // A pause this engine engaged is still undone once the battery has cooled, even when
        // every rule was deleted meanwhile.
        if (heatPauseActive_) queue(&LowPowerRulesEngine::considerHeatPauseRestore, state.temperature_C);
        remember(state);
        return;
    }
    // Readings on external power are remembered too, so unplugging at 15% with a threshold of 20
    // is not a fall through it and sends no alert.
    if (!state.externalConnected) {
        for (const auto& rule : rules) {
            if (!isEnabledOfKind(rule, LowPowerRule::Kind::batteryThreshold)) continue;
            if (!shouldFireOnCrossing(lastBatteryPercent_, state.batteryPercentage,
                                      static_cast<double>(rule.thresholdPercent))) {
                continue;
            }
            fireIfNotCoolingDown(rule, "Battery " + wholeNumber(state.batteryPercentage) + "%", thresholdBody);
        }
    }
    if (state.isCharging) {
        // One threshold from the settings serves all hot-battery rules. Several such rules may
        // each queue an activation, but once one has engaged the pause the others return at once.
        const auto threshold = static_cast<double>(settings.heatProtectionThresholdC);
        for (const auto& rule : rules) {
            if (!isEnabledOfKind(rule, LowPowerRule::Kind::batteryHot)) continue;
            if (shouldFireOnHotCrossing(lastBatteryTempC_, state.temperature_C, threshold)) {
                fireIfNotCoolingDown(rule, "Battery " + wholeNumber(state.temperature_C) + "°C while charging",
                                     heatBody);
            }
            // Still hot: a pause that could not be engaged yet is tried again, without a new alert.
            if (state.temperature_C >= threshold) {
                queue(&LowPowerRulesEngine::activateHeatPauseIfNeeded, state.temperature_C);
            }
        }
    }
    // Queued whether or not the battery is charging, so a pause can also end after the charger is
    // unplugged.
    queue(&LowPowerRulesEngine::considerHeatPauseRestore, state.temperature_C);
    remember(state);
}

void LowPowerRulesEngine::handleAppLaunch(const std::string& bundleID, const std::string& displayName) {
    // `lastKnownExternalConnected_` starts out true, so launches before the first reading send no
    // alert.
    if (lastKnownExternalConnected_) return;
    for (const auto& rule : inputs_.settings->settings.get().lowPowerRules) {
        if (!isEnabledOfKind(rule, LowPowerRule::Kind::appLaunch) || rule.bundleID != bundleID) continue;
        fireIfNotCoolingDown(rule, displayName + " launched", launchBody);
    }
}

void LowPowerRulesEngine::fireIfNotCoolingDown(const LowPowerRule& rule, const std::string& title,
                                               const std::string& body) {
    const WallTime now = inputs_.clock->now();
    if (rule.lastFiredAt) {
        const auto elapsed = now - *rule.lastFiredAt;
        // With a cooldown of 1800 seconds, a rule that fired at 10:00 stays quiet at 10:29 and may
        // fire again at 10:30. A negative elapsed time, after the wall clock was set back, does
        // not hold the alert up.
        if (elapsed >= WallTime::duration::zero() && elapsed < alertCooldown) return;
    }
    inputs_.notifier->add({UUID::random().uuidString(), title, body, categoryIdentifier, true}, {});
    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    // The identifier is copied and the update posted because `rule` belongs to the settings the
    // caller is still looping over.
    const UUID ruleID = rule.id;
    inputs_.mainQueue->post([weak, ruleID] {
        if (auto self = weak.lock()) self->markFired(ruleID);
    });
}

// Looks the rule up again in the current settings, since it may have been edited or deleted after
// the alert was posted. Saving the time lets the cooldown carry over a restart.
void LowPowerRulesEngine::markFired(const UUID& ruleID) {
    PelmoxSettings settings = inputs_.settings->settings.get();
    auto rule = std::find_if(settings.lowPowerRules.begin(), settings.lowPowerRules.end(),
                             [&](const LowPowerRule& r) { return r.id == ruleID; });
    if (rule == settings.lowPowerRules.end()) return;
    rule->lastFiredAt = inputs_.clock->now();
    inputs_.settings->settings.set(std::move(settings));
    inputs_.settings->save();
}

// Runs a member step later on the main queue. A step therefore sees the fields as they are then,
// including the reading that remember() stored after queuing it.
void LowPowerRulesEngine::queue(void (LowPowerRulesEngine::*step)(double), double argument) {
    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    inputs_.mainQueue->post([weak, step, argument] {
        if (auto self = weak.lock()) (self.get()->*step)(argument);
    });
}

// Null unless the helper can take a command now. Both heat-pause steps then return without
// changing anything, and a later reading tries again.
std::shared_ptr<BatteryControlHelper> LowPowerRulesEngine::usableHelper() const {
    auto helper = helper_.lock();
    if (!helper || !helper->isEnabled() || !helper->controlAvailable() || !helper->hasProxy()) return nullptr;
    return helper;
}

void LowPowerRulesEngine::activateHeatPauseIfNeeded(double) {
    if (heatPauseActive_) return;
    const auto helper = usableHelper();
    // `lastBatteryPercent_` is normally that of the reading that queued this step, because
    // remember() ran in between.
    if (!helper || !lastBatteryPercent_) return;
    const auto state = helper->currentHelperState();
    // Without a known helper state there is no limit to restore later, so a refresh is requested
    // and the pause is left to a later hot reading.
    if (!state) {
        helper->refreshHelperStateNow();
        return;
    }
    // What to restore: the person's limit, or none when none was set (the number the helper
    // holds then is only its default).
    const bool hadLimit = state->hasLimitSet();
    const std::int64_t preLimit = hadLimit ? state->chargeLimit : noLimitBeforePause;
    // Recorded and persisted before the limit is sent. If the program ended in between, the next
    // run would still know which limit to restore. The new generation makes replies from earlier
    // pauses stale.
    prePauseChargeLimit_ = preLimit;
    heatPauseActive_ = true;
    const std::uint64_t generation = ++pauseGeneration_;
    persistHeatPauseState();
    reportHeatPause();

    // Below the present charge by the band and one more point, never above the earlier limit
    // nor below 20. Computed in double so no helper value can overflow.
    double target = std::trunc(*lastBatteryPercent_) - (static_cast<double>(state->sailingBand) + 1.0);
    const double ceiling = hadLimit ? static_cast<double>(preLimit) : 100.0;
    target = std::max(std::min(target, ceiling), static_cast<double>(minimumHeatTarget));
    const auto percent = clampedTruncatedInteger<std::uint8_t>(target, static_cast<std::uint8_t>(minimumHeatTarget));
    log_.notice("heat pause: charge limit {} while hot, {} to restore", static_cast<int>(percent),
                hadLimit ? std::to_string(preLimit) : std::string("no limit"));

    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = inputs_.mainQueue;
    const bool sent = helper->setChargeLimit(percent, [weak, weakQueue, generation](bool success, std::optional<std::string> error) {
        // The pause was already recorded as active, so success needs no work. A refusal undoes it,
        // unless the generation shows that this pause has ended meanwhile.
        if (success) return;
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->post([weak, generation, error] {
            auto self = weak.lock();
            if (!self || self->pauseGeneration_ != generation) return;
            self->log_.error("heat pause refused: {}", error.value_or("no error"));
            self->endHeatPause();
        });
    });
    // A command that was not sent is undone at once rather than left waiting for a reply.
    if (!sent) endHeatPause();
}

void LowPowerRulesEngine::considerHeatPauseRestore(double currentTempC) {
    if (!heatPauseActive_ || !prePauseChargeLimit_) return;
    const auto helper = usableHelper();
    if (!helper) return;
    const MonotonicTime now = inputs_.clock->monotonicNow();
    // Holds back a second restore while one is awaiting its reply. The monotonic clock keeps this
    // wait independent of changes to the wall clock.
    if (restoreSentAt_ && now - *restoreSentAt_ < restoreReplyTimeout) return;
    const auto settingsHeld = inputs_.settings->settings.snapshot();
    const PelmoxSettings& settings = *settingsHeld;
    // If no enabled hot-battery rule is left, the limit is restored whatever the temperature.
    const bool heatRuleEnabled = std::any_of(settings.lowPowerRules.begin(), settings.lowPowerRules.end(),
                                             [](const LowPowerRule& r) { return isEnabledOfKind(r, LowPowerRule::Kind::batteryHot); });
    // A threshold of 40 and a hysteresis of 3 give 37: the pause holds at 37.0 and ends at 36.9.
    // The gap keeps it from toggling around the threshold.
    const double coolEnough =
        static_cast<double>(settings.heatProtectionThresholdC) - static_cast<double>(settings.heatProtectionHysteresisC);
    // A temperature that is not a number tells nothing about cooling down.
    if (heatRuleEnabled && (currentTempC >= coolEnough || std::isnan(currentTempC))) return;

    // A restore does not raise the generation, so after a resend either reply can end the pause.
    // The first success raises it through endHeatPause(), and the other reply is then ignored.
    const std::uint64_t generation = pauseGeneration_;
    restoreSentAt_ = now;
    std::weak_ptr<LowPowerRulesEngine> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = inputs_.mainQueue;
    BatteryControlHelper::Reply restored = [weak, weakQueue, generation](bool success, std::optional<std::string> error) {
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->post([weak, generation, success, error] {
            auto self = weak.lock();
            if (!self || self->pauseGeneration_ != generation) return;
            self->restoreSentAt_.reset();
            if (success) {
                self->log_.notice("heat pause ended: charge limit restored");
                self->endHeatPause();
                return;
            }
            // Kept, so the next reading sends the earlier limit again.
            self->log_.error("heat pause restore failed: {}", error.value_or("no error"));
        });
    };
    // `noLimitBeforePause` is a marker and is never sent as a limit. The clamp keeps the narrowing
    // to one byte from wrapping.
    const bool sent = *prePauseChargeLimit_ == noLimitBeforePause
                          ? helper->clearChargeLimit(std::move(restored))
                          : helper->setChargeLimit(
                                static_cast<std::uint8_t>(std::clamp<std::int64_t>(*prePauseChargeLimit_, 0, 255)),
                                std::move(restored));
    // Forgets the time of an unsent restore, so the next reading need not wait out the reply
    // timeout.
    if (!sent) restoreSentAt_.reset();
}

// Ends the bookkeeping but sends no limit itself. The fields are cleared first because persisting
// and reporting both read them, and the raised generation invalidates replies still under way.
void LowPowerRulesEngine::endHeatPause() {
    heatPauseActive_ = false;
    prePauseChargeLimit_.reset();
    restoreSentAt_.reset();
    ++pauseGeneration_;
    persistHeatPauseState();
    reportHeatPause();
}

void LowPowerRulesEngine::persistHeatPauseState() {
    writeHeatPauseState(heatPauseActive_, prePauseChargeLimit_, *inputs_.defaults);
}

std::optional<std::int64_t> LowPowerRulesEngine::loadAdoptedHeatPauseLimit(const UserDefaults& defaults) {
    // A missing flag counts as no pause.
    return adoptedHeatPauseLimit(defaults.boolean(heatPauseActiveKey).value_or(false),
                                 defaults.integer(prePauseChargeLimitKey));
}

std::optional<std::int64_t> LowPowerRulesEngine::adoptedHeatPauseLimit(bool active, std::optional<std::int64_t> persisted) {
    if (!active || !persisted) return std::nullopt;
    // The marker lies outside 20...100, so it has to be accepted before the range check. A stored
    // 0 is adopted, while 15 or 101 is rejected.
    if (*persisted == noLimitBeforePause) return persisted;
    if (*persisted < 20 || *persisted > 100) return std::nullopt;
    return persisted;
}

void LowPowerRulesEngine::writeHeatPauseState(bool active, std::optional<std::int64_t> preLimit, UserDefaults& defaults) {
    defaults.set(heatPauseActiveKey, active);
    if (preLimit) {
        defaults.set(prePauseChargeLimitKey, *preLimit);
    } else {
        // Removing the key keeps the limit of a finished pause from staying in the defaults.
        defaults.remove(prePauseChargeLimitKey);
    }
}

bool LowPowerRulesEngine::shouldFireOnCrossing(std::optional<double> previousPct, double currentPct, double threshold) {
    if (!previousPct) return false;
    // With a threshold of 20, going from 21 to 20 fires, while going from 20 to 19 does not.
    return *previousPct > threshold && currentPct <= threshold;
}

bool LowPowerRulesEngine::shouldFireOnHotCrossing(std::optional<double> previousTempC, double currentTempC,
                                                  double thresholdC) {
    // With a threshold of 40, a first reading of 41 fires, as does 39 to 40, but 40 to 41 does
    // not.
    if (!previousTempC) return currentTempC >= thresholdC;
    return *previousTempC < thresholdC && currentTempC >= thresholdC;
}

}  // namespace pelmox
