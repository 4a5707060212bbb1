/*
 * Drives the set-up step that switches battery control on. It keeps a copy of the helper's values
 * and derives the button, rows and recovery card from that copy and a few run flags. appeared()
 * starts the observation; later helper changes replace the copy, may schedule an automatic attempt
 * and emit changed. Runs started by the button and by the timer both pass through enable() and
 * finish in enableEnded(), which may schedule the next attempt. Callbacks hold the model weakly,
 * so it has to be owned by a shared_ptr before appeared() is called.
 */
#include "ViewModels/Onboarding/BatteryControlStepModel.h"

#include "Models/Settings/LiveSettings.h"
#include "Services/HelperClient/HelperManagerTypes.h"
#include "ViewModels/BatteryControl/EnableErrorMessages.h"

namespace pelmox {

namespace {

using RowState = BatteryControlStepModel::RowState;
using Kind = HelperStatus::Kind;

// A helper that waits for approval counts as installed: what is left is the user's switch, which
// approvedRow() reports.
bool registered(HelperServiceStatus status) {
    return status == HelperServiceStatus::enabled || status == HelperServiceStatus::requiresApproval;
}

bool unregistered(HelperServiceStatus status) {
    return status == HelperServiceStatus::notRegistered || status == HelperServiceStatus::notFound;
}

std::string installedHint(RowState state) {
    switch (state) {
        case RowState::notStarted: return "Click Enable Battery Control to install the privileged helper.";
        case RowState::inProgress: return "Asking macOS to install the helper…";
        case RowState::complete: return "Helper bundle registered with macOS.";
        case RowState::incomplete: return "Helper installation didn't complete. Try Try Again, or Skip for now.";
    }
    return {};
}

std::string approvedHint(RowState state) {
    switch (state) {
        case RowState::inProgress:
            return "Pelmox Helper waits for your approval: click Open Login Items below and switch on Pelmox Helper "
                   "under \u201CAllow in the Background.\u201D";
        case RowState::complete: return "Login Items approval granted.";
        // Covers notStarted and incomplete; approvedRow() does not produce the latter.
        default: return "Waiting on the previous step.";
    }
}

std::string runningHint(RowState state) {
    switch (state) {
        case RowState::notStarted: return "Waiting on the approval step.";
        case RowState::inProgress:
            return "Waiting for the helper process to respond — macOS can take 10–20 seconds to spawn a brand-new "
                   "privileged daemon. Pelmox is checking automatically; no action needed.";
        case RowState::complete: return "All charge-management features are unlocked.";
        case RowState::incomplete:
            return "The helper still isn't responding. Click Try Again above, or Skip for now and try again later "
                   "from Settings → Battery Control.";
    }
    return {};
}

}  // namespace

const EnableErrorTexts& onboardingEnableErrorTexts() {
    // The lambda runs once, on the first call, and the returned reference stays valid because the
    // object is static.
    static const EnableErrorTexts texts = [] {
        EnableErrorTexts t;
        t.conflictTool = [](const std::string& name) {
            return "A different battery tool — " + name + " — is already managing charging. Quit it (or uninstall) "
                   "and try again.";
        };
        t.nativeSliderActive = [](int value) {
            return "macOS's own Charge Limit slider is set to " + std::to_string(value) +
                   "%. Open System Settings → Battery and set it back to 100% so Pelmox can take over.";
        };
        t.notRegistered = "Helper isn't registered yet — try again, or skip and enable later from Settings.";
        // Copies the sentence set just above, so it must stay after that assignment.
        t.unknownStatus = t.notRegistered;
        t.unsupportedHardware = "This Mac doesn't support Pelmox's battery control features.";
        t.launchdDisableOverride = "A leftover uninstall setting is blocking the helper — click Try again and enter "
                                   "your admin password when macOS asks. Details above.";
        t.bundleNotInstalled = "Install Pelmox with make install, start the installed copy and try again. Steps above.";
        return t;
    }();
    return texts;
}

// helper_ is read through state_, not through the moved-from parameter. This relies on state_
// being declared before helper_, since members are initialised in declaration order. The state
// must not be null.
BatteryControlStepModel::BatteryControlStepModel(std::shared_ptr<OnboardingState> state)
    : state_(std::move(state)), helper_(state_->helper().values()) {}

// The observation can't start in the constructor: weak_from_this() yields an empty pointer until a
// shared_ptr owns the object.
void BatteryControlStepModel::appeared() {
    const std::weak_ptr<BatteryControlStepModel> weak = weak_from_this();
    helperObservation_ = state_->helper().observe([weak] {
        if (const auto self = weak.lock()) self->helperChanged();
    });
    // Read again after subscribing, so a change since construction is not missed. The attempt is
    // then requested directly, because a wedge that was already there at an earlier appearance
    // would not count as a rise.
    helper_ = state_->helper().values();
    wasWedged_ = runningStepWedged();
    if (wasWedged_) scheduleAutoConnect();
    // An approval given while the window was away shows at once, not at the next poll.
    state_->helper().checkApprovalNow();
    changed.emit();
}

void BatteryControlStepModel::helperChanged() {
    const HelperSetupValues now = state_->helper().values();
    // A notification that changes nothing ends here, without a redraw or a new look at the wedge.
    if (now == helper_) return;
    helper_ = now;
    scheduleWhenWedgedRose();
    changed.emit();
}

// A rise of runningStepWedged (not its value on display) starts the next automatic attempt.
void BatteryControlStepModel::scheduleWhenWedgedRose() {
    const bool wedged = runningStepWedged();
    const bool rose = wedged && !wasWedged_;
    // Updated on falls as well, so a later wedge counts again: for false, true, true, false, true,
    // an attempt is requested at the second and the fifth value.
    wasWedged_ = wedged;
    if (rose) scheduleAutoConnect();
}

bool BatteryControlStepModel::busy() const {
    return enableInProgress_ || autoConnectInFlight_ || helper_.isConnecting;
}

std::string BatteryControlStepModel::primaryLabel() const {
    // The attempt count rises when an attempt is scheduled and is not reset, so the "Finishing
    // setup" wording already shows during the first wait, and also for later runs started by hand.
    if (busy()) return autoConnectAttempts_ >= 1 ? "Finishing setup…" : "Working…";
    switch (helper_.status.kind) {
        case Kind::disabled: return "Enable Battery Control";
        case Kind::requiresApproval: return "Open Login Items";
        case Kind::enabled: return "Continue";
        case Kind::error: return "Try again";
    }
    return {};
}

// Mirrors primaryLabel() case by case; change both together, or the button will do something other
// than it says.
BatteryControlStepModel::PrimaryAction BatteryControlStepModel::primaryAction() const {
    if (busy()) return PrimaryAction::none;
    switch (helper_.status.kind) {
        case Kind::disabled:
        case Kind::error: return PrimaryAction::enable;
        case Kind::requiresApproval: return PrimaryAction::openLoginItems;
        case Kind::enabled: return PrimaryAction::proceed;
    }
    return PrimaryAction::none;
}

// The action is worked out at the moment of the press, so a click that arrives while a run or a
// wait is under way does nothing.
void BatteryControlStepModel::pressPrimary() {
    switch (primaryAction()) {
        case PrimaryAction::none: break;
        case PrimaryAction::enable: enable(); break;
        case PrimaryAction::openLoginItems: state_->helper().openLoginItemsSettings(); break;
        case PrimaryAction::proceed:
            state_->moveOn(OnboardingStep::batteryControl);
            break;
    }
}

void BatteryControlStepModel::skip() {
    setBatteryControlEnabled(false);
    state_->moveOn(OnboardingStep::batteryControl);
}

void BatteryControlStepModel::setBatteryControlEnabled(bool enabled) {
    LiveSettings& settings = state_->settingsManager();
    settings.settings.modify([enabled](PelmoxSettings& record) { record.batteryControlEnabled = enabled; });
    settings.save();
}

void BatteryControlStepModel::enable() {
    enableInProgress_ = true;
    lastError_.reset();
    // With enableInProgress_ already set, runningStepWedged() is false, so this clears the memory
    // of the wedge. If the helper is still wedged when the run ends, enableEnded() sees a rise and
    // can schedule another attempt.
    wasWedged_ = runningStepWedged();
    changed.emit();
    // The setting is turned on and saved before the outcome is known; enableEnded() takes it back
    // for certain refusals only.
    setBatteryControlEnabled(true);
    const std::weak_ptr<BatteryControlStepModel> weak = weak_from_this();
    // If the step has gone by the time the run ends, the result is dropped.
    startDetached(state_->helper().enable(true), [weak](std::exception_ptr error) {
        if (const auto self = weak.lock()) self->enableEnded(error);
    });
}

// A null error means the run succeeded. Both outcomes share the steps at the end.
void BatteryControlStepModel::enableEnded(std::exception_ptr error) {
    if (error) {
        lastError_ = enableErrorMessage(error, onboardingEnableErrorTexts());
        // An exception_ptr shows its type only when rethrown. An EnableError may turn the setting
        // off, depending on its kind; other exceptions leave it on and are swallowed here, with
        // their message already in lastError_.
        try {
            std::rethrow_exception(error);
        } catch (const EnableError& refused) {
            if (turnsBatteryControlOff(refused.kind())) setBatteryControlEnabled(false);
        } catch (...) {
        }
    }
    // The flag is cleared and the values are refreshed before the check for a rise, because
    // runningStepWedged() reads both. With the flag still set it would report false and no further
    // attempt would follow.
    enableInProgress_ = false;
    helper_ = state_->helper().values();
    scheduleWhenWedgedRose();
    changed.emit();
}

// Wedged means that the daemon is registered and approved, yet the helper's own status is not
// enabled and nothing is under way to change that. A needed full reset is left out, so no
// automatic attempt starts for it.
bool BatteryControlStepModel::runningStepWedged() const {
    return helper_.rawDaemonStatus == HelperServiceStatus::enabled && !helper_.status.isEnabled() &&
           !helper_.isConnecting && !enableInProgress_ && !helper_.requiresFullBTMReset;
}

void BatteryControlStepModel::scheduleAutoConnect() {
    if (autoConnectInFlight_ || autoConnectAttempts_ >= maxAutoConnectAttempts || enableInProgress_ ||
        helper_.isConnecting) {
        return;
    }
    autoConnectInFlight_ = true;
    // Counted when scheduled, not when run: an attempt that finds nothing to do after its wait
    // still uses up one of the allowed number.
    const int attempt = ++autoConnectAttempts_;
    // The first wait is 1 * 6500 + 500 = 7000 ms, the second 2 * 6500 + 500 = 13500 ms. Each is
    // counted from its own scheduling, so the second does not overlap the first run.
    const auto wait = std::chrono::milliseconds(attempt * 6500 + 500);
    const std::weak_ptr<BatteryControlStepModel> weak = weak_from_this();
    state_->clock()->callAfter(wait, [weak, queue = state_->mainQueue()] {
        // The clock's callback only posts to the main queue, and the model is locked and touched
        // there, which keeps its state on the main thread. The queue is captured separately so
        // that posting needs no live model.
        queue->post([weak] {
            const auto self = weak.lock();
            if (!self) return;
            self->helper_ = self->state_->helper().values();
            const HelperSetupValues& now = self->helper_;
            // Cleared before enable(), because a flag left set would make scheduleAutoConnect()
            // turn down the next attempt when this run ends.
            self->autoConnectInFlight_ = false;
            // The wait lasts seconds, so everything is checked again: the user may have left the
            // step, or the helper may have connected meanwhile.
            if (self->state_->step.get() == OnboardingStep::batteryControl && !now.status.isEnabled() &&
                now.rawDaemonStatus == HelperServiceStatus::enabled && !now.requiresFullBTMReset) {
                self->enable();
            } else {
                // enable() emits by itself; this branch has to, because busy() may have changed
                // with the flag.
                self->changed.emit();
            }
        });
    });
    changed.emit();
}

BatteryControlStepModel::Row BatteryControlStepModel::installedRow() const {
    RowState state = RowState::notStarted;
    if (registered(helper_.rawDaemonStatus)) {
        state = RowState::complete;
    } else if (unregistered(helper_.rawDaemonStatus)) {
        // A run in progress is tested before the error, so a retry shows progress rather than the
        // earlier failure. A status that is neither registered nor unregistered leaves the row at
        // notStarted.
        if (enableInProgress_) {
            state = RowState::inProgress;
        } else if (helper_.status.kind == Kind::error) {
            state = RowState::incomplete;
        }
    }
    return {state, installedHint(state)};
}

BatteryControlStepModel::Row BatteryControlStepModel::approvedRow() const {
    RowState state = RowState::notStarted;
    if (helper_.rawDaemonStatus == HelperServiceStatus::enabled) state = RowState::complete;
    if (helper_.rawDaemonStatus == HelperServiceStatus::requiresApproval) state = RowState::inProgress;
    return {state, approvedHint(state)};
}

BatteryControlStepModel::Row BatteryControlStepModel::runningRow() const {
    RowState state = RowState::notStarted;
    const bool daemonEnabled = helper_.rawDaemonStatus == HelperServiceStatus::enabled;
    // Gives up only when both attempts are used and none is pending: with a count of 2 and the
    // second still waiting, the row stays inProgress.
    const RowState waiting = autoConnectInFlight_ || autoConnectAttempts_ < maxAutoConnectAttempts
                                 ? RowState::inProgress
                                 : RowState::incomplete;
    if (helper_.isConnecting) {
        state = RowState::inProgress;
    } else {
        switch (helper_.status.kind) {
            case Kind::disabled: state = RowState::notStarted; break;
            case Kind::enabled: state = RowState::complete; break;
            case Kind::requiresApproval:
                // A run started by hand after the automatic attempts are used up still shows
                // progress. Without an enabled daemon the row stays at notStarted, since approval
                // comes first.
                if (daemonEnabled) state = enableInProgress_ ? RowState::inProgress : waiting;
                break;
            case Kind::error:
                if (daemonEnabled) state = waiting;
                break;
        }
    }
    return {state, runningHint(state)};
}

// One card shows at a time, so the order of the tests is the priority when several conditions are
// detected together.
BatteryControlStepModel::RecoveryCard BatteryControlStepModel::recoveryCard() const {
    if (helper_.bundleNotInstalledDetected) return RecoveryCard::notInstalledLocation;
    if (helper_.launchdOverrideDetected) return RecoveryCard::launchdOverride;
    if (helper_.requiresFullBTMReset) return RecoveryCard::fullBTMReset;
    return RecoveryCard::none;
}

}  // namespace pelmox
