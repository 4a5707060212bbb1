/*
 * Turns tool requests for the charge limit, forced discharge and top-up into helper commands, and
 * reports the battery-control state as JSON. A setter runs its guards at once and either calls
 * `done` with the refusal before it returns or starts a detached coroutine. That coroutine sets
 * the helper's reply against a timer through a one-shot outcome, and after a success waits for a
 * state refresh in the same way before it answers with state(). The outer coroutines hold a shared
 * pointer to the service, and the inner ones rely on it.
 */
#include "Services/MCP/BatteryControlCommandService.h"

#include <stdexcept>
#include <utility>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Values/NumericConversion.h"
#include "Services/ChargeLimit/BatteryControlGuards.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Rules/LowPowerRulesEngine.h"
#include "Services/Settings/SettingsManager.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

// A reply that is still filling counts as charging above this (W into the battery).
constexpr double fillingThresholdW = 0.5;

// The helper's answer: success and its error.
using HelperAnswer = std::pair<bool, std::optional<HelperErrorInfo>>;

const Logger& commandLog() {
    static const Logger& log = Logger::lasting("com.pelmox.app.batterycontrol", "BatteryControlCommandService");
    return log;
}

// None for success; `answer` none means the reply limit came first.
std::optional<MCPToolError> commandFailure(const std::optional<HelperAnswer>& answer,
                                           const BatteryControlCommandService::CommandTexts& texts) {
    if (!answer) return MCPToolError::internalError(BatteryControlCommandService::unknownOutcomeMessage(texts.outcome));
    const auto& [success, error] = *answer;
    if (success) return std::nullopt;
    // The helper's own sentence; an error without one is reported as a plain rejection.
    if (error && !error->message.empty()) return MCPToolError::internalError(error->message);
    return MCPToolError::internalError(texts.rejection);
}

BatteryControlCommandService::CommandTexts dischargeTexts(bool enabled) {
    // The second text completes the sentence "it is unknown whether ...", so it must stay a
    // lower-case clause without a full stop.
    return {"The helper rejected the force-discharge request.",
            enabled ? "forced discharge was started" : "forced discharge was stopped"};
}

// Used by the start, the stop and the keep-awake path, so that all three send the same command.
std::function<void(const HelperProxy&, HelperProxy::SuccessReply)> dischargeCall(bool enabled) {
    return [enabled](const HelperProxy& proxy, HelperProxy::SuccessReply reply) {
        proxy.forceDischarge(enabled, std::move(reply));
    };
}

// A missing value becomes a JSON null and not a missing member, so the object from state() has the
// same keys each time.
JSONValue orNull(const std::optional<std::int64_t>& value) {
    return value ? JSONValue(*value) : JSONValue(nullptr);
}

JSONValue orNull(const std::optional<std::string>& value) {
    return value ? JSONValue(*value) : JSONValue(nullptr);
}

}  // namespace

std::shared_ptr<BatteryControlCommandService> BatteryControlCommandService::create(const PowerViewModel& viewModel,
                                                                                   Environment environment) {
    return std::make_shared<BatteryControlCommandService>(Passkey{}, viewModel, std::move(environment));
}

BatteryControlCommandService::BatteryControlCommandService(Passkey, const PowerViewModel& viewModel,
                                                           Environment environment)
    : viewModel_(viewModel), env_(std::move(environment)) {
    // Tests env_ because `environment` has been moved from by now. The helper, the low-power
    // rules, the lid and the displays are left out of the test, as they may be null.
    if (!env_.mainQueue || !env_.clock || !env_.settings || !env_.availability || !env_.calendar ||
        !env_.location) {
        throw std::invalid_argument("BatteryControlCommandService needs a main queue, a clock, the settings, "
                                    "the availability, the calendar store and the location monitoring");
    }
}

std::optional<std::int64_t> BatteryControlCommandService::liveCapacity() const {
    const auto reading = viewModel_.currentState.get();
    if (!reading) return std::nullopt;
    if (reading->iopsPercent) return reading->iopsPercent;
    return roundedInteger<std::int64_t>(reading->batteryPercentage);
}

std::optional<double> BatteryControlCommandService::liveChargeDrawW() const {
    const auto reading = viewModel_.currentState.get();
    if (!reading) return std::nullopt;
    return reading->smoothedWattage;
}

