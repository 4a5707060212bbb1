/*
 * Drives the battery control block of the settings: enabling, removing, resetting and recovering
 * the helper, its status row, the permission sheet and the tuning rows. An action on the helper
 * sets isWorking_, starts a detached task and ends in a callback that holds only a weak reference
 * to self_, as the controller may be gone by then. Setting changes that must still happen in that
 * case go through detachedUpdate(). The status methods store nothing and derive their answer from
 * the helper, isWorking_ and removalFailure_, while `changed` tells the view to ask again.
 */
#include "ViewModels/Settings/BatteryControlSettingsController.h"

#include <utility>

#include "Platform/Concurrency/Task.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Logging/Logger.h"
#include "Services/HelperClient/HelperManager.h"
#include "Services/Lifecycle/DiagnosticLogExporter.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlModel.h"
#include "ViewModels/BatteryControl/EnableErrorMessages.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox {
namespace {

// Built on first use; the language makes that initialisation thread-safe.
const Logger& log() {
    static const Logger logger("com.pelmox.app.settings", "BatteryControlSettings");
    return logger;
}

}  // namespace

// `clock` and `mainQueue` are copied for banner_ and moved for copied_. Members are initialised in
// the order of their declaration, so banner_ must be declared before copied_ or it would receive
// empty pointers.
BatteryControlSettingsController::BatteryControlSettingsController(SettingsPanelController& panel,
                                                                   std::shared_ptr<HelperManager> helper,
                                                                   std::shared_ptr<Clock> clock,
                                                                   std::shared_ptr<MainQueue> mainQueue)
    : panel_(panel),
      helper_(std::move(helper)),
      banner_(clock, mainQueue, bannerLifetime, TransientMessage::Expiry::byText),
      copied_(std::move(clock), std::move(mainQueue), copiedLifetime, TransientMessage::Expiry::anyDeadline) {
    // Forwards changes of either message as a change of the controller, so the view has a single
    // signal to watch.
    const auto notify = [this] { changed.emit(); };
    observers_.push_back(banner_.changed.connect(notify));
    observers_.push_back(copied_.changed.connect(notify));
    if (helper_) {
        observers_.push_back(helper_->status.subscribe([this](const HelperStatus& status) {
            // A failed removal is worth reporting only while the helper reads as disabled; any
            // other status makes the text obsolete.
            if (status.kind != HelperStatus::Kind::disabled) removalFailure_.reset();
            changed.emit();
        }));
        observers_.push_back(helper_->isConnecting.subscribe([this](bool) { changed.emit(); }));
        // The block opens with the settings: an approval given meanwhile shows at once.
        helper_->checkApprovalNow();
    }
}

BatteryControlSettingsController::~BatteryControlSettingsController() = default;

// --- Status ---

HelperStatus BatteryControlSettingsController::status() const {
    // Without a helper the block behaves as if it were disabled, so the methods below need no null
    // check of their own.
    return helper_ ? helper_->status.get() : HelperStatus::disabled();
}

bool BatteryControlSettingsController::isConnecting() const { return helper_ && helper_->isConnecting.get(); }

// A helper that waits for approval counts as enabled: the switch stays on while the person still
// has to approve it.
bool BatteryControlSettingsController::helperEnabled() const {
    const auto kind = status().kind;
    return kind == HelperStatus::Kind::enabled || kind == HelperStatus::Kind::requiresApproval;
}

// Follows the helper, not the setting alone. The second part bridges a running task: after a click
// the setting is already true while the helper still reads as disabled, and without it the switch
// would jump back. Once the work ends, the helper's state decides again.
bool BatteryControlSettingsController::switchOn() const {
    return helperEnabled() || (panel_.settings().batteryControlEnabled && isWorking_);
}

