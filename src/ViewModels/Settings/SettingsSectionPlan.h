#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmox {

struct ApplicationInfo;

// The settings panel's entries, top to bottom.
enum class SettingsSection {
    display,
    general,
    softwareUpdate,
    batteryCharging,
    batteryControl,  // the battery-control pane, placed without a card
    insights,
    powerRules,
    data,
    dataHistory,
    mcp,
    advanced,
    debugMode,  // a row without a card
    footer,     // without a card
};

// One entry as the panel lists it. A card shows `title` upper-cased under its `symbol`; an
// entry without a title stands without a card. `viewId` is what a scroll request names.
struct SettingsSectionEntry {
    SettingsSection section;
    std::string title;
    std::string symbol;
    std::optional<std::string> viewId;

    bool card() const { return !title.empty(); }
    bool operator==(const SettingsSectionEntry&) const = default;
};

// What decides which entries show; asked each time the list is built.
struct SettingsPlanFacts {
    bool systemOffersChargeLimit = false;   // the running system has its own charge limit
    bool batteryControlAvailable = false;   // this Mac can run the application's battery control
};

// The entries shown for `facts`, in order; an entry whose condition fails is left out entirely.
std::vector<SettingsSectionEntry> settingsSectionPlan(const SettingsPlanFacts& facts);

// The view id the Advanced card's diagnostics row carries (the card itself carries none).
inline constexpr const char* diagnosticsViewId = "diagnostics";

// "<short version> (<build>)", each missing part an em dash.
std::string appVersionDisplay(const ApplicationInfo& info);

// Value and label pairs of the interval pickers.
using IntervalOptions = std::vector<std::pair<double, std::string>>;
const IntervalOptions& popoverPollingOptions();
const IntervalOptions& idlePollingOptions();
// Days of history kept, 0 for no limit; seconds between process energy samples.
const IntervalOptions& retentionOptions();
const IntervalOptions& processSamplingOptions();

}  // namespace pelmox
