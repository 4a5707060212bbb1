#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/Settings/LowPowerRule.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Desktop/DesktopEntry.h"

namespace pelmox {

class SettingsPanelController;
struct SettingsPanelServices;

// The Power Rules section: the list of low-power rules (a battery threshold, an application
// launch, heat while charging) and the notification permission they need. Every edit looks its
// rule up by id in the current list and changes one field, so a rule the engine marked fired
// meanwhile keeps that mark; each edit is published and saved at once.
//
// Made with the panel; main thread only.
class PowerRulesController {
public:
    static constexpr const char* description =
        "Get a notification when it's worth flipping Low Power Mode. Tap the alert to jump to Battery Settings.";
    static constexpr const char* bannerText =
        "Notifications are disabled \u2014 your rules won't fire until you allow them in System Settings.";
    static constexpr const char* notificationSettingsURL = "x-apple.systempreferences:com.apple.preference.notifications";
    static constexpr const char* notificationSettingsFailure =
        "Couldn't open Settings \u2014 search for Notifications in System Settings.";
    static constexpr const char* blockedAlertTitle = "Notifications are disabled";
    static constexpr const char* blockedAlertMessage =
        "Your Power Rules will fire silently until you allow notifications for Pelmox in System Settings.";
    static constexpr std::int64_t minimumPercent = 5;
    static constexpr std::int64_t maximumPercent = 80;
    static constexpr std::int64_t percentStep = 5;
    static constexpr int minimumTemperatureC = 32;
    static constexpr int maximumTemperatureC = 45;
    static constexpr std::size_t maximumNameScalars = 64;

    PowerRulesController(SettingsPanelController& panel, std::shared_ptr<MainQueue> mainQueue);
    PowerRulesController(const PowerRulesController&) = delete;
    PowerRulesController& operator=(const PowerRulesController&) = delete;

    // The notification permission changed.
    Signal<> changed;

    std::vector<LowPowerRule> rules() const;
    void addBatteryRule();
    void addHotRule();
    // Asks for an application in the open panel (the desktop entries of the installed
    // applications); a rule for it, by the identity its launches are reported by. A chosen file
    // that is not an application adds nothing and says so in the toast.
    void addAppRule();
    void deleteRule(const UUID& id);
    void setEnabled(const UUID& id, bool enabled);
    void setThresholdPercent(const UUID& id, std::int64_t percent);
    void setTemperatureC(const UUID& id, int celsius);

    bool notificationsDenied() const { return notificationsDenied_; }
    // The banner shows while notifications are denied and a rule exists.
    bool showsBanner() const { return notificationsDenied_ && !rules().empty(); }
    // Reads the permission; the answer comes back on the main queue.
    void refreshNotificationStatus();
    // A tap on Add Rule: refreshes the permission and, going by what was known before the tap,
    // shows the notifications-blocked alert.
    void menuTapped();
    void openNotificationSettings();

    // "38°C", or "100°F" when the display unit is Fahrenheit.
    std::string temperatureText(double celsius) const;
    // What an application rule's row shows: its name, else its bundle identifier.
    static std::string rowName(const LowPowerRule& rule);
    // The application name without control characters, at most 64 characters.
    static std::string cleanedAppName(std::string_view name);
    // The toast for a chosen file that is not an application.
    static std::string notAnApplicationText(const std::filesystem::path& chosen);

private:
    std::optional<DesktopApplication> chosenApplication(const std::filesystem::path& chosen) const;
    void append(LowPowerRule rule);
    void edit(const UUID& id, const std::function<void(LowPowerRule&)>& change);
    void requestPermission() const;

    SettingsPanelController& panel_;
    std::shared_ptr<MainQueue> mainQueue_;
    bool notificationsDenied_ = false;
    std::shared_ptr<PowerRulesController*> self_ = std::make_shared<PowerRulesController*>(this);
};

}  // namespace pelmox
