/*
 * Keeps the status item in step with the battery's display state and turns clicks on it into
 * popover or menu actions. Each state passes through updateIcon, which feeds the icon view first,
 * then the tray picture and the accessibility texts read back from that view. A settings change
 * replays the view's last state along the same path. Clicks arrive through the host's handler and
 * go to the popover or to a context menu built afresh for each opening. tornDown_ guards the
 * callbacks, and the two subscriptions must end before the members they use.
 */
#include "MenuBar/StatusBarController.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

#include "MenuBar/BatteryIconView.h"
#include "MenuBar/TrayIcon.h"
#include "Models/Settings/LiveSettings.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "ViewModels/MenuBar/BatteryIconPresenter.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/GuiThread.h"

namespace pelmox {

StatusBarController::StatusBarController(PowerViewModel& viewModel, PopoverServices services,
                                         std::unique_ptr<StatusItemHost> host,
                                         Environment environment)
    : host_(std::move(host)),
      iconView_(std::make_unique<BatteryIconView>(environment.settings, environment.defaults)),
      popoverController_(std::make_unique<PopoverController>(
          viewModel, std::move(services), environment.notifications,
          std::move(environment.makePopoverContent))),
      settings_(environment.settings),
      defaults_(environment.defaults),
      notifications_(environment.notifications) {
    setupStatusItem();
    // The current state now, then every later one; the icon redraws only when what it draws
    // changes.
    displayStateObserver_ = observeOnGuiThread(viewModel.displayState, &context_,
                                               [this](const DisplayState& state) {
                                                   if (!tornDown_) updateIcon(state);
                                               });
    // A new menu-bar mode shows at once, not at the next reading.
    settingsObserver_ = observeOnGuiThread(settings_.settings, &context_, [this](const PelmoxSettings&) {
        if (tornDown_) return;
        // Copied first, because updateIcon hands the state back to the same view it was read from.
        const DisplayState current = iconView_->displayState();
        updateIcon(current);
    });
    // Applied directly too, so the item has its icon and texts when the constructor returns.
    // Repeating a state is cheap: the picture and the announced value are both compared first.
    updateIcon(viewModel.displayState.get());
}

// The subscriptions end first, so no state arrives while members go. The menu has no parent
// widget, so one still open must be deleted here.
StatusBarController::~StatusBarController() {
    settingsObserver_.reset();
    displayStateObserver_.reset();
    if (pendingContextMenu_) delete pendingContextMenu_.data();
}

void StatusBarController::setupStatusItem() {
    host_->setClickHandler([this](StatusItemHost::Click click) { handleClick(click); });
    // The flag passed in is ignored: isReachable() also takes tear-down into account.
    host_->setAvailabilityHandler([this](bool) {
        if (!tornDown_ && onReachabilityChanged) onReachabilityChanged(isReachable());
    });
}

void StatusBarController::showTrayIcon(const DisplayState& state) {
    // Tray icons are square: the tray gets a design of its own rather than the wide icon view.
    TrayIconContent content =
        TrayIconPresenter::content(state, settings_.settings.snapshot()->effectiveMenuBarMode(defaults_));
    // trayIcon_ is empty until the first call, so the first content is drawn whatever it is.
    if (trayIcon_ == content) return;
    host_->setIcon(makeTrayIcon(content));
    trayIcon_ = std::move(content);
}

// The order matters: the accessibility value comes from the icon view, so the view needs the new
// state first, and the announcement refers to texts already set on the host.
void StatusBarController::updateIcon(const DisplayState& state) {
    iconView_->setDisplayState(state);
    showTrayIcon(state);
    const QString value = QString::fromStdString(iconView_->accessibilityValue());
    host_->setAccessibilityTexts(qtext(BatteryIconPresenter::accessibilityLabel), value,
                                 qtext(BatteryIconPresenter::accessibilityHelp));
    // A screen reader hears each new value once.
    if (lastAnnouncedValue_ != value) {
        lastAnnouncedValue_ = value;
        host_->announceValueChanged();
    }
}

void StatusBarController::handleClick(StatusItemHost::Click click) {
    if (tornDown_) return;
    if (click == StatusItemHost::Click::right) {
        showContextMenu();
    } else {
        togglePopover();
    }
}

void StatusBarController::togglePopover() {
    // Without a known rectangle the anchor is empty, and the popover controller gets no position.
    popoverController_->toggle(host_->geometry());
    if (onPopoverToggled) onPopoverToggled(popoverController_->isShown());
}

void StatusBarController::showContextMenu() {
    // One menu at a time: another right click while it is open does nothing.
    if (pendingContextMenu_) return;
    auto* menu = new QMenu();
    menu->setObjectName(QStringLiteral("StatusItemMenu"));
    QObject::connect(menu->addAction(QStringLiteral("Open Dashboard")), &QAction::triggered,
                     &context_, [this] { handleOpenDashboard(); });
    QAction* settings = menu->addAction(QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(settings, &QAction::triggered, &context_, [this] { openSettings(); });
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Pelmox"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // The application's own quit, so leaving goes through the termination path.
    QObject::connect(quit, &QAction::triggered, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(menu, &QMenu::aboutToHide, &context_, [this] { menuDidClose(); });
    // Stored before the menu opens, so menuDidClose finds it however soon aboutToHide comes.
    pendingContextMenu_ = menu;
    host_->popUpContextMenu(*menu);
}

void StatusBarController::menuDidClose() {
    // The next left click toggles the popover again; the menu goes once its signal returns.
    if (pendingContextMenu_) pendingContextMenu_->deleteLater();
    // Cleared now rather than when the deferred deletion runs, so a right click in between can
    // open a new menu.
    pendingContextMenu_ = nullptr;
}

void StatusBarController::handleOpenDashboard() {
    if (onOpenDashboard) onOpenDashboard();
}

void StatusBarController::openSettings() { notifications_.post(pelmoxOpenSettings); }

void StatusBarController::tearDown() {
    if (tornDown_) return;
    // Set before anything closes, so clicks or updates arriving during the steps below are
    // dropped. A second call returns above, and the host is removed once.
    tornDown_ = true;
    settingsObserver_.reset();
    displayStateObserver_.reset();
    if (popoverController_->isShown()) popoverController_->close();
    if (pendingContextMenu_) pendingContextMenu_->close();
    host_->setAvailabilityHandler({});
    host_->remove();
}

}  // namespace pelmox