bool BatteryControlCommandService::isOnExternalPower() const {
    const auto reading = viewModel_.currentState.get();
    // Without a reading the Mac counts as not on external power, and the guards are told so.
    return reading && reading->externalConnected;
}

bool BatteryControlCommandService::helperReady() const {
    return env_.helper && env_.helper->controlProxy().has_value();
}

std::optional<HelperState> BatteryControlCommandService::helperState() const {
    if (!env_.helper) return std::nullopt;
    return env_.helper->helperState.get();
}

std::string BatteryControlCommandService::availabilityString(BatteryControlAvailability availability) {
    // There is no default case, so a compiler with switch warnings on can point out a new
    // enumerator. The return after the switch serves a value outside the listed ones.
    switch (availability) {
        case BatteryControlAvailability::available: return "available";
        case BatteryControlAvailability::intelMac: return "intel_mac";
        case BatteryControlAvailability::noBattery: return "no_battery";
        case BatteryControlAvailability::unsupportedOS: return "helper_unsupported_os";
    }
    return "no_battery";
}

MCPToolOutcome BatteryControlCommandService::state() {
    // Taken once, so that the members drawn from it describe the same moment.
    const auto helper = helperState();
    const bool appHeatPause = env_.lowPowerRules && env_.lowPowerRules->isHeatPauseActive();
    std::optional<std::string> abortAt;
    if (helper && helper->lastDischargeAbortAt) abortAt = helper->lastDischargeAbortAt->iso8601();
    // Without a helper manager, the yes-or-no members that come from it are false and its values
    // null. heat_pause_active can still be true then, through the application's own pause.
    return JSONValue::object({
        {"availability", availabilityString(env_.availability())},
        {"helper_enabled", env_.helper && env_.helper->status.get().isEnabled()},
        {"helper_ready", helperReady()},
        // No limit set is no limit, not the helper's default number.
        {"charge_limit", orNull(helper && helper->hasLimitSet() ? std::optional(helper->chargeLimit) : std::nullopt)},
        {"sailing_band", orNull(helper ? std::optional(helper->sailingBand) : std::nullopt)},
        {"force_discharge_active", helper && helper->forceDischargeActive},
        {"top_up_active", helper && helper->topUpActive},
        {"heat_pause_active", (helper && helper->heatPauseActive) || appHeatPause},
        {"capacity_percent", orNull(liveCapacity())},
        {"is_on_external_power", isOnExternalPower()},
        {"is_clamshell_closed", BatteryControlGuards::isClamshellClosed(env_.lid.get())},
        {"last_discharge_abort_reason", orNull(helper ? helper->lastDischargeAbortReason : std::nullopt)},
        {"last_discharge_abort_at", orNull(abortAt)},
    });
}

std::optional<MCPToolError> BatteryControlCommandService::requireControlAvailable() const {
    // Unsupported hardware and an unreachable helper get the same refusal; the availability and
    // helper_ready members of state() tell them apart. The paths that stop something skip this
    // check and ask for helperReady() alone.
    if (env_.availability() != BatteryControlAvailability::available || !helperReady()) {
        return MCPToolError::invalidParams(notEnabledMessage);
    }
    return std::nullopt;
}

std::string BatteryControlCommandService::unknownOutcomeMessage(std::string_view what) {
    // The number in the text is written out and does not follow replyLimit, so the two have to be
    // changed together.
    return "The battery helper didn't answer within 8 seconds, so it is unknown whether " + std::string(what) +
           ": the helper may still carry the command out when it responds. Check get_battery_control_state before "
           "trying again.";
}

