/*
 * Runs a StatusBarController against a fake status item and checks both directions. Display states
 * and settings go in through the fixture, and the resulting icons, accessibility texts and
 * announcements are read from the shared Record; clicks and tray changes go in through the Record,
 * and the popover, menu and callbacks answer. Redraws and announcements are checked by count,
 * mostly against a number taken just before the step, because doing nothing when nothing visible
 * changed is part of what is tested.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include "FakeStatusItemHost.h"
#include "GalleryFixtures.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBar/StatusBarController.h"
#include "MenuBarFixture.h"
#include "ViewModels/Shared/NavigationNotifications.h"
#include "ViewModels/MenuBar/TrayIconPresenter.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

using namespace test;
using Click = StatusItemHost::Click;

// The controller owns the fake host, while the fixture keeps the Record and so can go on reading
// it after tearDown().
class StatusBarControllerTest : public MenuBarFixture {
  protected:
    StatusBarControllerTest() {
        controller = std::make_unique<StatusBarController>(
            *viewModel, PopoverServices{}, std::make_unique<FakeStatusItemHost>(item),
            StatusBarController::Environment{settings, defaults, notifications, {}});
        controller->onPopoverToggled = [this](bool shown) { toggles.push_back(shown); };
    }

    ~StatusBarControllerTest() override {
        // toggles is declared after controller and would be destroyed before it. Resetting here
        // keeps the vector alive should closing the popover still report a toggle; the posted
        // deletions then run with the base fixture intact.
        controller.reset();
        processPostedEvents();
    }

    // Needs a registered handler: calling an empty std::function throws.
    void click(Click which) { item->onClick(which); }

    // The titles of the open context menu, "-" for a separator.
    std::vector<QString> menuTitles() const {
        // The menu must be open, because the pending menu is used without a null check; tests
        // assert on it or right-click first.
        std::vector<QString> titles;
        for (QAction* action : controller->pendingContextMenu()->actions()) {
            titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }

    // Matches the exact title, and gives null when no entry has it.
    QAction* menuAction(const QString& title) const {
        for (QAction* action : controller->pendingContextMenu()->actions()) {
            if (action->text() == title) return action;
        }
        return nullptr;
    }

    std::shared_ptr<FakeStatusItemHost::Record> item =
        std::make_shared<FakeStatusItemHost::Record>();
    std::unique_ptr<StatusBarController> controller;
    std::vector<bool> toggles;
};

TEST_F(StatusBarControllerTest, ShowsTheCurrentStateAtOnceWithItsAccessibilityTexts) {
    // The one icon comes from the constructor, before any state has been published; the
    // placeholders in the value below show that same initial state.
    EXPECT_EQ(item->iconsSet, 1);
    EXPECT_FALSE(item->lastIcon.isNull());
    EXPECT_EQ(item->label, "Pelmox battery status");
    EXPECT_EQ(item->value, "--%, Loading… at --W");
    EXPECT_EQ(item->help, "Click to open Pelmox popover; right-click for menu");

    viewModel->displayState.set(gallery::chargingState());
    EXPECT_EQ(item->value, "64%, Charging at +13W");
    EXPECT_EQ(item->iconsSet, 2);
    EXPECT_EQ(controller->iconView().displayState(), gallery::chargingState());
}

TEST_F(StatusBarControllerTest, TheTrayGetsTheSquareDesignRedrawnOnlyWhenItChanges) {
    DisplayState state = gallery::chargingState();
    viewModel->displayState.set(state);
    ASSERT_TRUE(controller->trayIcon());
    EXPECT_EQ(*controller->trayIcon(), TrayIconPresenter::content(state));
    // 44 and 48 are the 22 and 24 pixel sizes doubled.
    const QList<QSize> sizes = item->lastIcon.availableSizes();
    for (const QSize side : {QSize(22, 22), QSize(24, 24), QSize(44, 44), QSize(48, 48)}) {
        EXPECT_TRUE(sizes.contains(side)) << side.width();
    }
    const int icons = item->iconsSet;

    // The same number, mark and colour: nothing new to draw, whatever else changed.
    state.healthPercent = "90%";
    // A change too small to alter the drawn number, so it shows that the drawn content is compared
    // and not the whole state.
    state.smoothedWattage = state.smoothedWattage + 0.2;
    viewModel->displayState.set(state);
    EXPECT_EQ(item->iconsSet, icons);

    viewModel->displayState.set(gallery::drainingState());
    EXPECT_EQ(item->iconsSet, icons + 1);
    // A light or dark appearance of the icon view does not concern the tray's picture.
    controller->iconView().setPalette(paletteFor(Appearance::light));
    EXPECT_EQ(item->iconsSet, icons + 1);
}

// The tray shows the settings' menu-bar mode, at once when it is chosen; without developer mode
// it shows the watts whatever is stored.
TEST_F(StatusBarControllerTest, TheTrayFollowsTheMenuBarModeAtOnce) {
    const DisplayState state = gallery::chargingState();
    viewModel->displayState.set(state);
    for (const MenuBarMode mode : {MenuBarMode::percentage, MenuBarMode::gaugeBattery, MenuBarMode::minimal,
                                   MenuBarMode::gaugePowerIn, MenuBarMode::automatic, MenuBarMode::wattage}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        const int icons = item->iconsSet;
        // Developer mode is on by default in this helper; without it the chosen mode would have no
        // effect on the tray.
        setIconSettings(mode, false);
        ASSERT_TRUE(controller->trayIcon());
        EXPECT_EQ(*controller->trayIcon(), TrayIconPresenter::content(state, mode));
        // A mode that draws the same as the default is left out of the count, since whether it
        // redraws depends on the mode before it.
        if (*controller->trayIcon() != TrayIconPresenter::content(state)) EXPECT_EQ(item->iconsSet, icons + 1);
    }
    // Percentage is stored but developer mode is off, so the stored choice has to be ignored, here
    // and for the next state as well.
    setIconSettings(MenuBarMode::percentage, false, false);
    EXPECT_EQ(*controller->trayIcon(), TrayIconPresenter::content(state)) << "the watts outside developer mode";
    viewModel->displayState.set(gallery::drainingState());
    EXPECT_EQ(*controller->trayIcon(), TrayIconPresenter::content(gallery::drainingState()));
}

TEST_F(StatusBarControllerTest, TellsWhenATrayAppearsOrGoes) {
    std::vector<bool> changes;
    controller->onReachabilityChanged = [&](bool reachable) { changes.push_back(reachable); };
    EXPECT_TRUE(controller->isReachable());
    // The fake calls the availability handler directly, so the change is recorded before this
    // returns.
    item->setAvailable(false);
    EXPECT_FALSE(controller->isReachable());
    item->setAvailable(true);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));

    controller->tearDown();
    // The Record still says available at this point, so the answer has to come from the
    // controller's own teardown.
    EXPECT_FALSE(controller->isReachable()) << "no longer in the menu bar";
    item->setAvailable(false);
    // Still two: neither tearDown() nor a tray change after it is reported.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(StatusBarControllerTest, AnnouncesOnlyWhenPercentPhaseOrWattageTextChange) {
    EXPECT_EQ(item->announcements, 1) << "the first value";
    DisplayState state = gallery::chargingState();
    viewModel->displayState.set(state);
    EXPECT_EQ(item->announcements, 2);

    // Health and temperature are not part of the spoken text, so the state changes but stays
    // silent.
    state.healthPercent = "90%";
    state.temperatureText = "35°C";
    viewModel->displayState.set(state);
    EXPECT_EQ(item->announcements, 2);

    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. The changes add up in state, so each step differs from the one before in a single
    // field.
    for (auto change : {+[](DisplayState& s) { s.batteryPercent = "65%"; },
                        +[](DisplayState& s) { s.phaseLabel = "Trickle Charging"; },
                        +[](DisplayState& s) { s.wattageText = "+2W"; }}) {
        const int before = item->announcements;
        change(state);
        viewModel->displayState.set(state);
        EXPECT_EQ(item->announcements, before + 1);
    }
}

TEST_F(StatusBarControllerTest, LeftClicksOpenAndCloseThePopover) {
    click(Click::left);
    EXPECT_TRUE(controller->popoverController().isShown());
    click(Click::left);
    EXPECT_FALSE(controller->popoverController().isShown());
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
}

TEST_F(StatusBarControllerTest, RightClickOpensTheFourEntryMenu) {
    // Counted through a callback, whereas Settings is announced as a notification; the two entries
    // take different ways out of the controller.
    int dashboards = 0;
    controller->onOpenDashboard = [&dashboards] { ++dashboards; };
    std::vector<Notification> posted;
    const auto observer = notifications.addObserver(
        pelmoxOpenSettings, [&posted](const Notification& note) { posted.push_back(note); });

    click(Click::right);
    ASSERT_NE(controller->pendingContextMenu(), nullptr);
    ASSERT_EQ(item->menusShown.size(), 1u);
    EXPECT_EQ(menuTitles(), (std::vector<QString>{"Open Dashboard", "Settings…", "-",
                                                  "Quit Pelmox"}));
    EXPECT_EQ(menuAction("Settings…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(menuAction("Quit Pelmox")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(controller->popoverController().isShown());

    // The menu was never really shown, so triggering an entry does not hide it and the next lookup
    // finds it still pending.
    menuAction("Settings…")->trigger();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].payload.is_null()) << "no user information";
    menuAction("Open Dashboard")->trigger();
    EXPECT_EQ(dashboards, 1);
}

TEST_F(StatusBarControllerTest, AfterTheMenuClosesALeftClickTogglesAgain) {
    click(Click::right);
    QPointer<QMenu> menu = controller->pendingContextMenu();
    ASSERT_NE(menu, nullptr);
    // Emitted by hand, as the fake host shows no menu that could close.
    Q_EMIT menu->aboutToHide();
    // Forgotten at once, destroyed with the posted events; the left click below depends on the
    // first.
    EXPECT_EQ(controller->pendingContextMenu(), nullptr);
    processPostedEvents();
    EXPECT_TRUE(menu.isNull()) << "the closed menu is released";

    click(Click::left);
    EXPECT_TRUE(controller->popoverController().isShown());
    // One entry: the right click did not count as a toggle.
    EXPECT_EQ(toggles, (std::vector<bool>{true}));
}

TEST_F(StatusBarControllerTest, QuitEndsTheApplicationsEventLoop) {
    click(Click::right);
    QAction* quit = menuAction("Quit Pelmox");
    ASSERT_NE(quit, nullptr);
    // Triggered from inside the running loop, because a quit before exec() would have no loop to
    // end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    // A safety net: a quit that does not arrive fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
    // A quit returns 0 and the safety net 7, so the code tells which of them ended the loop.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(StatusBarControllerTest, TearDownClosesThePopoverRemovesTheItemAndStopsUpdates) {
    click(Click::left);
    ASSERT_TRUE(controller->popoverController().isShown());
    controller->tearDown();
    EXPECT_FALSE(controller->popoverController().isShown());
    EXPECT_TRUE(item->removed);

    // Taken after tearDown(), so whatever the teardown itself sets is not counted.
    const int icons = item->iconsSet;
    const int announcements = item->announcements;
    viewModel->displayState.set(gallery::drainingState());
    EXPECT_EQ(item->iconsSet, icons);
    EXPECT_EQ(item->announcements, announcements);
    EXPECT_NE(controller->iconView().displayState(), gallery::drainingState());
    // The Record still holds the click handler, and a late click must neither fail nor reopen the
    // popover.
    click(Click::left);
    EXPECT_FALSE(controller->popoverController().isShown());
}

}  // namespace
}  // namespace pelmox
