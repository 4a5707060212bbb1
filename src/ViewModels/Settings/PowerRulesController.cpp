/*
 * Edits the low-power rules kept in the panel's settings record and follows the notification
 * permission. The rule list has no copy here: reads go to the panel, and changes pass through
 * `append`, `edit` or `deleteRule` into the panel's `update`, which also saves. Adding a rule then
 * asks for the permission. The permission itself is read off the main thread where possible, and
 * only a changed answer reaches `notificationsDenied_` and `changed`.
 */
#include "ViewModels/Settings/PowerRulesController.h"


#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/BundleInfo.h"
#include "Platform/Desktop/DesktopEntry.h"
#include "Platform/Desktop/FileChooser.h"
#include "Platform/Desktop/Notifier.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/UTF8.h"
#include "ViewModels/Settings/SettingsPanelController.h"

namespace pelmox {
namespace {

// Matches 0x00 to 0x1F and 0x7F to 0x9F: a tab (0x09) is a control character, a space (0x20) is
// not.
bool isControlScalar(char32_t scalar) { return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F); }

// A new rule of `kind` with every other field at its starting value.
LowPowerRule newRule(LowPowerRule::Kind kind) {
    LowPowerRule rule;
    rule.kind = kind;
    return rule;
}

}  // namespace

PowerRulesController::PowerRulesController(SettingsPanelController& panel, std::shared_ptr<MainQueue> mainQueue)
    : panel_(panel), mainQueue_(std::move(mainQueue)) {}

std::vector<LowPowerRule> PowerRulesController::rules() const { return panel_.settings().lowPowerRules; }

void PowerRulesController::append(LowPowerRule rule) {
    panel_.update([&rule](PelmoxSettings& record) { record.lowPowerRules.push_back(std::move(rule)); });
}

// An id that is no longer in the list changes no rule and `change` is not run, though `update`
// still goes on to save. The search stops at the first match.
void PowerRulesController::edit(const UUID& id, const std::function<void(LowPowerRule&)>& change) {
    panel_.update([&](PelmoxSettings& record) {
        for (LowPowerRule& rule : record.lowPowerRules) {
            if (rule.id != id) continue;
            change(rule);
            return;
        }
    });
}

void PowerRulesController::requestPermission() const {
    if (panel_.panelServices().requestNotificationPermission) panel_.panelServices().requestNotificationPermission();
}

void PowerRulesController::addBatteryRule() {
    append(newRule(LowPowerRule::Kind::batteryThreshold));
    requestPermission();
}

void PowerRulesController::addHotRule() {
    append(newRule(LowPowerRule::Kind::batteryHot));
    requestPermission();
}

void PowerRulesController::addAppRule() {
    const auto& services = panel_.panelServices();
    if (!services.files) return;
    std::vector<std::filesystem::path> places;
    for (const auto& folder : services.applicationFolders) {
        std::error_code error;
        // The error_code overload reports a missing or unreadable folder as false instead of
        // throwing, so such a folder is just left out.
        if (std::filesystem::is_directory(folder, error)) places.push_back(folder);
    }
    // The chooser starts in the first folder that exists, or gets an empty path when none does.
    const std::filesystem::path start = places.empty() ? std::filesystem::path() : places.front();
    const auto chosen = services.files->chooseApplication({start, "Add Rule", places});
    if (!chosen) return;
    const auto application = chosenApplication(*chosen);
    if (!application) {
        panel_.showTransientToast(notAnApplicationText(*chosen));
        return;
    }
    LowPowerRule rule = newRule(LowPowerRule::Kind::appLaunch);
    rule.bundleID = application->id;
    // The name comes from a file, so it is cleaned before it enters the saved record.
    rule.displayName = cleanedAppName(application->name);
    append(std::move(rule));
    // Reached only once a rule was added; a cancelled or rejected choice asks for no permission.
    requestPermission();
}

// A desktop entry, the way applications are installed here; an application bundle otherwise.
std::optional<DesktopApplication> PowerRulesController::chosenApplication(const std::filesystem::path& chosen) const {
    const auto& services = panel_.panelServices();
    if (chosen.filename().string().ends_with(DesktopEntries::suffix)) {
        return DesktopEntries::read(chosen, services.applicationFolders);
    }
    if (!services.bundles) return std::nullopt;
    const auto bundle = services.bundles->describeBundle(chosen.string());
    // The identifier is required, since it becomes the rule's `bundleID`; a bundle without one is
    // treated as no application.
    if (!bundle || !bundle->identifier) return std::nullopt;
    // A present but empty name is kept: the row then shows the identifier.
    std::string name = bundle->displayName ? *bundle->displayName
                       : bundle->name      ? *bundle->name
                                           : chosen.stem().string();
    return DesktopApplication{*bundle->identifier, std::move(name)};
}

