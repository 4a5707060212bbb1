/*
 * Gathers what one charge-limit card shows and carries out its buttons. The feed, the toast and
 * the conflict report each lead to notify(), after which a view can read facts() again; facts()
 * builds a fresh copy from the feed, the settings and the clock. Actions that open something show
 * a toast when it fails, except for the conflict chip's settings button. The commit deadline
 * reaches the controller only through the weakly held self_.
 */
#include "ViewModels/BatteryControl/ChargeLimitCardController.h"

#include "Models/Settings/LiveSettings.h"
#include "Platform/Desktop/AppLocator.h"
#include "Platform/Desktop/UrlOpener.h"
#include "Platform/Values/UrlText.h"

namespace pelmox {

// sources_ is declared before feed_ and toast_, and both are built from it, so that order of
// members has to stay.
ChargeLimitCardController::ChargeLimitCardController(Sources sources)
    : sources_(std::move(sources)),
      feed_(sources_.feed),
      toast_(sources_.feed.clock, sources_.feed.mainQueue, std::chrono::seconds(4)),
      self_(std::make_shared<ChargeLimitCardController*>(this)) {
    subscriptions_.push_back(feed_.changed.connect([this] { notify(); }));
    subscriptions_.push_back(toast_.changed.connect([this] { notify(); }));
    subscriptions_.push_back(sources_.conflicts.subscribe([this](const ConflictReport& report) {
        if (report == conflicts_) return;
        conflicts_ = report;
        notify();
    }));
}

ChargeLimitCardController::~ChargeLimitCardController() {
    subscriptions_.clear();
}

ChargeLimitCardFacts ChargeLimitCardController::facts() const {
    ChargeLimitCardFacts facts;
    facts.base = feed_.facts();
    facts.conflicts = conflicts_;
    if (LiveSettings* manager = sources_.feed.settings) {
        const auto settingsHeld = manager->settings.snapshot();
        const PelmoxSettings& settings = *settingsHeld;
        facts.showConflicts = settings.chargeLimitCardShowConflicts;
        facts.breadcrumbShownAt = settings.chargeLimitLastBreadcrumbShownAt;
        facts.advancedDismissedAt = settings.chargeLimitAdvancedCTADismissedAt;
    }
    facts.now = feed_.clock().now();
    facts.applying = applying();
    facts.contentWidth = contentWidth_;
    return facts;
}

void ChargeLimitCardController::setContentWidth(double width) {
    const auto expanded = [](double value) { return value >= ChargeLimitCardRules::expandedWidth; };
    const bool flips = expanded(width) != expanded(contentWidth_);
    contentWidth_ = width;
    if (flips) notify();
}

// The window excludes its end: at exactly commit plus applyingWindow this is false, so the render
// scheduled for that instant no longer shows the commit as applying.
bool ChargeLimitCardController::applying() const {
    return commitAt_ && feed_.clock().monotonicNow() - *commitAt_ < ChargeLimitCardRules::applyingWindow;
}

void ChargeLimitCardController::chargeLimitCommitted() {
    Clock& clock = feed_.clock();
    commitAt_ = clock.monotonicNow();
    // Each commit outdates the earlier deadlines. With commits at 0 s and 3 s, the deadline at 4 s
    // finds generation 2 instead of 1 and does nothing; the one at 7 s renders.
    const std::uint64_t generation = ++commitGeneration_;
    // A widget does not redraw by itself: this one render ends "Applying…".
    clock.callAt(*commitAt_ + ChargeLimitCardRules::applyingWindow,
                 [queue = sources_.feed.mainQueue, weak = std::weak_ptr(self_), generation] {
                     // The clock's callback only posts, so the controller is touched on the main
                     // queue. lock() fails once self_ has gone with the controller. It keeps just
                     // the pointer alive, not the controller, so the check and the use must run on
                     // the thread that destroys it.
                     queue->post([weak, generation] {
                         const auto self = weak.lock();
                         if (self && (**self).commitGeneration_ == generation) (**self).notify();
                     });
                 });
    notify();
}

void ChargeLimitCardController::openBatterySettings() {
    if (!feed_.openBatterySettings()) {
        showToast(ChargeLimitCardText::batterySettingsFailed);
        return;
    }
    // Stamped only after the settings opened, so a failed attempt does not start the breadcrumb's
    // pause.
    stampSetting(&PelmoxSettings::chargeLimitLastBreadcrumbShownAt);
}

void ChargeLimitCardController::chargeToFullNow() {
    if (!sources_.chargeToFullNow || !sources_.chargeToFullNow()) showToast(ChargeLimitCardText::chargeToFullFailed);
}

void ChargeLimitCardController::openSoftwareUpdate() {
    if (!openURL(std::string(ChargeLimitCardText::softwareUpdateURL))) {
        showToast(ChargeLimitCardText::softwareUpdateFailed);
    }
}

void ChargeLimitCardController::requestShortcutSheet() {
    if (showShortcutSheet_) return;
    showShortcutSheet_ = true;
    notify();
}

void ChargeLimitCardController::shortcutChosen(int percent) {
    shortcutCancelled();
    if (!openURL(ChargeLimitCardText::shortcutURL(percent))) showToast(ChargeLimitCardText::shortcutFailed());
}

void ChargeLimitCardController::shortcutCancelled() {
    if (!showShortcutSheet_) return;
    showShortcutSheet_ = false;
    notify();
}

void ChargeLimitCardController::postponeAdvancedControl() {
    stampSetting(&PelmoxSettings::chargeLimitAdvancedCTADismissedAt);
}

void ChargeLimitCardController::openConflict() {
    const ChargeLimitConflictChip chip = chargeLimitConflictChip(conflicts_);
    switch (chip.action) {
        case ChargeLimitConflictChip::Action::openApplication:
            openApplication(chip.bundleID);
            break;
        case ChargeLimitConflictChip::Action::openBatterySettings:
            // The chip's button reports nothing when the settings do not open.
            (void)feed_.openBatterySettings();
            break;
        case ChargeLimitConflictChip::Action::none:
            break;
    }
}

bool ChargeLimitCardController::openURL(const std::string& url) {
    return sources_.urls && sources_.urls->open(url);
}

void ChargeLimitCardController::openApplication(const std::string& bundleID) {
    // A null locator ends like an application that is not found: no URL is tried and the missing
    // toast shows.
    const auto location = sources_.applications ? sources_.applications->applicationLocation(bundleID) : std::nullopt;
    if (!location) {
        showToast(ChargeLimitCardText::conflictAppMissing);
        return;
    }
    if (!openURL("file://" + percentEncoded(*location, "/"))) showToast(ChargeLimitCardText::conflictAppRefused);
}

// The member pointer selects which timestamp is set, so the change and the save stay together in
// one place. Without settings nothing is stamped.
void ChargeLimitCardController::stampSetting(std::optional<WallTime> PelmoxSettings::*field) {
    LiveSettings* manager = sources_.feed.settings;
    if (!manager) return;
    manager->settings.modify([field, now = feed_.clock().now()](PelmoxSettings& settings) { settings.*field = now; });
    manager->save();
}

}  // namespace pelmox