// Connecting comes first, then a failed removal, then the plain status. The failure needs a
// disabled helper, so a stale text cannot hide an active or broken one.
std::string BatteryControlSettingsController::statusText() const {
    if (isConnecting()) return connectingText;
    const HelperStatus current = status();
    if (removalFailure_ && current.kind == HelperStatus::Kind::disabled) return removeFailurePrefix + *removalFailure_;
    switch (current.kind) {
    case HelperStatus::Kind::disabled: return disabledText;
    case HelperStatus::Kind::requiresApproval: return awaitingApprovalText;
    case HelperStatus::Kind::enabled: return activeText;
    case HelperStatus::Kind::error: return "Error: " + current.message;
    }
    // Reached only by a value outside the listed kinds.
    return disabledText;
}

// Checks in the same order as statusText(), so that text and color describe the same state; a
// change to one order needs the same change in the other.
Color BatteryControlSettingsController::statusColor() const {
    if (isConnecting()) return SystemColors::secondary();
    if (removalFailure_ && status().kind == HelperStatus::Kind::disabled) return ThemeColors::orange();
    switch (status().kind) {
    case HelperStatus::Kind::disabled: return SystemColors::secondary();
    case HelperStatus::Kind::requiresApproval: return ThemeColors::yellow();
    case HelperStatus::Kind::enabled: return ThemeColors::green();
    case HelperStatus::Kind::error: return ThemeColors::red();
    }
    return SystemColors::secondary();
}

bool BatteryControlSettingsController::showsOpenLoginItems() const {
    const auto kind = status().kind;
    return kind == HelperStatus::Kind::requiresApproval || kind == HelperStatus::Kind::error;
}

bool BatteryControlSettingsController::showsResetHelper() const { return status().kind == HelperStatus::Kind::error; }

// --- Enabling ---

void BatteryControlSettingsController::setSwitch(bool on) {
    // Switching off only asks for confirmation; neither the setting nor the helper changes before
    // the answer.
    if (!on) {
        requestRemoval();
        return;
    }
    // A click that lands while an enable runs starts nothing more.
    if (isWorking_) return;
    // Read before the update, because a failed enable puts this value back: false becomes true on
    // the click and false again after an error.
    const bool before = panel_.settings().batteryControlEnabled;
    panel_.update([](PelmoxSettings& record) { record.batteryControlEnabled = true; });
    performEnable(before);
}

// `restoreOnFail` is the value the setting had before the click. Ends in finishEnable() either
// way, at once without a helper, otherwise when the task completes.
void BatteryControlSettingsController::performEnable(bool restoreOnFail) {
    setWorking(true);
    banner_.hold(std::nullopt);
    removalFailure_.reset();
    if (!helper_) {
        // A missing helper takes the ordinary error path, which shows the message, restores the
        // setting and ends the working state.
        finishEnable(std::make_exception_ptr(EnableError::unsupportedHardware()), restoreOnFail);
        return;
    }
    startDetached(helper_->enable(true), [weak = std::weak_ptr(self_), update = detachedUpdate(),
                                          restoreOnFail](std::exception_ptr error) {
        // self_ holds a pointer to this controller, so a successful lock means the callback may
        // use it.
        if (const auto self = weak.lock()) {
            (*self)->finishEnable(error, restoreOnFail);
        } else if (error) {
            // With the controller gone there is no message to show, but the setting must not stay
            // on after a failed enable. After a success it is already right.
            update([restoreOnFail](PelmoxSettings& record) { record.batteryControlEnabled = restoreOnFail; });
        }
    });
}

