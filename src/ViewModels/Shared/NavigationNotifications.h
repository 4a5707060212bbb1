#pragma once

#include <array>
#include <string_view>

namespace pelmox {

// In-process notifications (NotificationCenter) between the status item, the popover, the
// application's commands and its windows. Each is posted and handled on the main thread.

// Show the settings panel. Payload: null, or {"scrollTo": section} to open at that section.
inline constexpr char pelmoxOpenSettings[] = "PelmoxOpenSettings";
// The settings sections a "scrollTo" can name.
inline constexpr std::array<std::string_view, 4> settingsScrollTargets{"batteryControl", "dataHistory", "mcp",
                                                                      "diagnostics"};
// Open the dashboard, closing the popover first. No payload.
inline constexpr char pelmoxOpenDashboard[] = "PelmoxOpenDashboard";
// Start the full set-up flow, the battery-control set-up or the MCP set-up wizard. No payload.
inline constexpr char pelmoxLaunchSetupWizard[] = "PelmoxLaunchSetupWizard";
inline constexpr char pelmoxLaunchBatteryControlSetup[] = "PelmoxLaunchBatteryControlSetup";
inline constexpr char pelmoxLaunchMCPSetup[] = "PelmoxLaunchMCPSetup";
// Close the popover when it is shown. No payload.
inline constexpr char pelmoxDismissPopover[] = "PelmoxDismissPopover";
// The popover's embedded settings panel opened or closed. Payload: {"visible": Bool}.
inline constexpr char pelmoxPopoverSettingsVisibilityChanged[] =
    "PelmoxPopoverSettingsVisibilityChanged";

}  // namespace pelmox
