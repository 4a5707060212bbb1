#include "ViewModels/Dashboard/DashboardCardReorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Models/Settings/DevMode.h"
#include "Support/HeldExecutor.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardLayoutPersistence.h"

namespace pelmox {
namespace {

using Ids = std::vector<std::string>;

// The reorderer on the content's real card list (the eleven cards present without readings) and
// the fixture's settings file.
class DashboardCardReorderTest : public test::ViewModelFixture {
  protected:
    DashboardCardReorderTest() {
        content = std::make_unique<DashboardContentModel>(DashboardContentModel::Environment{
            *viewModel, settings, notifications, devMode, mainQueue, background, clock});
        content->gridAppear();
        reorder = std::make_unique<DashboardCardReorder>(*content, settings);
        saveWatch = settings.settings.subscribe([this](const PelmoxSettings&) { ++changes; });
    }

    Ids shown() const {
        Ids ids;
        for (const auto& item : content->orderedCards.get()) ids.emplace_back(item.id());
        return ids;
    }

    Ids firstShown(std::size_t count) const {
        const Ids ids = shown();
        return Ids(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
    }

    // The record as last saved.
    PelmoxSettings stored() const {
        UserDefaults reread(defaults.file());
        SettingsManager fresh(reread);
        return fresh.settings.get();
    }

    // A stored preset, made active, whose order is the one shown now.
    UUID activatePresetOfShownOrder() {
        DashboardPreset preset;
        preset.name = "Desk";
        preset.cardOrder = shown();
        settings.settings.modify([&](PelmoxSettings& record) {
            record.dashboardPresets = {preset};
            record.activePresetId = preset.id;
        });
        settings.save();
        return preset.id;
    }

    DevMode devMode{defaults};
    std::shared_ptr<test::HeldExecutor> background = std::make_shared<test::HeldExecutor>();
    std::unique_ptr<DashboardContentModel> content;
    std::unique_ptr<DashboardCardReorder> reorder;
    int changes = 0;
    Subscription saveWatch;
};

const Ids initial{"powerFlow",   "systemPower",  "chargeLimit",  "advancedBatteryControl",
                  "adapter",     "battery",      "energyByApp",  "topProcesses",
                  "batteryLevel", "batteryHealth", "lifetimeStats"};

TEST_F(DashboardCardReorderTest, MovesAtTheEndsDoNothingAndStoreNothing) {
    ASSERT_EQ(shown(), initial);
    EXPECT_FALSE(reorder->canMoveBack("powerFlow"));
    EXPECT_TRUE(reorder->canMoveForward("powerFlow"));
    EXPECT_TRUE(reorder->canMoveBack("lifetimeStats"));
    EXPECT_FALSE(reorder->canMoveForward("lifetimeStats"));
    EXPECT_FALSE(reorder->canMoveBack("nosuchcard"));
    EXPECT_FALSE(reorder->canMoveForward("nosuchcard"));

    const int before = changes;
    EXPECT_FALSE(reorder->moveCard("powerFlow", -1));
    EXPECT_FALSE(reorder->moveCard("lifetimeStats", +1));
    EXPECT_FALSE(reorder->moveCard("nosuchcard", +1));
    EXPECT_FALSE(reorder->moveCardTo("powerFlow", 0));
    EXPECT_EQ(shown(), initial);
    EXPECT_EQ(changes, before) << "nothing written";
    EXPECT_TRUE(stored().dashboardCardOrder.empty());
}

TEST_F(DashboardCardReorderTest, MenuMovesRewriteTheListAndStoreItOnce) {
    struct Case {
        const char* name;
        std::string id;
        long delta;           // used when `to` is negative
        long to;
        Ids expectedPrefix;  // the first four ids after the move
    };
    const std::vector<Case> cases{
        {"forward", "powerFlow", +1, -1, {"systemPower", "powerFlow", "chargeLimit", "advancedBatteryControl"}},
        {"back", "chargeLimit", -1, -1, {"systemPower", "chargeLimit", "powerFlow", "advancedBatteryControl"}},
        {"by far beyond the start", "advancedBatteryControl", -99, -1,
         {"advancedBatteryControl", "systemPower", "chargeLimit", "powerFlow"}},
        {"to first", "battery", 0, 0, {"battery", "advancedBatteryControl", "systemPower", "chargeLimit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changes;
        const bool moved = c.to < 0 ? reorder->moveCard(c.id, c.delta)
                                    : reorder->moveCardTo(c.id, static_cast<std::size_t>(c.to));
        EXPECT_TRUE(moved);
        const Ids now = shown();
        EXPECT_EQ(Ids(now.begin(), now.begin() + 4), c.expectedPrefix);
        EXPECT_EQ(changes, before + 1) << "one change of the record";
        EXPECT_EQ(stored().dashboardCardOrder, now);
    }
    // "Move to Last" on the second card: the ones after it shift back by one.
    const Ids before = shown();
    EXPECT_TRUE(reorder->moveCardTo(before[1], reorder->count() - 1));
    Ids expected = before;
    expected.erase(expected.begin() + 1);
    expected.push_back(before[1]);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(stored().dashboardCardOrder, expected);
}

TEST_F(DashboardCardReorderTest, ADragMovesLiveAndStoresTheOrderOnlyWhenReleasedOnTheGrid) {
    reorder->dragStarted("powerFlow");
    EXPECT_EQ(reorder->draggingId.get(), "powerFlow");
    // A over C: A takes C's place at once.
    EXPECT_TRUE(reorder->dragEntered("chargeLimit"));
    EXPECT_EQ(reorder->dropTargetId.get(), "chargeLimit");
    EXPECT_EQ(firstShown(4),
              (Ids{"systemPower", "chargeLimit", "powerFlow", "advancedBatteryControl"}));
    // The pointer is now over A's own place: marked, nothing moves.
    reorder->dragExited();
    EXPECT_EQ(reorder->dropTargetId.get(), std::nullopt);
    EXPECT_FALSE(reorder->dragEntered("powerFlow"));
    EXPECT_EQ(reorder->dropTargetId.get(), "powerFlow");
    // On over C, now at index 1.
    EXPECT_TRUE(reorder->dragEntered("chargeLimit"));
    EXPECT_EQ(firstShown(3), (Ids{"systemPower", "powerFlow", "chargeLimit"}));
    // A card no longer in the list is marked but moves nothing.
    EXPECT_FALSE(reorder->dragEntered("nosuchcard"));
    EXPECT_EQ(reorder->dropTargetId.get(), "nosuchcard");
    EXPECT_TRUE(stored().dashboardCardOrder.empty()) << "live moves are not stored";

    // Released over the background: both marks go and the order shown is stored, so the next
    // rebuild from the catalogue keeps it.
    reorder->drop();
    EXPECT_EQ(reorder->draggingId.get(), std::nullopt);
    EXPECT_EQ(reorder->dropTargetId.get(), std::nullopt);
    const Ids dropped = shown();
    EXPECT_EQ(stored().dashboardCardOrder, dropped);
    viewModel->aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"claude", {{at(0), 3.0}}}}}});
    Ids rebuilt = shown();
    ASSERT_EQ(rebuilt.size(), dropped.size() + 1) << "the AI card appeared: a rebuild";
    rebuilt.erase(std::find(rebuilt.begin(), rebuilt.end(), "aiEnergy"));
    EXPECT_EQ(rebuilt, dropped);
}

