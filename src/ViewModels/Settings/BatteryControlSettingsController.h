#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Values/Color.h"
#include "Services/HelperClient/HelperManagerTypes.h"
#include "ViewModels/Onboarding/HelperPermissionPayload.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

class HelperManager;
class SettingsPanelController;

// The battery-control block of the settings panel: the enable switch and what turning it on or
// off does through the helper manager, the helper's status line with its repair buttons, the
// enable error banner, the permission sheet a failed enable raises, the removal, and the tuning
// rows (sailing band, heat threshold, lid-closed discharge, diagnostics copy).
//
// Made with the panel, so its state starts afresh each time the panel opens; main thread only.
// The helper work it starts runs to its end even when the panel has closed meanwhile and still
// writes the person's wish back into the settings record.
class BatteryControlSettingsController {
public:
    static constexpr auto bannerLifetime = std::chrono::seconds(6);
    static constexpr auto copiedLifetime = std::chrono::seconds(3);
    static constexpr int diagnosticsHours = 24;
    static constexpr std::int64_t sailingBandLowest = 1;
    static constexpr std::int64_t sailingBandHighest = 20;
    static constexpr std::int64_t heatThresholdLowest = 32;
    static constexpr std::int64_t heatThresholdHighest = 45;

    static constexpr const char* connectingText = "Connecting to helper — launchd can take up to a minute on cold boot.";
    static constexpr const char* disabledText = "Disabled — falling back to Apple's native charge limit.";
    static constexpr const char* awaitingApprovalText = "Awaiting approval in Login Items.";
    static constexpr const char* activeText = "Active — Pelmox is managing your battery.";
    static constexpr const char* adminPasswordCaption = "macOS will ask for your admin password to reinstall the helper.";
    static constexpr const char* removeTitle = "Remove Battery Helper?";
    static constexpr const char* removeMessage =
        "This resets all battery limits and removes the privileged helper. Pelmox will fall back to Apple's native "
        "charge-limit behavior. Continue?";
    static constexpr const char* removeFailurePrefix = "Couldn't remove the helper completely: ";
    static constexpr const char* batterySettingsURL = "x-apple.systempreferences:com.apple.preference.battery";

    // `helper` null: no helper manager (the status reads disabled and enabling does nothing).
    BatteryControlSettingsController(SettingsPanelController& panel, std::shared_ptr<HelperManager> helper,
                                     std::shared_ptr<Clock> clock, std::shared_ptr<MainQueue> mainQueue);
    ~BatteryControlSettingsController();
    BatteryControlSettingsController(const BatteryControlSettingsController&) = delete;
    BatteryControlSettingsController& operator=(const BatteryControlSettingsController&) = delete;

    // Something the block shows changed: the helper's status or connecting flag, or this state.
    Signal<> changed;

    // --- Status ---
    HelperStatus status() const;
    bool isConnecting() const;
    // Enabled or awaiting approval: the tuning rows, the rule editor and the remove row show.
    bool helperEnabled() const;
    bool switchOn() const;
    bool isWorking() const { return isWorking_; }
    std::string statusText() const;
    Color statusColor() const;
    bool showsOpenLoginItems() const;
    bool showsResetHelper() const;
    bool showsTryAgain() const { return isConnecting(); }
    bool showsAdminPasswordCaption() const { return status().kind == HelperStatus::Kind::error; }
    const std::optional<std::string>& enableError() const { return banner_.text(); }
    const std::optional<HelperPermissionPayload>& permissionPayload() const { return permissionPayload_; }

    // --- Actions ---
    // On: stores the wish and enables. Off: asks before removing; nothing changes until then.
    void setSwitch(bool on);
    // Asks "Remove Battery Helper?"; "Remove" runs performDisable().
    void requestRemoval();
    void performDisable();
    void openLoginItems();
    void resetHelper();
    void tryAgain();
    void permissionPrimary();
    void permissionCancel();

    // --- Tuning rows ---
    std::int64_t sailingBand() const;
    std::int64_t heatThreshold() const;
    void setSailingBand(double value);
    void setHeatThreshold(double value);
    bool clamshellDischarge() const;
    // Only once the person turned it on (an absent value shows no warning).
    bool showsClamshellWarning() const;
    void setClamshellDischarge(bool on);
    bool diagnosticsCopied() const { return copied_.text().has_value(); }
    void copyDiagnostics();

private:
    void performEnable(bool restoreOnFail);
    void finishEnable(std::exception_ptr error, bool restoreOnFail);
    void setEnableError(std::string message);
    void setWorking(bool working);
    void setStoredInteger(std::int64_t PelmoxSettings::*field, double value, std::int64_t lowest,
                          std::int64_t highest);
    // A write of the settings record that outlives this block (written behind like every panel write).
    std::function<void(const std::function<void(PelmoxSettings&)>&)> detachedUpdate() const;

    SettingsPanelController& panel_;
    std::shared_ptr<HelperManager> helper_;
    TransientMessage banner_;
    TransientMessage copied_;
    std::optional<HelperPermissionPayload> permissionPayload_;
    bool isWorking_ = false;
    // Why the last removal was incomplete; the status line says so instead of a plain
    // "Disabled" until the helper's status changes or an enable starts.
    std::optional<std::string> removalFailure_;
    std::vector<Subscription> observers_;
    // Weakly held by the helper work, which may end after the panel closed.
    std::shared_ptr<BatteryControlSettingsController*> self_ =
        std::make_shared<BatteryControlSettingsController*>(this);
};

}  // namespace pelmox
