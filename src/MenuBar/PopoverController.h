#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMetaObject>
#include <QRect>
#include <nlohmann/json.hpp>

#include "MenuBar/PopoverWindow.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Popover/PopoverDeps.h"
#include "Views/Popover/PopoverEnvironment.h"

class QWidget;

namespace pelmox {

class KeyboardScrollHandler;
class NotificationCenter;
class PowerViewModel;

// Owns the popover under the status item: builds its content afresh at every opening, closes it
// when the user clicks elsewhere (the application or the popover loses activation) unless the
// content's settings panel is shown, lets the keyboard scroll the content while it is shown, and
// releases the content when it closes. Main thread only; `viewModel` and `notifications` must
// outlive the controller.
class PopoverController {
  public:
    using ContentFactory = std::function<QWidget*(const PopoverEnvironment&)>;

    // `makeContent` builds the content widget (the controller owns it); empty: PopoverContentView.
    // Registers for the settings-visibility notification.
    PopoverController(PowerViewModel& viewModel, PopoverServices services,
                      NotificationCenter& notifications, ContentFactory makeContent = {});
    ~PopoverController();
    PopoverController(const PopoverController&) = delete;
    PopoverController& operator=(const PopoverController&) = delete;

    // Closes the popover when shown; otherwise opens it under `anchor` (the status item's place
    // on screen, when known).
    void toggle(std::optional<QRect> anchor);
    // Closes the popover and stops its monitors.
    void close();

    bool isShown() const;
    PopoverBehavior behavior() const { return window_->behavior(); }
    bool settingsIsShowing() const { return settingsIsShowing_; }
    // The content while the popover is open.
    QWidget* content() const { return window_->content(); }
    PopoverWindow& window() { return *window_; }
    const std::shared_ptr<PopoverDeps>& deps() const { return deps_; }
    const KeyboardScrollHandler* keyboardScrollHandler() const { return keyboardScroll_.get(); }

    // Called after the popover closed, however it closed.
    std::function<void()> onClosed;

  private:
    QWidget* makeRootView();
    void popoverDidClose();
    void handleOutsideClick();
    void handleSettingsVisibility(const nlohmann::json& payload);
    void startEventMonitor();
    void stopEventMonitor();
    void startKeyboardScrollHandler();
    void stopKeyboardScrollHandler();

    PowerViewModel& viewModel_;
    PopoverServices services_;
    NotificationCenter& notifications_;
    ContentFactory makeContent_;
    std::shared_ptr<PopoverDeps> deps_ = std::make_shared<PopoverDeps>();
    std::unique_ptr<PopoverWindow> window_;
    std::unique_ptr<KeyboardScrollHandler> keyboardScroll_;
    bool settingsIsShowing_ = false;
    bool eventMonitorInstalled_ = false;
    QMetaObject::Connection applicationStateConnection_;
    // After the window: ends before it goes.
    Subscription settingsVisibilityObserver_;
};

}  // namespace pelmox
