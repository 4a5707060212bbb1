#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Models/Settings/CustomAlert.h"
#include "Models/Settings/DashboardPreset.h"
#include "Models/Settings/LowPowerRule.h"
#include "Models/Settings/SettingsEnums.h"
#include "Models/Settings/TopOffRule.h"
#include "Models/UUID.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

class UserDefaults;

// The user's choices as one plain value. A default-constructed record holds every default.
// SettingsManager keeps the live copy; SettingsCoder turns it into JSON and back. Field names
// are the JSON keys.
struct PelmoxSettings {
    PelmoxSettings();

    double pollingInterval = 2.0;       // s, while the popover or dashboard is in front
    double idlePollingInterval = 30.0;  // s, otherwise
    bool launchAtLogin = false;
    bool showInDock = false;
    bool showInMenuBar = true;
    bool openDashboardOnLaunch = false;
    AppearanceMode appearanceMode = AppearanceMode::dark;
    ColorBlindMode colorBlindMode = ColorBlindMode::off;
    TemperatureUnit temperatureUnit = TemperatureUnit::celsius;
    TextScale textScale = TextScale::m;
    bool showContainerBorders = false;
    bool chartSmoothing = true;
    bool chartStackedComponents = false;
    std::optional<bool> showIdleTimeOnGraphsStored;
    std::optional<bool> experimentalClamshellDischargeStored;
    MenuBarMode menuBarMode = MenuBarMode::wattage;
    bool menuBarColorEnabled = false;
    std::vector<std::string> popoverSectionOrder;  // all PopoverSection raw values, in order
    std::set<std::string> collapsedSections;       // all PopoverSection raw values
    HistoryTimeScale historyTimeScale = HistoryTimeScale::tenMinutes;
    bool showCarbonFootprint = false;
    CarbonRegion carbonRegion = CarbonRegion::usAverage;
    bool calendarPredictionEnabled = false;
    std::vector<CustomAlert> customAlertThresholds;
    std::vector<LowPowerRule> lowPowerRules;
    bool showHabitScore = true;
    std::vector<std::string> dashboardCardOrder;
    std::map<std::string, CardPosition> dashboardCardPositions;
    std::map<std::string, std::string> dashboardCardTiers;  // card id -> CardTier raw value
    std::vector<DashboardPreset> dashboardPresets;
    std::optional<UUID> activePresetId;
    std::int64_t dataRetentionDays = 0;          // 0: no daily pruning
    double processEnergySamplingInterval = 5.0;  // s
    double processWattageThreshold = 0.1;        // W
    bool hasCompletedOnboarding = false;
    bool calibrationToastEnabled = true;
    bool chargeLimitCardShowConflicts = true;
    std::optional<WallTime> chargeLimitLastBreadcrumbShownAt;
    std::optional<WallTime> calibrationToastLastFiredAt;
    bool batteryControlEnabled = false;
    std::int64_t batteryControlSailingBand = 5;  // percentage points below the limit
    std::int64_t heatProtectionThresholdC = 38;  // °C
    std::int64_t heatProtectionHysteresisC = 3;  // °C
    std::vector<TopOffRule> smartTopOffRules;
    bool userHasApprovedHelperBefore = false;
    std::optional<std::string> helperBundleCDHashAtLastConnect;
    std::optional<WallTime> chargeLimitAdvancedCTADismissedAt;

    // True until the user chooses otherwise.
    bool showIdleTimeOnGraphs() const { return showIdleTimeOnGraphsStored.value_or(true); }
    void setShowIdleTimeOnGraphs(bool show) { showIdleTimeOnGraphsStored = show; }

    // False until the user chooses otherwise.
    bool experimentalClamshellDischarge() const {
        return experimentalClamshellDischargeStored.value_or(false);
    }
    void setExperimentalClamshellDischarge(bool on) { experimentalClamshellDischargeStored = on; }

    // `menuBarMode` while developer mode is on in `defaults`, else `wattage`. Reads the switch
    // on every call.
    MenuBarMode effectiveMenuBarMode(const UserDefaults& defaults) const;
    MenuBarMode effectiveMenuBarMode() const;  // on UserDefaults::standard()

    bool operator==(const PelmoxSettings&) const = default;
};

// The twenty popover section identifiers in declaration order.
std::vector<std::string> allPopoverSectionIdentifiers();

}  // namespace pelmox
