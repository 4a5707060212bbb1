/*
 * Checks a developer switch kept in a defaults file: what a new DevMode starts from, and that
 * setEnabled has stored the value by the time subscribers are called. The stored switch also
 * decides what PelmoxSettings::effectiveMenuBarMode returns, so both are read through the same
 * UserDefaults.
 */
#include "Models/Settings/DevMode.h"

#include <gtest/gtest.h>

#include "Models/Settings/PelmoxSettings.h"
#include "Platform/Files/UserDefaults.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

class DevModeTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and this path is built
    // from dir.
    UserDefaults defaults{dir / "defaults.json"};
};

TEST_F(DevModeTest, StartsFromTheStoredSwitch) {
    EXPECT_FALSE(DevMode(defaults).isEnabled.get());  // never written
    defaults.set(DevMode::defaultsKey, "true");
    EXPECT_FALSE(DevMode(defaults).isEnabled.get());  // not a boolean
    defaults.set(DevMode::defaultsKey, true);
    EXPECT_TRUE(DevMode(defaults).isEnabled.get());
}

TEST_F(DevModeTest, SetEnabledStoresBeforeObserversHear) {
    DevMode devMode(defaults);
    PelmoxSettings settings;
    settings.menuBarMode = MenuBarMode::percentage;

    std::vector<std::pair<bool, MenuBarMode>> heard;
    auto subscription = devMode.isEnabled.subscribe([&](const bool& on) {
        // Asks the store, not devMode: if observers were told before the write, this would still
        // see the old value.
        EXPECT_EQ(DevMode::isEnabledIn(defaults), on);
        heard.emplace_back(on, settings.effectiveMenuBarMode(defaults));
    });

    devMode.setEnabled(true);
    EXPECT_TRUE(devMode.isEnabled.get());
    EXPECT_TRUE(DevMode::isEnabledIn(defaults));
    EXPECT_EQ(settings.effectiveMenuBarMode(defaults), MenuBarMode::percentage);

    devMode.setEnabled(false);
    EXPECT_FALSE(DevMode::isEnabledIn(defaults));
    EXPECT_EQ(settings.effectiveMenuBarMode(defaults), MenuBarMode::wattage);

    // Two entries for two changes also show that subscribing by itself calls nothing.
    EXPECT_EQ(heard, (std::vector<std::pair<bool, MenuBarMode>>{{true, MenuBarMode::percentage},
                                                                {false, MenuBarMode::wattage}}));
    // Survives a restart.
    devMode.setEnabled(true);
    UserDefaults reread(dir / "defaults.json");
    EXPECT_TRUE(DevMode(reread).isEnabled.get());
}

}  // namespace
}  // namespace pelmox
