/*
 * Translates between the program's notification types and the D-Bus service's conventions, without
 * sending anything itself. Action identifiers go out as action keys and come back through
 * responseFor(), so the two functions must agree on them. No state is kept between calls.
 */
#include "Platform/Desktop/FreedesktopNotification.h"

#include <algorithm>

namespace pelmox::FreedesktopNotification {

std::string escapedMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of an entity just written is not escaped again: "a<b"
    // becomes "a&lt;b".
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

Notify notifyFor(const NotificationRequest& request, const std::vector<NotificationCategory>& categories,
                 NotificationPresentation presentation, std::uint32_t replacesId, bool serverReadsMarkup,
                 const Identity& identity) {
    Notify notify;
    notify.appName = identity.appName;
    notify.replacesId = replacesId;
    notify.appIcon = identity.iconName;
    notify.desktopEntry = identity.iconName;
    notify.summary = request.title;
    notify.body = serverReadsMarkup ? escapedMarkup(request.body) : request.body;
    notify.urgency = presentation.banner ? 1 : 0;
    if (presentation.sound && request.defaultSound) notify.soundName = soundName;
    if (request.categoryIdentifier) {
        // Keys and labels alternate. An action "open" titled "Open" gives {"default", "", "open",
        // "Open"}; an unknown category leaves just the default pair.
        notify.actions = {defaultActionKey, ""};
        const auto category = std::find_if(categories.begin(), categories.end(), [&](const NotificationCategory& c) {
            return c.identifier == *request.categoryIdentifier;
        });
        if (category != categories.end()) {
            for (const auto& action : category->actions) {
                notify.actions.push_back(action.identifier);
                notify.actions.push_back(action.title);
            }
        }
    }
    return notify;
}

// Only "default" is renamed; other keys already are the identifiers notifyFor() sent.
NotificationResponse responseFor(std::string_view categoryIdentifier, std::string_view actionKey) {
    return {std::string(categoryIdentifier),
            actionKey == defaultActionKey ? NotificationResponse::defaultActionIdentifier : std::string(actionKey)};
}

}  // namespace pelmox::FreedesktopNotification
