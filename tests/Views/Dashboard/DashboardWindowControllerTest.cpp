/*
 * Drives a real dashboard window controller through showing, closing, moving, minimising and
 * screen changes, and checks what it reports and which frame it keeps in the preferences. A
 * fixture owns the controller, hands it the shared model, settings and queue, and records its
 * visibility callback, so a test can read both the window and the list of reports. Posted events
 * are run after most steps, because the window's changes arrive through the Qt event loop. The
 * last case builds its own controller over a preferences file that an uninstall then removes.
 */
#include "Views/Dashboard/DashboardWindowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "Models/Settings/DevMode.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Files/Paths.h"
#include "Services/Lifecycle/LaunchAtLoginManager.h"
#include "Services/Lifecycle/UninstallService.h"
#include "Support/Eventually.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Dashboard/DashboardWindowFrame.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Shared/KeyboardScrollHandler.h"

namespace pelmox {
namespace {

namespace Frame = DashboardWindowFrame;

// Keeps the controller next to the objects it is given. Members are destroyed in reverse order, so
// `visibility` would go before `controller`, whose callback writes into it; the destructor avoids
// that by dropping the controller first.
class DashboardWindowControllerTest : public test::ViewModelFixture {
  protected:
    DashboardWindowControllerTest() { test::qtApplication(); }

    ~DashboardWindowControllerTest() override {
        controller.reset();
        test::processPostedEvents();
    }

    DashboardWindowController& makeController() {
        DashboardServices services;
        services.mainQueue = mainQueue;
        services.clock = clock;
        // The new controller is built before the assignment destroys the old one, so a test that
        // wants the old one gone first resets it itself.
        controller = std::make_unique<DashboardWindowController>(
            DashboardWindowController::Inputs{*viewModel, settings, notifications, tips, devMode, defaults},
            std::move(services));
        // The list keeps each report in order, repeats included, so its size counts calls and not
        // only changes.
        controller->onVisibilityChanged = [this](bool visible) { visibility.push_back(visible); };
        return *controller;
    }

    static QRect mainVisibleFrame() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window with its frame as tall as the screen's visible frame: the frame's title bar and
    // borders, once the platform added them, stay on the screen.
    static void expectAcrossTheFullHeight(const QWidget& window, const QRect& visible) {
        EXPECT_EQ(window.frameGeometry().top(), visible.top());
        EXPECT_EQ(window.frameGeometry().bottom(), visible.bottom());
        // geometry() leaves out the window's decorations and frameGeometry() includes them, so the
        // content is as tall as the visible area without decorations and shorter with them.
        EXPECT_LE(window.geometry().height(), visible.height());
    }

