#pragma once

#include <functional>
#include <memory>

#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Hardware/SystemInfo.h"

namespace pelmox {

// Hands the user over to the system's own battery controls: the Battery pane of System
// Settings, the system's charge-to-full-now, and whether the system offers its own charge
// limit. Stateless apart from its injected operations; safe from any thread as far as they are.
class ChargeLimitController {
public:
    static constexpr const char* batterySettingsExtensionURL =
        "x-apple.systempreferences:com.apple.Battery-Settings.extension";
    static constexpr const char* batteryPreferencePaneURL = "x-apple.systempreferences:com.apple.preference.battery";
    static constexpr const char* chargeToFullNowURL = "x-apple-battery://chargeToFullNow";

    // `sandboxEnabledProbe`: whether simulated readings stand in for the battery.
    ChargeLimitController(std::shared_ptr<UrlOpener> opener, std::function<bool()> sandboxEnabledProbe,
                          std::shared_ptr<const SystemInfo> system);

    // The settings extension, else the older preference pane; whether either opened.
    bool openSystemBatterySettings() const;
    // True at once while the sandbox stands in (nothing opens); else the system's charge-to-full
    // URL, falling back to the battery settings.
    bool openChargeToFullNow() const;
    // The running system offers its own charge limit (macOS 26.4 or later).
    bool isSupportedByOS() const;

private:
    std::shared_ptr<UrlOpener> opener_;
    std::function<bool()> sandboxEnabledProbe_;
    std::shared_ptr<const SystemInfo> system_;
};

}  // namespace pelmox