// Both parameters are taken by value, so they live in the coroutine's frame across the wait;
// references could dangle once the caller has moved on.
Task<std::optional<MCPToolError>> BatteryControlCommandService::runHelperCommand(CommandTexts texts, HelperCall call) {
    // Fetched for each command although the setters have checked readiness: the discharge after a
    // keep-awake request starts up to 8 s after that check, and the helper may have gone in
    // between.
    const auto proxy = env_.helper ? env_.helper->proxy() : std::nullopt;
    if (!proxy) co_return MCPToolError::invalidParams(notEnabledMessage);
    OneShot<std::optional<HelperAnswer>> outcome(env_.mainQueue);
    // The limit is never cancelled: after a reply it finds the outcome decided.
    env_.clock->callAfter(replyLimit, [outcome] { outcome.complete(std::nullopt); });
    // The reply may come long after this coroutine has ended, so the handler owns copies of what
    // it needs and does not capture `this`. The weak pointer keeps a reply that never comes from
    // holding the helper manager alive.
    call(*proxy, [outcome, queue = env_.mainQueue, helper = std::weak_ptr(env_.helper), what = texts.outcome](
                     bool success, std::optional<HelperErrorInfo> error) {
        // complete() returns true for the call that decided the outcome, so the rest runs only for
        // a reply that came after the timer had decided.
        if (outcome.complete(HelperAnswer(success, std::move(error)))) return;
        // Answered after the caller heard that the outcome is unknown: the state shows what
        // followed once it is read again.
        queue->post([helper, what, success] {
            commandLog().notice("The helper answered after the time limit ({}: {}); reading its state again", what,
                                success ? "done" : "refused");
            if (const auto manager = helper.lock()) manager->refreshHelperStateNow();
        });
    });
    const auto answer = co_await outcome;
    co_return commandFailure(answer, texts);
}

Task<void> BatteryControlCommandService::answerCommand(CommandTexts texts, HelperCall call, Completion done) {
    // The caller does not wait for this task, so the task holds its own reference for as long as
    // it is suspended.
    const auto self = shared_from_this();
    auto command = runHelperCommand(std::move(texts), std::move(call));
    if (const auto failure = co_await command) {
        // A refused or unanswered command ends here without a refresh. If the unanswered one gets
        // its reply later, the handler in runHelperCommand() asks for the refresh.
        done(*failure);
        co_return;
    }
    // This wait has a limit of its own: a reply after almost 8 s followed by a refresh that hangs
    // means close to 16 s before `done` is called.
    auto refreshed = awaitRefreshedHelperState();
    co_await refreshed;
    done(state());
}

// Needs a non-null helper manager. answerCommand() ensures that by coming here only after a
// command succeeded, which took a proxy from the manager.
Task<void> BatteryControlCommandService::awaitRefreshedHelperState() {
    OneShot<bool> refreshed(env_.mainQueue);
    // Past the limit the answer shows the state as last published.
    env_.clock->callAfter(replyLimit, [refreshed] { refreshed.complete(false); });
    // The lambda takes its values as parameters and captures nothing: the closure is a temporary
    // that is destroyed at the end of this statement, while parameters are copied into the
    // coroutine's frame. The shared pointer among them keeps the manager alive for a refresh that
    // outlasts the limit.
    spawnOnMain(env_.mainQueue, [](std::shared_ptr<HelperManager> helper, OneShot<bool> done) -> Task<void> {
        auto refresh = helper->refreshHelperState();
        co_await refresh;
        done.complete(true);
    }(env_.helper, refreshed));
    // The result is not looked at: refreshed or timed out, the caller goes on to read the
    // published state.
    co_await refreshed;
}

Task<void> BatteryControlCommandService::answerDischargeWithKeepAwake(Completion done) {
    const auto self = shared_from_this();
    HelperCall keepAwake = [](const HelperProxy& proxy, HelperProxy::SuccessReply reply) {
        proxy.setClamshellKeepAwake(true, std::move(reply));
    };
    auto armed = runHelperCommand({"The helper rejected the keep-awake request.", "the Mac was kept awake"},
                                  std::move(keepAwake));
    // Awaited so that the keep-awake request goes out before the discharge. The result is dropped,
    // so neither a refusal nor 8 s of silence holds the discharge back. With this wait, the
    // discharge reply and the refresh all near their limits, `done` comes after about 24 s.
    co_await armed;
    auto discharge = answerCommand(dischargeTexts(true), dischargeCall(true), std::move(done));
    co_await discharge;
}

void BatteryControlCommandService::setChargeLimit(std::int64_t percent, Completion done) {
    if (auto unavailable = requireControlAvailable()) return done(*unavailable);
    // Checked on the full 64-bit number, before the narrowing below. The other way round, a
    // request for 300 would wrap to 44 and pass as a valid limit.
    const auto verdict = BatteryControlGuards::canSetChargeLimit(percent);
    // Relies on the guard giving a reason with every refusal; the other guarded commands here do
    // the same.
    if (!verdict.allowed) return done(MCPToolError::invalidParams(*verdict.reason));
    // Within 20...100 now, so it fits the helper's 8-bit argument.
    const auto limit = static_cast<std::uint8_t>(percent);
    HelperCall call = [limit](const HelperProxy& proxy, HelperProxy::SuccessReply reply) {
        proxy.setChargeLimit(limit, std::move(reply));
    };
    startDetached(answerCommand({"The helper rejected the charge-limit write.",
                                 "the charge limit was set to " + std::to_string(percent) + "%"},
                                std::move(call), std::move(done)));
}