void BatteryControlSettingsController::finishEnable(std::exception_ptr error, bool restoreOnFail) {
    if (error) {
        // An exception_ptr can be examined only by throwing it again. The EnableError handler
        // stands first because only that type carries the kind that selects a permission sheet.
        try {
            std::rethrow_exception(error);
        } catch (const EnableError& failure) {
            log().notice("enable failed: {}", failure.what());
            // A conflicting tool and the active system slider are things the person can resolve,
            // so these two kinds also prepare a sheet; other kinds leave it untouched.
            if (failure.kind() == EnableError::Kind::conflictTool) {
                permissionPayload_ = HelperPermissionPayload::conflictTool(failure.toolName(), failure.openURL());
            } else if (failure.kind() == EnableError::Kind::nativeSliderActive) {
                permissionPayload_ = HelperPermissionPayload::macosNativeSliderActive(failure.currentValue());
            }
        } catch (const std::exception& failure) {
            log().error("enable failed: {}", failure.what());
        } catch (...) {
        }
        // Some errors may have no text, in which case no new message is shown.
        if (auto message = enableErrorMessage(error, settingsPaneEnableErrorTexts())) setEnableError(*message);
        panel_.update([restoreOnFail](PelmoxSettings& record) { record.batteryControlEnabled = restoreOnFail; });
    }
    // Comes last because it emits `changed`: the view then finds the sheet, the message and the
    // restored setting together.
    setWorking(false);
}

void BatteryControlSettingsController::setEnableError(std::string message) { banner_.show(std::move(message)); }

// Emits on every call, so callers set their other state first and need no signal of their own.
void BatteryControlSettingsController::setWorking(bool working) {
    isWorking_ = working;
    changed.emit();
}

// --- Removal ---

void BatteryControlSettingsController::requestRemoval() {
    panel_.confirm({Alert::Style::warning, removeTitle, removeMessage, {"Remove", "Cancel"}, 1},
                   [this] { performDisable(); });
    // The switch keeps showing the helper's state until the answer.
    changed.emit();
}

void BatteryControlSettingsController::performDisable() {
    // Checked here and not in requestRemoval(), since other work may have started while the
    // question was open.
    if (isWorking_) return;
    setWorking(true);
    // Taken now, because the callback may run after the controller is gone and still has to write
    // the setting.
    const auto update = detachedUpdate();
    const auto done = [weak = std::weak_ptr(self_), update](std::exception_ptr error) {
        // Off is the person's wish whether or not the helper could be removed completely.
        update([](PelmoxSettings& record) { record.batteryControlEnabled = false; });
        std::string failure;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& caught) {
                failure = caught.what();
            } catch (...) {
                // A thrown value that is not a std::exception carries no text to show.
                failure = "unknown error";
            }
            log().error("removing the helper failed: {}", failure);
        }
        // Locked only after the setting is written and the failure logged; what follows concerns
        // the controller's display alone.
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
            (*self)->removalFailure_ = failure;
            (*self)->setEnableError(removeFailurePrefix + failure);
        }
        (*self)->setWorking(false);
    };
    // With nothing to remove, the callback runs directly and still turns the setting off and ends
    // the working state.
    if (!helper_) {
        done(nullptr);
        return;
    }
    startDetached(helper_->disable(), done);
}

// --- Status row buttons ---

void BatteryControlSettingsController::openLoginItems() {
    const SettingsPanelServices& services = panel_.panelServices();
    // A supplied handler takes precedence over the address; with neither, the button does nothing.
    if (services.openLoginItems) {
        services.openLoginItems();
    } else if (services.urls) {
        services.urls->open(HelperManager::loginItemsSettingsURL);
    }
}

void BatteryControlSettingsController::resetHelper() {
    if (!helper_ || isWorking_) return;
    setWorking(true);
    startDetached(helper_->resetHelper(), [weak = std::weak_ptr(self_)](std::exception_ptr error) {
        // The callback adds no message of its own, so the status row is where a failure appears.
        if (error) log().notice("reset helper failed; the status shows the outcome");
        if (const auto self = weak.lock()) (*self)->setWorking(false);
    });
}

