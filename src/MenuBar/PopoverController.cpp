/*
 * Runs the popover's life from opening to closing. toggle() builds the content, shows the window
 * and then starts the outside-click monitor and the keyboard scrolling. Every hide that the window
 * reports through onClosed ends in popoverDidClose(), which stops both, resets the behaviour and
 * drops the content. A notification from the settings panel sets settingsIsShowing_, which changes
 * the window's kind and makes outside clicks count for nothing.
 */
#include "MenuBar/PopoverController.h"

#include <QGuiApplication>

#include "Platform/Concurrency/NotificationCenter.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Popover/PopoverContentView.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/KeyboardScrollHandler.h"

namespace pelmox {

PopoverController::PopoverController(PowerViewModel& viewModel, PopoverServices services,
                                     NotificationCenter& notifications, ContentFactory makeContent)
    : viewModel_(viewModel), services_(std::move(services)), notifications_(notifications),
      makeContent_(std::move(makeContent)),
      window_(std::make_unique<PopoverWindow>()) {
    window_->onClosed = [this] { popoverDidClose(); };
    window_->onDeactivated = [this] { handleOutsideClick(); };
    QObject* context = window_.get();
    // The payload is copied into the closure, so the work on the GUI thread does not depend on the
    // notification object.
    settingsVisibilityObserver_ = notifications.addObserver(
        pelmoxPopoverSettingsVisibilityChanged, [this, context](const Notification& note) {
            runOnGuiThread(context, [this, payload = note.payload] {
                handleSettingsVisibility(payload);
            });
        });
}

PopoverController::~PopoverController() {
    // The observer ends first, so no new notification arrives during the teardown.
    settingsVisibilityObserver_.reset();
    stopEventMonitor();
    stopKeyboardScrollHandler();
    // These callbacks capture the controller; they are cleared so that the window cannot call into
    // it while it is being destroyed.
    window_->onClosed = nullptr;
    window_->onDeactivated = nullptr;
}

bool PopoverController::isShown() const { return window_->isVisible(); }

void PopoverController::handleSettingsVisibility(const nlohmann::json& payload) {
    // Anything but a Bool under "visible" counts as hidden.
    const auto visible = payload.is_object() ? payload.find("visible") : payload.end();
    // {"visible": true} counts as shown; {"visible": 1}, an empty object and a bare true all count
    // as hidden.
    settingsIsShowing_ = payload.is_object() && visible != payload.end() &&
                         visible->is_boolean() && visible->get<bool>();
    window_->setBehavior(settingsIsShowing_ ? PopoverBehavior::semitransient
                                            : PopoverBehavior::transient);
}

QWidget* PopoverController::makeRootView() {
    // The content is new at each opening, but deps_ is the same object throughout, so what it
    // holds carries over between openings.
    const PopoverEnvironment environment{viewModel_, viewModel_.settingsManager(), notifications_,
                                         TooltipState::shared(), services_, deps_};
    if (makeContent_) return makeContent_(environment);
    return new PopoverContentView(environment);
}

void PopoverController::toggle(std::optional<QRect> anchor) {
    if (isShown()) {
        close();
        return;
    }
    // A new token for each opening, set before the content is built and shown.
    deps_->scrollResetToken.set(UUID::random());
    if (window_->content() == nullptr) window_->setContent(makeRootView());
    window_->showAt(anchor);
    // Started after showing, so a deactivation during the opening is ignored by
    // handleOutsideClick(). The scroll handler needs the content to exist.
    startEventMonitor();
    startKeyboardScrollHandler();
}

void PopoverController::close() {
    // Hiding a visible window runs popoverDidClose() before this returns, so the two stops below
    // then find nothing to do; they matter when the window was already hidden.
    window_->hide();
    stopEventMonitor();
    stopKeyboardScrollHandler();
}

void PopoverController::popoverDidClose() {
    // The monitor and the scroll handler go before the content, because the handler was built on a
    // reference to it.
    stopEventMonitor();
    stopKeyboardScrollHandler();
    settingsIsShowing_ = false;
    window_->setBehavior(PopoverBehavior::transient);
    // No info tip stays open for the next opening.
    TooltipState::shared().dismissAll();
    // Built afresh, with fresh state, at the next opening.
    window_->removeContent();
    // Called last, when the flag, the behaviour and the content have been reset.
    if (onClosed) onClosed();
}

void PopoverController::handleOutsideClick() {
    // The flag also filters out deactivations that arrive after the popover has closed.
    if (!eventMonitorInstalled_ || settingsIsShowing_) return;
    close();
}

void PopoverController::startEventMonitor() {
    if (eventMonitorInstalled_) return;
    eventMonitorInstalled_ = true;
    // A click in another application deactivates this one; the window's own deactivation covers
    // clicks that move the focus to another of its windows.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // With the window as context, Qt drops the connection by itself if the window is
        // destroyed.
        applicationStateConnection_ = QObject::connect(
            application, &QGuiApplication::applicationStateChanged, window_.get(),
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) handleOutsideClick();
            });
    }
}

void PopoverController::stopEventMonitor() {
    if (!eventMonitorInstalled_) return;
    QObject::disconnect(applicationStateConnection_);
    eventMonitorInstalled_ = false;
}

void PopoverController::startKeyboardScrollHandler() {
    // One handler at a time, and none without content to scroll.
    if (keyboardScroll_ || window_->content() == nullptr) return;
    keyboardScroll_ = std::make_unique<KeyboardScrollHandler>(
        *window_->content(), KeyboardScrollHandler::ActiveScope{[this] { return isShown(); }});
    keyboardScroll_->attach();
}

void PopoverController::stopKeyboardScrollHandler() {
    // Closing can come here twice, through popoverDidClose() and close(); the second call ends
    // here.
    if (!keyboardScroll_) return;
    keyboardScroll_->detach();
    keyboardScroll_.reset();
}

}  // namespace pelmox
