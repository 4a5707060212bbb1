// The strip's two commands besides the charge limit: forced discharge (with its preflight
// sheets and the keep-awake a lid-closed discharge needs) and top-up. The strip learns whether
// either runs only from the helper's published state; the pending flags bridge the wait and
// each ends on a time-out, so no pill stays busy for good.

#include <utility>

#include "Services/ChargeLimit/BatteryControlGuards.h"
#include "ViewModels/BatteryControl/BatteryControlStripController.h"
#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

namespace pelmox {

namespace Actions = BatteryControlStripActions;

namespace {

std::string describedOr(const std::optional<HelperErrorInfo>& error, const char* fallback) {
    return helperFailureSentence(error, "The helper couldn't do it", fallback);
}

}  // namespace

std::optional<HelperProxy> BatteryControlStripController::controlProxy() const {
    return sources_.helper.controlProxy ? sources_.helper.controlProxy() : std::nullopt;
}

HelperProxy::SuccessReply BatteryControlStripController::onMain(
    std::function<void(BatteryControlStripController&, bool, const std::optional<HelperErrorInfo>&)> handle) {
    return [queue = sources_.mainQueue, weak = std::weak_ptr(self_), handle = std::move(handle)](
               bool success, std::optional<HelperErrorInfo> error) {
        queue->post([weak, handle, success, error = std::move(error)] {
            if (const auto self = weak.lock()) handle(**self, success, error);
        });
    };
}

void BatteryControlStripController::invokeForceDischarge() {
    if (sandboxed()) return;
    if (isDischargeActive()) {
        // "Stopping…" only for a stop that is really on its way.
        if (!controlProxy()) {
            showTransientCardError(Actions::controlUnavailableMessage);
            return;
        }
        state_.dischargeStopPending = true;
        dischargeStopPendingTimer_.start(dischargeStopTimeout, [this] {
            state_.dischargeStopPending = false;
            notify();
        });
        sendForceDischarge(false);
        notify();
        return;
    }
    const BatteryControlStripActionFacts facts = actionFacts();
    // The lid is asked now: it may have closed since the last look.
    if (BatteryControlGuards::isClamshellClosed(sources_.lid.get()) && !Actions::clamshellDischargeAllowed(facts)) {
        state_.permissionPayload = DischargePreflight::clamshellWithoutDisplay;
    } else if (state_.externalDisplayConnected && !state_.dischargeDisplayWarningAcknowledged) {
        state_.permissionPayload = DischargePreflight::dischargeDisplayResetWarning;
    } else {
        beginForceDischarge();
        return;
    }
    notify();
}

void BatteryControlStripController::beginForceDischarge() { sendForceDischarge(true); }

void BatteryControlStripController::confirmPreflight() {
    if (state_.permissionPayload == DischargePreflight::dischargeDisplayResetWarning) {
        state_.dischargeDisplayWarningAcknowledged = true;
    }
    state_.permissionPayload.reset();
    beginForceDischarge();
    notify();
}

void BatteryControlStripController::cancelPreflight() {
    state_.permissionPayload.reset();
    notify();
}

void BatteryControlStripController::sendForceDischarge(bool on) {
    const auto proxy = controlProxy();
    if (!proxy) return;
    if (!on) {
        dispatchForceDischarge(false, false);
        return;
    }
    state_.dischargePending = true;
    dischargePendingTimer_.start(dischargeStartTimeout, [this] {
        state_.dischargePending = false;
        notify();
    });
    notify();
    // Armed with the lid open too, so closing it mid-discharge keeps the Mac awake.
    if (!Actions::clamshellDischargeAllowed(actionFacts())) {
        dispatchForceDischarge(true, false);
        return;
    }
    proxy->setClamshellKeepAwake(
        true, onMain([](BatteryControlStripController& self, bool success, const std::optional<HelperErrorInfo>& error) {
            if (success) {
                self.dispatchForceDischarge(true, true);
                return;
            }
            self.clearDischargePending();
            self.showTransientCardError(describedOr(error, Actions::keepAwakeFailedMessage));
        }));
}

void BatteryControlStripController::dispatchForceDischarge(bool on, bool keepAwakeArmed) {
    const auto proxy = controlProxy();
    if (!proxy) return;
    proxy->forceDischarge(on, onMain([on, keepAwakeArmed](BatteryControlStripController& self, bool success,
                                                          const std::optional<HelperErrorInfo>& error) {
                              self.handleDischargeReply(on, keepAwakeArmed, success, error);
                          }));
    startStateRefreshBurst(dischargeBurstSeconds);
}

void BatteryControlStripController::handleDischargeReply(bool on, bool keepAwakeArmed, bool success,
                                                         const std::optional<HelperErrorInfo>& error) {
    if (success) {
        errorTimer_.cancel();
        state_.dischargeErrorMessage.reset();
        notify();
        return;
    }
    if (on) {
        clearDischargePending();
        // The helper lets go of the keep-awake itself only when its SMC write failed; after any
        // other refusal the Mac would stay awake with the lid closed for nothing.
        if (keepAwakeArmed) {
            if (const auto proxy = controlProxy()) proxy->setClamshellKeepAwake(false, [](bool, auto) {});
        }
    }
    showTransientCardError(describedOr(error, on ? Actions::startRejectedMessage : Actions::stopRejectedMessage));
}

void BatteryControlStripController::performTopUpAction() {
    switch (topUpMode()) {
        case TopUpMode::active:
            invokeCancelTopUp();
            break;
        case TopUpMode::requested:
            break;
        case TopUpMode::idle:
            invokeTopUp();
            break;
    }
}

void BatteryControlStripController::invokeTopUp() {
    if (sandboxed()) return;
    const auto proxy = controlProxy();
    if (!proxy) return;
    state_.topUpRequested = true;
    armTopUpTimeout(topUpStartTimeout, true);
    proxy->releaseLimitUntilFullThenRestore(onMain(
        [](BatteryControlStripController& self, bool success, const std::optional<HelperErrorInfo>& error) {
            self.handleTopUpReply(success, error);
        }));
    notify();
}

void BatteryControlStripController::handleTopUpReply(bool success, const std::optional<HelperErrorInfo>& error) {
    topUpPendingTimer_.cancel();
    if (success) {
        if (sources_.helper.refreshNow) sources_.helper.refreshNow();
        // Accepted is not yet running: the helper gets a while longer to report it.
        if (state_.topUpRequested) armTopUpTimeout(topUpAcceptedTimeout, true);
    } else {
        state_.topUpRequested = false;
        showTransientCardError(helperFailureSentence(error, "Couldn't start the top-up", Actions::topUpDidNotStartMessage));
    }
    notify();
}

void BatteryControlStripController::armTopUpTimeout(Duration timeout, bool saysWhy) {
    topUpPendingTimer_.start(timeout, [this, saysWhy] {
        const auto helper = helperState();
        // Already settled (full, charging, unplugged) or running: nothing was lost.
        if (!state_.topUpRequested || (helper && helper->topUpActive)) return;
        state_.topUpRequested = false;
        if (saysWhy) {
            showTransientCardError(Actions::topUpDidNotStartMessage);
        } else {
            notify();
        }
    });
}

void BatteryControlStripController::invokeCancelTopUp() {
    if (sandboxed()) return;
    const auto proxy = controlProxy();
    if (!proxy) return;
    state_.topUpRequested = false;
    topUpPendingTimer_.cancel();
    proxy->cancelTopUp(onMain([](BatteryControlStripController& self, bool success,
                                 const std::optional<HelperErrorInfo>& error) {
        if (!success) {
            self.state_.topUpRequested = true;
            // Should the helper not report the top-off any more, the request still ends.
            self.armTopUpTimeout(topUpAcceptedTimeout, false);
            self.showTransientCardError(describedOr(error, Actions::topUpCancelFailedMessage));
        }
        if (self.sources_.helper.refreshNow) self.sources_.helper.refreshNow();
        self.notify();
    }));
    notify();
}

}  // namespace pelmox