void BatteryControlSettingsController::tryAgain() {
    // The button is disabled while work runs; a click that still lands starts no second attempt.
    if (!helper_ || isWorking_) return;
    setWorking(true);
    // The outer optional tells whether the task returned a result, the inner one whether that
    // result has a text. Either being empty passes no message to the banner.
    startDetached<std::optional<std::string>>(
        helper_->recoverAdvancedControl(),
        [weak = std::weak_ptr(self_)](std::optional<std::optional<std::string>> result, std::exception_ptr) {
            const auto self = weak.lock();
            if (!self) return;
            (*self)->banner_.hold(result ? *result : std::nullopt);
            (*self)->setWorking(false);
        });
}

// --- Permission sheet ---

void BatteryControlSettingsController::permissionPrimary() {
    if (!permissionPayload_) return;
    const SettingsPanelServices& services = panel_.panelServices();
    if (const auto* conflict = permissionPayload_->as<HelperPermissionPayload::ConflictTool>()) {
        // A conflict without an address still closes the sheet below.
        if (conflict->openURL && services.urls) services.urls->open(*conflict->openURL);
    } else if (permissionPayload_->as<HelperPermissionPayload::MacOSNativeSliderActive>()) {
        if (services.openBatterySettings) {
            services.openBatterySettings();
        } else if (services.urls) {
            services.urls->open(batterySettingsURL);
        }
    }
    // Cleared only after use, because `conflict` points into the payload.
    permissionPayload_.reset();
    changed.emit();
}

void BatteryControlSettingsController::permissionCancel() {
    permissionPayload_.reset();
    changed.emit();
}

// --- Tuning rows ---

std::int64_t BatteryControlSettingsController::sailingBand() const { return panel_.settings().batteryControlSailingBand; }

std::int64_t BatteryControlSettingsController::heatThreshold() const { return panel_.settings().heatProtectionThresholdC; }

void BatteryControlSettingsController::setSailingBand(double value) {
    setStoredInteger(&PelmoxSettings::batteryControlSailingBand, value, sailingBandLowest, sailingBandHighest);
}

void BatteryControlSettingsController::setHeatThreshold(double value) {
    setStoredInteger(&PelmoxSettings::heatProtectionThresholdC, value, heatThresholdLowest, heatThresholdHighest);
}

// Shared by both sliders, with `field` naming the setting. sliderStore() is given the new value,
// the stored one and the limits; an empty answer means there is nothing to store, so no settings
// update is made.
void BatteryControlSettingsController::setStoredInteger(std::int64_t PelmoxSettings::*field, double value,
                                                        std::int64_t lowest, std::int64_t highest) {
    const auto stored = AdvancedBatteryControlRules::sliderStore(value, panel_.settings().*field, lowest, highest);
    if (!stored) return;
    // Captures by value, so the change does not depend on locals of this call.
    panel_.update([field, stored](PelmoxSettings& record) { record.*field = *stored; });
}

bool BatteryControlSettingsController::clamshellDischarge() const {
    return panel_.settings().experimentalClamshellDischarge();
}

bool BatteryControlSettingsController::showsClamshellWarning() const {
    // Looks at the stored field itself, not at the accessor clamshellDischarge() uses, so the
    // warning follows what was saved.
    return panel_.settings().experimentalClamshellDischargeStored == true;
}

void BatteryControlSettingsController::setClamshellDischarge(bool on) {
    panel_.update([on](PelmoxSettings& record) { record.setExperimentalClamshellDischarge(on); });
}

void BatteryControlSettingsController::copyDiagnostics() {
    const auto& exporter = panel_.panelServices().diagnostics;
    // The condition also performs the copy; a result below 1 ends here, so "Copied" is not shown
    // for it.
    if (!exporter || exporter->copyToPasteboard(diagnosticsHours) < 1) return;
    copied_.show("Copied");
}

// Returns a writer for the settings that callbacks can keep and call without this controller.
std::function<void(const std::function<void(PelmoxSettings&)>&)> BatteryControlSettingsController::detachedUpdate()
    const {
    return panel_.detachedUpdate();
}

}  // namespace pelmox