    DevMode devMode{defaults};
    TooltipState tips;
    std::unique_ptr<DashboardWindowController> controller;
    std::vector<bool> visibility;
};

TEST_F(DashboardWindowControllerTest, TheWindowIsBuiltOnFirstShowAndKeptWhenClosed) {
    makeController();
    EXPECT_EQ(controller->window(), nullptr) << "nothing before the first show";
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_FALSE(controller->isWindowOnScreen());

    controller->showWindow();
    test::processPostedEvents();
    DashboardWindow* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(controller->isWindowVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelmox"));
    EXPECT_EQ(window->minimumSize(), QSize(1280, 600));
    ASSERT_NE(controller->keyboardScrollHandler(), nullptr);
    EXPECT_TRUE(controller->keyboardScrollHandler()->isAttached());
    // Nothing kept yet: the main screen's whole visible height, centred across it.
    const QRect visible = mainVisibleFrame();
    expectAcrossTheFullHeight(*window, visible);
    EXPECT_EQ(visibility, std::vector<bool>{true});

    // Moved, closed, reopened: the same window in the same place.
    window->setGeometry(40, 30, 1300, 700);
    const QRect moved = window->geometry();
    window->close();
    test::processPostedEvents();
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_FALSE(controller->isWindowOnScreen());
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(Frame::load(defaults), (CanvasRect{40, 30, 1300, 700})) << "kept on closing";

    controller->showWindow();
    test::processPostedEvents();
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(window->geometry(), moved);
    EXPECT_TRUE(controller->isWindowVisible());
    EXPECT_EQ(visibility, (std::vector<bool>{true, false, true}));

    // A second show while open only brings it to the front and reports it again.
    controller->showWindow();
    EXPECT_EQ(controller->window(), window);
    // Showing an open window adds a fourth entry, another true, although nothing changed; code
    // that listens must accept repeated reports.
    EXPECT_EQ(visibility.size(), 4u);
}

TEST_F(DashboardWindowControllerTest, ClosingDismissesAnOpenTip) {
    makeController().showWindow();
    tips.toggle("tip", "Some text", {1, 1});
    ASSERT_TRUE(tips.isOpen());
    controller->window()->close();
    // No events are run between close() and this check, so the tip has to go during the close
    // itself.
    EXPECT_FALSE(tips.isOpen());
}

TEST_F(DashboardWindowControllerTest, AKeptFrameIsRestoredWhereItLiesOnAScreenAndRepairedElsewhere) {
    const QRect visible = mainVisibleFrame();
    Frame::save(defaults, {double(visible.x() + 10), double(visible.y() + 20), 1300, 640});
    makeController().showWindow();
    test::processPostedEvents();
    EXPECT_EQ(controller->window()->geometry(), QRect(visible.x() + 10, visible.y() + 20, 1300, 640));
    // The first controller goes before the next frame is saved, so a write made while it closes
    // cannot replace the frame under test.
    controller.reset();

    // On a display that is gone: across the main screen's full height, the kept width at most
    // the screen's (the window's minimum still holds).
    Frame::save(defaults, {-9000, 50, 1400, 700});
    makeController().showWindow();
    test::processPostedEvents();
    // Kept at x -9000 with a width of 1400, the frame ends near -7600, far to the left of a screen
    // that starts at 0, so its position is dropped.
    expectAcrossTheFullHeight(*controller->window(), visible);
    EXPECT_TRUE(controller->window()->geometry().intersects(visible));
}

TEST_F(DashboardWindowControllerTest, AScreenChangeBringsBackAWindowLeftOnNoScreen) {
    makeController().showWindow();
    test::processPostedEvents();
    DashboardWindow* window = controller->window();
    window->setGeometry(-9000, -9000, 1300, 700);
    controller->screensChanged();
    EXPECT_TRUE(window->geometry().intersects(mainVisibleFrame()));
    // Repairing a live window moves it but keeps its size, unlike the restore of a lost frame
    // above, which takes the screen's full height.
    EXPECT_EQ(window->geometry().size(), QSize(1300, 700));
    const auto kept = Frame::load(defaults);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->x, window->geometry().x()) << "kept at once";

    // Still on a screen: left alone.
    window->setGeometry(mainVisibleFrame().x() + 5, mainVisibleFrame().y() + 5, 1300, 700);
    const QRect placed = window->geometry();
    controller->screensChanged();
    EXPECT_EQ(window->geometry(), placed);
}

TEST_F(DashboardWindowControllerTest, ExposureChangesAreReported) {
    int reports = 0;
    makeController();
    controller->onOcclusionChanged = [&reports] { ++reports; };
    controller->showWindow();
    test::processPostedEvents();
    EXPECT_TRUE(controller->isWindowOnScreen());
    // One report for the first exposure, one for minimising, one for coming back: the counts 1, 2
    // and 3 would be off if a change were reported twice.
    EXPECT_EQ(reports, 1);
    controller->window()->showMinimized();
    test::processPostedEvents();
    EXPECT_FALSE(controller->isWindowOnScreen());
    EXPECT_EQ(reports, 2);
    controller->showWindow();
    test::processPostedEvents();
    EXPECT_TRUE(controller->isWindowOnScreen());
    EXPECT_EQ(reports, 3);
}

// Pelmox removed itself with the dashboard open: closing the window as the application quits
// keeps no frame, so neither the preferences file nor its folder come back.
TEST_F(DashboardWindowControllerTest, AfterUninstallNothingIsWrittenAgain) {
    const Paths paths = Paths::underRoot(dir.path());
    UserDefaults preferences(paths.defaultsFile());
    preferences.set("PelmoxSettings", "{}");
    LaunchAtLoginManager::Configuration login;
    login.executable = dir / "bin" / "Pelmox";
    login.status = [] { return LoginItemStatus::notRegistered; };
    login.registerItem = [] {};
    login.unregisterItem = [] {};
    UninstallService::Environment removal;
    removal.mainQueue = mainQueue;
    removal.loginItem = std::make_shared<LaunchAtLoginManager>(std::move(login), &preferences);
    removal.defaults = &preferences;
    removal.trash = std::make_shared<FreedesktopTrash>(paths.dataHome, clock);
    removal.executable = dir / "bin" / "Pelmox";
    removal.paths = paths;
    auto panel = std::make_shared<SettingsPanelServices>();
    panel->uninstall = std::make_shared<UninstallService>(std::move(removal));
    DashboardServices services;
    services.mainQueue = mainQueue;
    services.clock = clock;
    services.settingsPanel = panel;
    // Not made through makeController(), because the window must keep its frame in the very
    // preferences the uninstall removes. No visibility callback is set here.
    controller = std::make_unique<DashboardWindowController>(
        DashboardWindowController::Inputs{*viewModel, settings, notifications, tips, devMode, preferences},
        std::move(services));
    controller->showWindow();
    test::processPostedEvents();
    controller->window()->setGeometry(40, 30, 1300, 700);  // a frame to keep, soon

    bool finished = false;
    // The callback also runs when the removal ends with an exception, which it ignores; the check
    // that the file is gone is what shows the removal worked.
    startDetached(panel->uninstall->uninstall(), [&finished](std::exception_ptr) { finished = true; });
    ASSERT_TRUE(test::eventually(*mainQueue, [&finished] { return finished; }));
    ASSERT_FALSE(std::filesystem::exists(paths.defaultsFile()));

    // In the tests above, the repair of a lost window and a close both store a frame; after the
    // removal neither call may do so.
    controller->screensChanged();
    controller->window()->close();
    test::processPostedEvents();
    EXPECT_FALSE(std::filesystem::exists(paths.defaultsFile()));
    // The folder is checked too, since a write that created it and then failed would still leave
    // it behind.
    EXPECT_FALSE(std::filesystem::exists(paths.defaultsFile().parent_path()));
}

}  // namespace
}  // namespace pelmox
