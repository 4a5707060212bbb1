/*
 * Checks how the stored menu bar and Dock switches turn into an activation policy and a status
 * item, and that the pair with both off is corrected to the menu bar item. The fixture joins a
 * real settings manager on a temporary defaults file to a simulated activation and a callback that
 * records the status item. One test applies stored settings as at launch, the other goes on to
 * follow live changes, whose effects are complete when the modify call returns.
 */
#include <gtest/gtest.h>

#include "App/Wiring/MenuBarVisibility.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Simulated/Desktop/SimulatedApplicationActivation.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

class MenuBarVisibilityTest : public ::testing::Test {
protected:
    // Both flags change in a single modify. Two separate writes could pass through (false, false)
    // on the way, and that pair has a reaction of its own.
    void store(bool menuBar, bool dock) {
        settings.settings.modify([&](PelmoxSettings& s) {
            s.showInMenuBar = menuBar;
            s.showInDock = dock;
        });
    }
    // What is shown now: the status item and the Dock presence.
    std::pair<bool, bool> shown() const {
        return {statusItemShown, activation.activationPolicy() == ActivationPolicy::regular};
    }
    // Reads the file again through fresh objects, so the answer comes from what was saved and not
    // from the values held in memory.
    bool storedMenuBar() const {
        UserDefaults reread{dir / "defaults.json"};
        SettingsManager reloaded(reread);
        return reloaded.settings.get().showInMenuBar;
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    SimulatedApplicationActivation activation{ActivationPolicy::prohibited};
    bool statusItemShown = false;
    int statusItemChanges = 0;
    // Declared after the settings, the activation and the two fields its callback writes, so it is
    // built last and destroyed first.
    MenuBarVisibility visibility{settings, activation, [this](bool shown) {
                                     statusItemShown = shown;
                                     ++statusItemChanges;
                                 }};
};

TEST_F(MenuBarVisibilityTest, LaunchWithBothOffShowsTheMenuBarItemAndSavesIt) {
    struct Case {
        bool menuBar, dock;
        bool storedMenuBarAfter;
        ActivationPolicy policy;
    } cases[] = {
        {false, false, true, ActivationPolicy::accessory},
        {false, true, false, ActivationPolicy::regular},
        {true, false, true, ActivationPolicy::accessory},
        {true, true, true, ActivationPolicy::regular},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.menuBar << row.dock);
        store(row.menuBar, row.dock);
        // Puts the row's own pair on disk first. Without this the file could still hold the
        // previous row's value, and the check of what applyStoredSettings saved would prove
        // nothing.
        settings.save();
        visibility.applyStoredSettings();
        EXPECT_EQ(settings.settings.get().showInMenuBar, row.storedMenuBarAfter);
        EXPECT_EQ(storedMenuBar(), row.storedMenuBarAfter);
        EXPECT_EQ(activation.activationPolicy(), row.policy);
        EXPECT_EQ(statusItemChanges, 0) << "launch makes the item later";
    }
}

// The handler writes the record back from inside the settings publication; the re-entrant
// (true, false) it causes shows the item.
TEST_F(MenuBarVisibilityTest, TurningBothOffSpringsBackToAShownMenuBarItem) {
    store(true, false);
    // Applying the stored settings does not create the item, so the test sets the flag by hand to
    // match the stored (true, false).
    statusItemShown = true;
    visibility.applyStoredSettings();
    visibility.followSettings();
    store(true, false);
    EXPECT_EQ(statusItemChanges, 0) << "an unchanged pair is not delivered";

    store(false, false);
    EXPECT_TRUE(settings.settings.get().showInMenuBar);
    EXPECT_TRUE(storedMenuBar());
    EXPECT_EQ(shown(), (std::pair{true, false}));

    // The steps build on each other: after {false, false} the record has become (true, false), so
    // the following {false, true} changes both flags at once.
    struct Step {
        bool menuBar, dock;
        std::pair<bool, bool> shown;
    } steps[] = {
        {true, true, {true, true}},     // Dock on: the item is untouched
        {false, true, {false, true}},   // menu bar off with the Dock on: the item goes
        {false, false, {true, false}},  // both off: back to the item
        {false, true, {false, true}},
        {true, true, {true, true}},     // on again: a new item
        {true, false, {true, false}},   // Dock off: accessory
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.menuBar << step.dock);
        store(step.menuBar, step.dock);
        EXPECT_EQ(shown(), step.shown);
        EXPECT_TRUE(shown().first || shown().second) << "one of the two is always shown";
    }
}

}  // namespace
}  // namespace pelmox
