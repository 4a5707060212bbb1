/*
 * Checks that the program can be reached at any time: by its tray icon, or by the dashboard window
 * when there is no icon. The fixture supplies two switches for the icon, a recorded dashboard and
 * a quit counter. Tests flip a switch, call evaluate, and close the window to see whether that
 * ends the program.
 */
#include <gtest/gtest.h>

#include "App/Wiring/WindowControllers.h"
#include "App/Wiring/Reachability.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {
namespace {

// A dashboard window that only records being shown and closed.
class RecordedDashboard final : public DashboardWindowControl {
public:
    void showWindow() override {
        ++shows;
        visible = true;
        if (onVisibilityChanged) onVisibilityChanged(true);
    }
    bool isWindowVisible() const override { return visible; }
    bool isWindowOnScreen() const override { return visible; }
    void close() {
        visible = false;
        if (onVisibilityChanged) onVisibilityChanged(false);
    }

    int shows = 0;
    bool visible = false;
};

class ReachabilityTest : public ::testing::Test {
protected:
    // Only closing is passed on; being shown needs no answer. The body runs after the members are
    // built, so reach already exists when the callback is set.
    ReachabilityTest() { dashboard.onVisibilityChanged = [this](bool shown) { if (!shown) reach.windowClosed(); }; }

    bool menuBarWanted = true;
    bool trayAvailable = true;
    RecordedDashboard dashboard;
    int quits = 0;
    LogCapture log;
    // The first closure says whether the icon is wanted, the second whether it is really there.
    // Their difference separates a desktop without a tray, which deserves a warning, from an icon
    // the person turned off.
    Reachability reach{{[this] { return menuBarWanted; }, [this] { return menuBarWanted && trayAvailable; },
                        &dashboard, [this] { ++quits; }}};
};

TEST_F(ReachabilityTest, WithATrayIconNothingElseIsNeeded) {
    reach.evaluate();
    EXPECT_EQ(dashboard.shows, 0);
    dashboard.showWindow();
    dashboard.close();
    EXPECT_EQ(quits, 0) << "the tray icon is still there";
    EXPECT_EQ(log.count(LogLevel::warning), 0u);
}

TEST_F(ReachabilityTest, WithoutATrayTheWindowOpensAndThePersonIsToldOnce) {
    trayAvailable = false;
    reach.evaluate();
    EXPECT_EQ(dashboard.shows, 1);
    reach.evaluate();
    EXPECT_EQ(dashboard.shows, 1) << "already open";
    EXPECT_EQ(log.count(LogLevel::warning, "No system tray on this desktop"), 1u);

    // Closed with no tray to come back to: the program does not stay on, out of reach.
    dashboard.close();
    EXPECT_EQ(quits, 1);
    // The quit closure only counts, so the test can evaluate again after it and see that the
    // warning is not repeated.
    reach.evaluate();
    EXPECT_EQ(log.count(LogLevel::warning, "No system tray"), 1u) << "said once per run";
}

TEST_F(ReachabilityTest, ATrayThatAppearsLaterTakesOverFromTheWindow) {
    trayAvailable = false;
    reach.evaluate();
    trayAvailable = true;
    reach.evaluate();
    EXPECT_TRUE(dashboard.visible) << "the person's window is left open";
    // The icon has returned, so closing the window no longer quits.
    dashboard.close();
    EXPECT_EQ(quits, 0);
    // The tray goes again: the window comes back.
    trayAvailable = false;
    reach.evaluate();
    // One show from the first evaluate and one now, because the window was closed in between.
    EXPECT_EQ(dashboard.shows, 2);
}

TEST_F(ReachabilityTest, TheDockPresenceIsAWindowInTheTaskList) {
    menuBarWanted = false;
    reach.evaluate();
    EXPECT_EQ(dashboard.shows, 1);
    EXPECT_EQ(log.count(LogLevel::warning), 0u) << "the person chose it: nothing to warn of";
    dashboard.close();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace pelmox