void BatteryControlCommandService::setForceDischarge(bool enabled, Completion done) {
    if (enabled) return startForceDischarge(std::move(done));
    // Stopping is always allowed while the helper can be reached.
    if (!helperReady()) return done(MCPToolError::invalidParams(notEnabledMessage));
    startDetached(answerCommand(dischargeTexts(false), dischargeCall(false), std::move(done)));
}

void BatteryControlCommandService::startForceDischarge(Completion done) {
    if (auto unavailable = requireControlAvailable()) return done(*unavailable);
    const auto helper = helperState();
    const bool experimentalClamshell = env_.settings->settings.snapshot()->experimentalClamshellDischarge();
    const bool externalDisplay = BatteryControlGuards::hasExternalDisplay(env_.displays.get());
    // Most of these arguments are flags matched by position, so a swapped pair would still
    // compile. Without a helper state, no discharge and no top-up count as active and the limit is
    // taken as 80.
    const auto verdict = BatteryControlGuards::canForceDischarge(
        helper && helper->forceDischargeActive, BatteryControlGuards::isClamshellClosed(env_.lid.get()),
        isOnExternalPower(), helper && helper->topUpActive, liveCapacity(),
        helper ? helper->chargeLimit : assumedChargeLimit, externalDisplay, experimentalClamshell);
    if (!verdict.allowed) return done(MCPToolError::invalidParams(*verdict.reason));

    // Armed whether or not the lid is closed yet, so closing it mid-discharge keeps the Mac
    // awake.
    if (experimentalClamshell && externalDisplay) {
        startDetached(answerDischargeWithKeepAwake(std::move(done)));
        return;
    }
    startDetached(answerCommand(dischargeTexts(true), dischargeCall(true), std::move(done)));
}

void BatteryControlCommandService::setTopUp(bool enabled, Completion done) {
    if (enabled) return startTopUp(std::move(done));
    // As with stopping a discharge, a cancellation needs only a reachable helper, so it goes
    // through even where availability() would refuse a start.
    if (!helperReady()) return done(MCPToolError::invalidParams(notEnabledMessage));
    HelperCall call = [](const HelperProxy& proxy, HelperProxy::SuccessReply reply) {
        proxy.cancelTopUp(std::move(reply));
    };
    startDetached(answerCommand({"The helper rejected the top-up cancellation.", "the top-up was cancelled"},
                                std::move(call), std::move(done)));
}

void BatteryControlCommandService::startTopUp(Completion done) {
    if (auto unavailable = requireControlAvailable()) return done(*unavailable);
    const auto helper = helperState();
    const auto capacity = liveCapacity();
    const auto drawW = liveChargeDrawW();
    const bool topUpActive = helper && helper->topUpActive;
    // Separates the stages of a top-up the helper reports as active. At 85% with 5 W going in it
    // is already filling; at 85% with 0.2 W it is in flight; at 100% with 0 W it is neither, and
    // the guard judges by the remaining arguments. An unknown draw counts as not filling, and an
    // unknown capacity as not full.
    const bool alreadyFilling = topUpActive && drawW && *drawW > fillingThresholdW;
    // A top-up the helper reports but that is not charging yet.
    const bool inFlight = topUpActive && !(capacity && *capacity >= 100) && !alreadyFilling;
    const auto verdict = BatteryControlGuards::canTopUp(inFlight, alreadyFilling, isOnExternalPower(),
                                                        helper && helper->forceDischargeActive, capacity,
                                                        helper ? helper->chargeLimit : assumedChargeLimit);
    if (!verdict.allowed) return done(MCPToolError::invalidParams(*verdict.reason));
    HelperCall call = [](const HelperProxy& proxy, HelperProxy::SuccessReply reply) {
        proxy.releaseLimitUntilFullThenRestore(std::move(reply));
    };
    startDetached(answerCommand({"The helper rejected the top-up request.", "the top-up was started"}, std::move(call),
                                std::move(done)));
}

}  // namespace pelmox
