#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Concurrency/CurrentValueSubject.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/BatteryControl/ChargeLimitCardModel.h"
#include "ViewModels/BatteryControl/ChargeLimitFeed.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

class AppLocator;
class UrlOpener;

// The state behind one charge-limit card of the dashboard: the shared feed of the charge-limit
// views, the conflict report, the card's width, the last commit of a new limit, the shortcut
// sheet and the toast; and every action of the card. Main thread only.
//
// "Applying…" ends by one render scheduled on the clock at commit + 4 s (a later commit moves
// it); the toast clears itself 4 s after its last text.
class ChargeLimitCardController {
public:
    struct Sources {
        ChargeLimitFeed::Sources feed;
        ValuePublisher<ConflictReport> conflicts;  // empty: none reported
        // The workspace: URLs and installed applications. Null: nothing opens, nothing is found.
        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<const AppLocator> applications;
        // The system's charge-to-full-now, falling back to Battery settings (nothing while the
        // sandbox stands in); whether either opened. Empty: nothing opens.
        std::function<bool()> chargeToFullNow;
    };

    explicit ChargeLimitCardController(Sources sources);
    ~ChargeLimitCardController();
    ChargeLimitCardController(const ChargeLimitCardController&) = delete;
    ChargeLimitCardController& operator=(const ChargeLimitCardController&) = delete;

    ChargeLimitCardFacts facts() const;
    ChargeLimitCardModel model() const { return ChargeLimitCardModel::from(facts()); }
    ChargeLimitFeed& feed() { return feed_; }
    const ChargeLimitFeed& feed() const { return feed_; }

    // The card came on screen or left it (ChargeLimitFeed::appeared, disappeared).
    void appeared() { feed_.appeared(); }
    void disappeared() { feed_.disappeared(); }
    // The card's measured width; a render follows only when it crosses the expanded width.
    void setContentWidth(double width);

    // The strip is about to send a new limit to the helper.
    void chargeLimitCommitted();
    bool applying() const;

    // The read-only card's buttons.
    void openBatterySettings();
    void chargeToFullNow();
    void openSoftwareUpdate();
    void requestShortcutSheet();
    void shortcutChosen(int percent);
    void shortcutCancelled();
    bool showsShortcutSheet() const { return showShortcutSheet_; }
    // The calls to action.
    void reEnable() { feed_.reEnable(); }
    bool isEnabling() const { return feed_.recoveryInFlight(); }
    const std::optional<std::string>& enableError() const { return feed_.enableError(); }
    void setUpBatteryControl() { feed_.setUpBatteryControl(); }
    void postponeAdvancedControl();
    // The conflict chip's button.
    void openConflict();

    const std::optional<std::string>& toast() const { return toast_.text(); }

    // Something the card shows may have changed; render again.
    Signal<> changed;

private:
    void notify() { changed.emit(); }
    void showToast(std::string_view message) { toast_.show(std::string(message)); }
    bool openURL(const std::string& url);
    void openApplication(const std::string& bundleID);
    void stampSetting(std::optional<WallTime> PelmoxSettings::*field);

    Sources sources_;
    ChargeLimitFeed feed_;
    ConflictReport conflicts_;
    double contentWidth_ = ChargeLimitCardRules::expandedWidth;
    std::optional<MonotonicTime> commitAt_;
    std::uint64_t commitGeneration_ = 0;
    bool showShortcutSheet_ = false;
    TransientMessage toast_;
    std::shared_ptr<ChargeLimitCardController*> self_;  // weakly held by deadlines
    std::vector<Subscription> subscriptions_;
};

}  // namespace pelmox
