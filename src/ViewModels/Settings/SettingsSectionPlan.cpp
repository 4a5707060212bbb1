/*
 * Builds the panel's list of entries from two facts and supplies the fixed choices its pickers
 * offer. The list is made anew on each call, so a changed fact shows only once the caller asks
 * again. The picker tables are function-local statics, built at first use and returned by
 * reference, so callers share one copy of each.
 */
#include "ViewModels/Settings/SettingsSectionPlan.h"

#include "Platform/Desktop/ApplicationInfo.h"

namespace pelmox {

std::vector<SettingsSectionEntry> settingsSectionPlan(const SettingsPlanFacts& facts) {
    using enum SettingsSection;
    std::vector<SettingsSectionEntry> plan{
        {display, "Display", "paintbrush", std::nullopt},
        {general, "General", "gearshape", std::nullopt},
        {softwareUpdate, "Software Update", "arrow.triangle.2.circlepath", std::nullopt},
    };
    // Push order is display order: with both facts true the list has 13 entries, with both false
    // 11.
    if (facts.systemOffersChargeLimit) plan.push_back({batteryCharging, "Battery Charging", "battery.75percent", std::nullopt});
    // The empty title makes card() false, yet the view id still lets a scroll request name this
    // entry.
    if (facts.batteryControlAvailable) plan.push_back({batteryControl, "", "", "batteryControl"});
    plan.push_back({insights, "Insights", "chart.bar", std::nullopt});
    plan.push_back({powerRules, "Power Rules", "bell", std::nullopt});
    plan.push_back({data, "Data", "externaldrive", std::nullopt});
    plan.push_back({dataHistory, "Data & History", "calendar.badge.clock", "dataHistory"});
    plan.push_back({mcp, "MCP Server", "terminal", "mcp"});
    plan.push_back({advanced, "Advanced", "wrench", std::nullopt});
    plan.push_back({debugMode, "", "", std::nullopt});
    plan.push_back({footer, "", "", std::nullopt});
    return plan;
}

std::string appVersionDisplay(const ApplicationInfo& info) {
    static const std::string dash = "\u2014";
    // Short version "2.1" without a build gives "2.1 (—)".
    return info.shortVersion.value_or(dash) + " (" + info.bundleVersion.value_or(dash) + ")";
}

const IntervalOptions& popoverPollingOptions() {
    static const IntervalOptions options{{1, "1s"}, {2, "2s"}, {3, "3s"}, {5, "5s"}};
    return options;
}

const IntervalOptions& idlePollingOptions() {
    static const IntervalOptions options{{15, "15s"}, {30, "30s"}, {60, "1m"}, {120, "2m"}};
    return options;
}

const IntervalOptions& retentionOptions() {
    static const IntervalOptions options{{0, "Unlimited"}, {30, "30 days"}, {60, "60 days"},
                                        {90, "90 days"},  {180, "180 days"}, {365, "1 year"}};
    return options;
}

const IntervalOptions& processSamplingOptions() {
    static const IntervalOptions options{{1, "1s"}, {3, "3s"}, {5, "5s"}, {10, "10s"}, {30, "30s"}};
    return options;
}

}  // namespace pelmox