std::string PowerRulesController::notAnApplicationText(const std::filesystem::path& chosen) {
    // Cleaning the file name keeps control characters out of the toast and cuts a long name to 64
    // scalars.
    return "\u201C" + cleanedAppName(chosen.filename().string()) + "\u201D isn't an application \u2014 choose the "
           ".desktop file of an installed application.";
}

void PowerRulesController::deleteRule(const UUID& id) {
    panel_.update([&id](PelmoxSettings& record) {
        std::erase_if(record.lowPowerRules, [&id](const LowPowerRule& rule) { return rule.id == id; });
    });
}

void PowerRulesController::setEnabled(const UUID& id, bool enabled) {
    edit(id, [enabled](LowPowerRule& rule) { rule.enabled = enabled; });
}

void PowerRulesController::setThresholdPercent(const UUID& id, std::int64_t percent) {
    edit(id, [percent](LowPowerRule& rule) { rule.thresholdPercent = percent; });
}

void PowerRulesController::setTemperatureC(const UUID& id, int celsius) {
    edit(id, [celsius](LowPowerRule& rule) { rule.temperatureThresholdC = celsius; });
}

void PowerRulesController::refreshNotificationStatus() {
    const auto notifier = panel_.panelServices().notifier;
    if (!notifier) return;
    // Runs on a background thread if there is one, so it captures no `this`. `self_` is a shared
    // pointer to the controller's address that dies with the controller: locking the weak copy on
    // the main queue gives null afterwards, and the answer is dropped.
    auto read = [notifier, queue = mainQueue_, weak = std::weak_ptr(self_)] {
        const bool denied = notifier->authorizationStatus() == NotificationAuthorizationStatus::denied;
        queue->post([weak, denied] {
            const auto self = weak.lock();
            if (!self || (**self).notificationsDenied_ == denied) return;
            (**self).notificationsDenied_ = denied;
            (**self).changed.emit();
        });
    };
    if (const auto& background = panel_.panelServices().background) {
        background->run(std::move(read));
    } else {
        // Without an executor the permission is read on the calling thread, but the answer still
        // arrives through the queue.
        read();
    }
}

void PowerRulesController::menuTapped() {
    // Taken before the refresh, whose answer comes later through the main queue, so the alert goes
    // by the state the person saw when tapping.
    const bool deniedBefore = notificationsDenied_;
    refreshNotificationStatus();
    if (!deniedBefore) return;
    // `confirm` runs the action for the first button only, so "Add Anyway" just closes the alert.
    panel_.confirm({Alert::Style::warning, blockedAlertTitle, blockedAlertMessage,
                    {"Open Notification Settings", "Add Anyway"}, 1},
                   [this] { openNotificationSettings(); });
}

void PowerRulesController::openNotificationSettings() {
    const auto& urls = panel_.panelServices().urls;
    if (urls && urls->open(notificationSettingsURL)) return;
    panel_.showTransientToast(notificationSettingsFailure);
}

std::string PowerRulesController::temperatureText(double celsius) const {
    if (panel_.settings().temperatureUnit == TemperatureUnit::fahrenheit) {
        // The unit changes the text only; rules keep Celsius. 40 becomes 40 * 9 / 5 + 32 = 104,
        // shown as "104°F".
        return formatFixed(celsius * 9 / 5 + 32, 0) + "\u00B0F";
    }
    return formatFixed(celsius, 0) + "\u00B0C";
}

std::string PowerRulesController::rowName(const LowPowerRule& rule) {
    return rule.displayName.empty() ? rule.bundleID : rule.displayName;
}

std::string PowerRulesController::cleanedAppName(std::string_view name) {
    // Repaired first, so that each decoding step below meets a whole sequence and copying
    // `decoded.length` bytes cannot split a character.
    const std::string valid = repairedUTF8(name);
    std::string cleaned;
    std::size_t scalars = 0;
    // The limit counts kept scalars, not bytes: "é" as one scalar takes two bytes but counts once,
    // and a skipped control character counts nothing. "A", tab, "B" gives "AB" with a count of 2.
    for (std::size_t index = 0; index < valid.size() && scalars < maximumNameScalars;) {
        const DecodedUTF8 decoded = decodeUTF8(valid, index);
        if (!isControlScalar(decoded.codePoint)) {
            cleaned.append(valid, index, decoded.length);
            ++scalars;
        }
        index += decoded.length;
    }
    return cleaned;
}

}  // namespace pelmox
