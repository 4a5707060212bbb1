#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Desktop/Notifier.h"

namespace pelmox {

// The desktop's notification service (org.freedesktop.Notifications over D-Bus): the arguments
// of its Notify call built from one of our requests, and its answers read back as ours.
namespace FreedesktopNotification {

inline constexpr const char* service = "org.freedesktop.Notifications";
inline constexpr const char* path = "/org/freedesktop/Notifications";
inline constexpr const char* interface = "org.freedesktop.Notifications";
// The action a click on the notification invokes.
inline constexpr const char* defaultActionKey = "default";
inline constexpr const char* soundName = "message-new-instant";

// What Notify takes. Hints: "desktop-entry" always, "sound-name" for a notification with sound,
// "urgency" (a byte: 0 low, 1 normal).
struct Notify {
    std::string appName;
    std::uint32_t replacesId = 0;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
    std::string desktopEntry;
    std::optional<std::string> soundName;
    std::uint8_t urgency = 1;
    std::int32_t expireTimeout = -1;  // the server's default

    bool operator==(const Notify&) const = default;
};

struct Identity {
    std::string appName;       // "Pelmox"
    std::string iconName;      // the icon theme's name, also the desktop entry's
};

// `request` as a Notify call that replaces the notification `replacesId` (0: none): the
// category's actions become buttons and, with a category, a click answers with its default
// action; `presentation` (the delegate's) decides the sound and whether it shows as a banner
// (urgency normal) or quietly (low). The body is plain text: where the server reads markup
// ("body-markup" among its capabilities), &, < and > are escaped.
Notify notifyFor(const NotificationRequest& request, const std::vector<NotificationCategory>& categories,
                 NotificationPresentation presentation, std::uint32_t replacesId, bool serverReadsMarkup,
                 const Identity& identity);

// The answer of an ActionInvoked signal for a notification of `categoryIdentifier`.
NotificationResponse responseFor(std::string_view categoryIdentifier, std::string_view actionKey);

// `text` with &, < and > written as entities.
std::string escapedMarkup(std::string_view text);

}  // namespace FreedesktopNotification
}  // namespace pelmox
