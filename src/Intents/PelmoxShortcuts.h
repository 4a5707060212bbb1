#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmox {

// The app shortcuts offered for the intents, in order. Each has exactly one phrase: the literal
// followed by the application's name, nothing after it. The tile colour is the platform's
// default.
struct AppShortcut {
    std::string_view intentCommand;  // the intent it runs (AppIntentEntry::command)
    std::string_view phrasePrefix;   // "Get battery level in "
    std::string_view shortTitle;
    std::string_view systemImageName;

    std::string phrase(std::string_view applicationName) const {
        return std::string(phrasePrefix) + std::string(applicationName);
    }
};

struct PelmoxShortcuts {
    static const std::vector<AppShortcut>& appShortcuts();
};

}  // namespace pelmox
