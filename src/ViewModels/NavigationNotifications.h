#pragma once

namespace pelmox {

// In-process notifications (NotificationCenter) between the status item, the popover, the
// application's commands and its windows. Each is posted and handled on the main thread.

// Show the settings panel. Payload: null, or {"scrollTo": section} to open at that section.
inline constexpr char pelmoxOpenSettings[] = "PelmoxOpenSettings";
// Close the popover when it is shown. No payload.
inline constexpr char pelmoxDismissPopover[] = "PelmoxDismissPopover";
// The popover's embedded settings panel opened or closed. Payload: {"visible": Bool}.
inline constexpr char pelmoxPopoverSettingsVisibilityChanged[] =
    "PelmoxPopoverSettingsVisibilityChanged";

}  // namespace pelmox
