/*
 * Signals and a delayed launch check are turned into helper commands and notifications. A fired
 * top-off goes through handleTopOff() to a detached coroutine, which sends the command, waits for
 * the reply and reports each kind of failure in the log and by one notification. Launch recovery
 * branches on the helper's status instead. Work that may outlast the object holds it weakly and
 * locks it on the main queue.
 */
#include "App/Lifecycle/BatteryControlAutomation.h"

#include <optional>
#include <string>
#include <utility>

#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Desktop/Notifier.h"
#include "Services/Rules/BatteryControlHelper.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

using LimitReleaseReply = std::pair<bool, std::optional<std::string>>;

// Any kind other than calendar is logged as geofence, so a new kind needs its own case here.
const char* kindName(TopOffRule::Kind kind) { return kind == TopOffRule::Kind::calendar ? "calendar" : "geofence"; }

}  // namespace

BatteryControlAutomation::BatteryControlAutomation(Environment environment) : env_(std::move(environment)) {}

void BatteryControlAutomation::followCalibration(Signal<>& calibrationFires) {
    // A strong pointer here would form a cycle through subscriptions_ if the signal's owner were
    // kept alive by this object; the weak one also lets a late signal find nothing and do nothing.
    subscriptions_.push_back(calibrationFires.connect([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->postCalibrationNotification();
    }));
}

void BatteryControlAutomation::followTopOffs(Signal<TopOffRule>& topOffFires) {
    subscriptions_.push_back(topOffFires.connect([weak = weak_from_this()](const TopOffRule& rule) {
        if (auto self = weak.lock()) self->handleTopOff(rule);
    }));
}

void BatteryControlAutomation::scheduleAutoEnableWhenReady() {
    const std::weak_ptr<BatteryControlAutomation> weak = weak_from_this();
    // The clock callback touches only the queue it captured by value; the automation is first
    // locked inside the posted block, so its state is used on the main thread alone. Whether
    // battery control was on is not checked here or in the recovery, so the caller has to decide
    // that first.
    env_.clock->callAfter(autoEnableDelay, [weak, queue = env_.mainQueue] {
        queue->post([weak] {
            if (auto self = weak.lock()) startDetached(self->runAutoEnableRecovery());
        });
    });
}

Task<void> BatteryControlAutomation::runAutoEnableRecovery() {
    // Keeps the automation alive across the suspensions below, where env_ and log_ are still used
    // after the await.
    const auto self = shared_from_this();
    switch (env_.recovery.status().kind) {
        case HelperStatus::Kind::disabled:
            try {
                // The task is a named local, so it lives in the coroutine frame until the await is
                // over.
                auto enabling = env_.recovery.enableAutomatically();
                co_await enabling;
            } catch (const EnableError& error) {
                // Only the kinds that turnsBatteryControlOff() picks clear the setting; after any
                // other error it stays on, and a later launch can try again.
                if (turnsBatteryControlOff(error.kind())) {
                    log_.notice("automatic helper enable refused ({}); battery control switched off", error.what());
                    env_.settings->settings.modify([](PelmoxSettings& settings) { settings.batteryControlEnabled = false; });
                    env_.settings->save();
                }
            } catch (const std::exception&) {
                // The next launch tries again.
            }
            break;
        case HelperStatus::Kind::requiresApproval:
            // Approval is given by the person in Login Items, so enabling is not attempted from
            // here.
            env_.recovery.openLoginItemsSettings();
            break;
        case HelperStatus::Kind::enabled:
            break;
        case HelperStatus::Kind::error:
            try {
                auto resetting = env_.recovery.resetHelper();
                co_await resetting;
            } catch (const std::exception&) {
            }
            break;
    }
}

void BatteryControlAutomation::handleTopOff(const TopOffRule& rule) {
    // An empty sandboxEnabled counts as no sandbox, and the rule is then carried out.
    if (env_.sandboxEnabled && env_.sandboxEnabled()) return;
    spawnOnMain(env_.mainQueue, releaseLimitForTopOff(weak_from_this(), env_, rule));
}

// Holds the automation weakly and what it needs of it by value, so it may go at any suspension.
Task<void> BatteryControlAutomation::releaseLimitForTopOff(std::weak_ptr<BatteryControlAutomation> weak,
                                                           Environment env, TopOffRule rule) {
    // The local copy of the pointer keeps the helper alive while the reply is awaited, even if the
    // automation goes meanwhile.
    const auto helper = env.helper;
    bool sent = false;
    std::optional<LimitReleaseReply> reply;
    if (helper && helper->controlAvailable() && helper->hasProxy()) {
        // `sent` is captured by reference and lives in this coroutine's frame. It separates a
        // command that never left from one the helper answered with a failure.
        std::function<void(std::function<void(LimitReleaseReply)>)> send = [helper, &sent](auto done) {
            sent = helper->releaseLimitUntilFullThenRestore(
                [done](bool success, std::optional<std::string> error) { done({success, std::move(error)}); });
            // No reply will come for a command that was not sent, so this ends the wait at once
            // instead of letting it run to the timeout.
            if (!sent) done({false, std::nullopt});
        };
        auto replied = awaitReply<LimitReleaseReply>(env.clock, env.mainQueue, topOffReplyTimeout, std::move(send));
        reply = co_await replied;
    }
    // The reply is already in hand here; without the automation there is no one left to log or
    // notify, so the result is dropped.
    const auto self = weak.lock();
    if (!self) co_return;
    // `sent` has to be tested first: a refused send also leaves a reply of {false, nullopt}, which
    // would otherwise be logged as a failure reported by the helper. After that, an empty reply
    // means the 8 s ran out, and a false first value carries the helper's own error.
    if (!sent) {
        self->log_.fault("topOff fired but helper proxy unavailable — top-off skipped (ruleId={} kind={})",
                         rule.id().uuidString(), kindName(rule.kind()));
    } else if (!reply) {
        self->log_.fault("releaseLimitUntilFullThenRestore failed — error={}",
                         Logger::privateValue("no reply within 8 s"));
    } else if (!reply->first) {
        self->log_.fault("releaseLimitUntilFullThenRestore failed — error={}",
                         Logger::privateValue(reply->second.value_or("nil")));
    } else {
        // Success is silent; the other three branches fall through to the notification.
        co_return;
    }
    self->postTopOffFailureNotification();
}

void BatteryControlAutomation::postTopOffFailureNotification() {
    const std::weak_ptr<BatteryControlAutomation> weak = weak_from_this();
    env_.mainQueue->post([weak] {
        if (auto self = weak.lock()) {
            self->post(topOffFailedIdentifier, "Scheduled top-off couldn't start",
                       "Pelmox couldn't release the charge limit for your scheduled top-off. Open the dashboard to "
                       "top up manually.");
        }
    });
}

void BatteryControlAutomation::postCalibrationNotification() {
    // The setting is read when the calibration fires, so a change applies from the next one.
    // Top-off failures do not look at it.
    if (!env_.settings->settings.snapshot()->calibrationToastEnabled) return;
    post(calibrationIdentifier, "macOS is calibrating your battery",
         "This is normal \u2014 macOS does this roughly twice a month to keep capacity readings accurate.");
}

void BatteryControlAutomation::post(const char* identifier, const char* title, const char* body) {
    // exchange() returns the old value, so only the first post asks for permission. The answer is
    // ignored and the notification is added without waiting for it.
    if (!std::exchange(didRequestAuthorization_, true)) env_.notifier->requestAuthorization([](bool) {});
    env_.notifier->add(NotificationRequest{identifier, title, body, std::nullopt, false}, nullptr);
}

}  // namespace pelmox