// Escape, or a release outside the window: the cards go back to where they were, as nothing was
// stored.
TEST_F(DashboardCardReorderTest, ACancelledDragPutsTheCardsBackAndStoresNothing) {
    struct Case {
        const char* name;
        std::string dragged;
        Ids entered;
    };
    const Case cases[] = {
        {"over one card", "battery", {"adapter"}},
        {"across several", "powerFlow", {"chargeLimit", "adapter", "lifetimeStats"}},
        {"back over its own place", "adapter", {"battery", "adapter"}},
        {"over nothing", "energyByApp", {}},
    };
    ASSERT_TRUE(reorder->moveCard("lifetimeStats", -1)) << "a stored edit first";
    const Ids before = shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int changesBefore = changes;
        reorder->dragStarted(c.dragged);
        for (const std::string& target : c.entered) reorder->dragEntered(target);
        reorder->dragEnded();
        EXPECT_EQ(reorder->draggingId.get(), std::nullopt);
        EXPECT_EQ(reorder->dropTargetId.get(), std::nullopt);
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(changes, changesBefore) << "nothing written";
        EXPECT_EQ(stored().dashboardCardOrder, before);
    }
    // A drop after the drag ended is no card drag: nothing is stored.
    reorder->drop();
    EXPECT_EQ(changes, 1);
    // Entering a card with no drag marks it and moves nothing.
    EXPECT_FALSE(reorder->dragEntered("battery"));
    EXPECT_EQ(shown(), before);

    // The list rebuilt during the drag (a card came) shows the stored order already; ending
    // the drag leaves it as built.
    reorder->dragEnded();
    reorder->dragStarted("battery");
    reorder->dragEntered("adapter");
    viewModel->aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"claude", {{at(0), 3.0}}}}}});
    const Ids rebuilt = shown();
    reorder->dragEnded();
    EXPECT_EQ(shown(), rebuilt);
    EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), "aiEnergy"), 1);
}

TEST_F(DashboardCardReorderTest, AUserEditClearsTheActivePresetOnlyWhenTheOrderDiffers) {
    const UUID id = activatePresetOfShownOrder();
    // A drag dropped where it started keeps the preset.
    reorder->dragStarted("battery");
    reorder->dragEntered("battery");
    reorder->drop();
    EXPECT_EQ(stored().activePresetId, id);

    ASSERT_TRUE(reorder->moveCard("battery", +1));
    EXPECT_EQ(stored().activePresetId, std::nullopt) << "the first other order clears it";
    ASSERT_TRUE(reorder->moveCard("battery", -1));
    EXPECT_EQ(shown(), initial);
    EXPECT_EQ(stored().activePresetId, std::nullopt) << "moving back does not restore it";

    // A stale id naming no stored preset is kept.
    const UUID stale = UUID::random();
    settings.settings.modify([&](PelmoxSettings& record) { record.activePresetId = stale; });
    ASSERT_TRUE(reorder->moveCard("battery", +1));
    EXPECT_EQ(stored().activePresetId, stale);

    // A preset whose order is only a prefix of the shown one differs in length.
    DashboardPreset shorter;
    shorter.cardOrder = firstShown(shown().size() - 1);
    settings.settings.modify([&](PelmoxSettings& record) {
        record.dashboardPresets = {shorter};
        record.activePresetId = shorter.id;
    });
    DashboardLayoutPersistence::persistUserEdit(shown(), settings);
    EXPECT_EQ(stored().activePresetId, std::nullopt);
}

}  // namespace
}  // namespace pelmox
