#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

class UserDefaults;

// The welcome popup under the menu-bar item, once per boot of the machine: the boot token is
// stored when the popup is scheduled (0.6 s before it shows), so a quit in between still counts
// as shown for this boot. While updates are configured and the question is unanswered, the
// popup carries a row that switches automatic updates on or off; the first change answers it
// for good.
//
// Main thread only; create with std::make_shared (the delayed showing holds it weakly).
class WelcomePopupScheduler : public std::enable_shared_from_this<WelcomePopupScheduler> {
public:
    static constexpr auto showDelay = std::chrono::milliseconds(600);
    static constexpr const char* bootTokenKey = "PelmoxLastWelcomeBootToken";
    static constexpr const char* updatePromptAnsweredKey = "Pelmox.autoUpdatePromptAnswered";

    // The popup's update row: the switch's first position and what a change does.
    struct UpdateOptIn {
        bool isOn = false;
        std::function<void(bool isOn)> onChange;
    };

    struct Updates {
        std::function<bool()> isConfigured;
        std::function<bool()> autoUpdatesEnabled;
        // Automatic checks and downloads; switching on also checks in the background.
        std::function<void(bool enabled)> setAutoUpdatesEnabled;
    };

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
        UserDefaults* defaults = nullptr;  // required; outlives the scheduler
        std::function<std::int64_t()> bootToken;
        Updates updates;
        // Shows the popup; it calls `onDismiss` when it goes. Empty: there is no popup window
        // yet, and the showing is only logged.
        std::function<void(std::optional<UpdateOptIn> updateOptIn, std::function<void()> onDismiss)> show;
    };

    explicit WelcomePopupScheduler(Environment environment);

    void maybeShowWelcomePopup();
    std::optional<UpdateOptIn> makeWelcomeUpdateOptIn();

    bool isPopupShown() const { return popupShown_; }

private:
    void showPopup();

    Logger log_{"com.pelmox.app", "WelcomePopup"};
    Environment env_;
    bool popupShown_ = false;
};

}  // namespace pelmox
