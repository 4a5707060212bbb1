/*
 * Checks two small observable stores, one holding a text scale and one mirroring
 * showContainerBorders from a SettingsManager. The border store takes the current setting when
 * constructed and then follows changes within the same modify() call, for as long as it lives.
 */
#include <gtest/gtest.h>

#include "Models/Settings/TextScaleStore.h"
#include "Platform/Files/UserDefaults.h"
#include "Models/Settings/ContainerBorderStore.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

TEST(TextScaleStoreTest, HoldsTheMediumScale) {
    TextScaleStore store;
    EXPECT_EQ(store.multiplier.get(), 1.0);
    EXPECT_EQ(store.dynamicTypeSize.get(), DynamicTypeSize::large);
}

class ContainerBorderStoreTest : public ::testing::Test {
protected:
    void setBorders(bool on) {
        manager.settings.modify([on](PelmoxSettings& s) { s.showContainerBorders = on; });
    }

    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    // Needs defaults to be built first and to outlive it, which the declaration order ensures.
    SettingsManager manager{defaults};
};

TEST_F(ContainerBorderStoreTest, StartsWithTheCurrentSetting) {
    setBorders(true);
    ContainerBorderStore store(manager);
    EXPECT_TRUE(store.enabled.get());
}

TEST_F(ContainerBorderStoreTest, FollowsTheSettingSynchronouslyAndOnlyOnRealChanges) {
    ContainerBorderStore store(manager);
    std::vector<bool> changes;
    auto subscription = store.enabled.subscribe([&](const bool& on) { changes.push_back(on); });

    setBorders(true);
    EXPECT_TRUE(store.enabled.get());  // same call, no hop
    setBorders(true);
    // Neither the repeated true nor this unrelated field may reach subscribers: four modify()
    // calls leave just two entries, true and false.
    manager.settings.modify([](PelmoxSettings& s) { s.pollingInterval = 9; });
    setBorders(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ContainerBorderStoreTest, StoreCanGoAwayBeforeTheManager) {
    { ContainerBorderStore store(manager); }
    setBorders(true);  // must not reach the destroyed store
    // A store created afterwards takes its value from the manager, so it sees the change made
    // while no store existed.
    ContainerBorderStore later(manager);
    EXPECT_TRUE(later.enabled.get());
}

}  // namespace
}  // namespace pelmox
