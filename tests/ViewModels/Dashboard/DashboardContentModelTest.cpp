/*
 * Drives the dashboard's content model through the view model, settings and notifications, and
 * checks which cards it lists, when it rebuilds that list and what it saves. A test that needs
 * cards calls makeModel and then gridAppear; appear, disappear and the view model's visibility
 * flag steer the loading of data. Changes to settings and view-model values reach the model within
 * the call that makes them, so counts are read straight after. Store reads are held until a test
 * runs them, and their answers then need a pump of the main queue.
 */
#include "ViewModels/Dashboard/DashboardContentModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Models/Settings/DevMode.h"
#include "Platform/Files/Paths.h"
#include "Services/History/DailyMetricsStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/HeldExecutor.h"
#include "Support/ViewModelFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// The dashboard's content on the fixture's view model (virtual clock, pumped main queue, history
// steps held), store reads held as well.
class DashboardContentModelTest : public test::ViewModelFixture {
  protected:
    // Builds a new model in place of any earlier one. The list stays empty until gridAppear, but
    // requests to open the settings are heard from here on, which is why the settings tests never
    // show the grid.
    DashboardContentModel& makeModel() {
        model = std::make_unique<DashboardContentModel>(DashboardContentModel::Environment{
            *viewModel, settings, notifications, devMode, mainQueue, background, clock});
        return *model;
    }

    std::vector<std::string> cardIds() const {
        std::vector<std::string> ids;
        for (const auto& item : model->orderedCards.get()) ids.emplace_back(item.id());
        return ids;
    }

    // The record as last saved.
    PelmoxSettings stored() const {
        // Reads the file again through objects of its own, so an edit that lives only in the
        // memory of `settings` does not show here and a missing save is noticed.
        UserDefaults reread(defaults.file());
        SettingsManager fresh(reread);
        return fresh.settings.get();
    }

    // Pumps until the main queue has nothing left for a moment (the ticker's ticks arrive from its
    // own thread).
    void pumpTicks() {
        while (mainQueue->waitForWork(50ms)) mainQueue->pump();
    }

    // The edit goes through the observable record, so the model has reacted by the time this
    // returns; no save is asked for here.
    void modifySettings(const std::function<void(PelmoxSettings&)>& edit) { settings.settings.modify(edit); }

    DevMode devMode{defaults};
    std::shared_ptr<test::HeldExecutor> background = std::make_shared<test::HeldExecutor>();
    // Declared after devMode and background so that it is destroyed before them, as both are part
    // of its environment.
    std::unique_ptr<DashboardContentModel> model;
};

// In the catalogue's order, which the grid uses when no order is stored.
const std::vector<std::string> alwaysPresent{
    "powerFlow",    "systemPower",  "chargeLimit",   "advancedBatteryControl", "adapter",      "battery",
    "energyByApp",  "topProcesses", "batteryLevel",  "batteryHealth",          "lifetimeStats"};

TEST_F(DashboardContentModelTest, TheGridShowsThePresentCardsAndKeepsTheirStoredTiersValid) {
    modifySettings([](PelmoxSettings& record) {
        // The first two name tiers their cards do not take, so the first build must replace them:
        // battery goes from full to s2x1, powerFlow from s1x1 to full.
        record.dashboardCardTiers = {{"battery", "full"}, {"powerFlow", "s1x1"}, {"netPower", "s2x2"}};
    });
    makeModel();
    EXPECT_TRUE(cardIds().empty()) << "nothing before the grid appears";

    model->gridAppear();
    EXPECT_EQ(cardIds(), alwaysPresent);
    EXPECT_EQ(model->rebuildCount(), 1u);
    const auto tiers = stored().dashboardCardTiers;
    EXPECT_EQ(tiers.at("battery"), "s2x1");
    EXPECT_EQ(tiers.at("powerFlow"), "full");
    EXPECT_EQ(tiers.at("netPower"), "s2x2") << "an id of no present card is left alone";
    // No tier was stored for this card, so the build wrote one.
    EXPECT_EQ(tiers.at("topProcesses"), "s2x2");
    EXPECT_FALSE(tiers.contains("habitScore")) << "an absent card's tier is not written";
    EXPECT_TRUE(stored().dashboardCardOrder.empty()) << "the catalogue order is not stored";
}

TEST_F(DashboardContentModelTest, AStoredOrderIsMigratedStoredAndApplied) {
    modifySettings([](PelmoxSettings& record) {
        // Six old entries come out as five: netPower becomes powerFlow, batteryLevel and
        // batteryHealth take the places of the two trend ids, and the second netPower is dropped
        // as a duplicate.
        record.dashboardCardOrder = {"netPower", "systemPower", "cycleTrend", "healthTrend", "aiEnergy", "netPower"};
    });
    makeModel().gridAppear();
    const std::vector<std::string> migrated{"powerFlow", "systemPower", "batteryLevel", "batteryHealth", "aiEnergy"};
    EXPECT_EQ(stored().dashboardCardOrder, migrated);
    // Stored cards that are present come first, in stored order; the other seven follow in the
    // order of the catalogue.
    EXPECT_EQ(cardIds(), (std::vector<std::string>{"powerFlow", "systemPower", "batteryLevel", "batteryHealth",
                                                   "chargeLimit", "advancedBatteryControl", "adapter", "battery",
                                                   "energyByApp", "topProcesses", "lifetimeStats"}))
        << "the absent AI card keeps its place in the stored order only";

    // AI series for the window: the card returns to its stored place.
    viewModel->aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"claude", {{at(0), 3.0}}}}}});
    // Index 4 here as in the stored order, because the four ids before it are all present.
    EXPECT_EQ(cardIds()[4], "aiEnergy");
    EXPECT_EQ(stored().dashboardCardOrder, migrated);
}

// Each trigger flips one fact the card list depends on.
struct Trigger {
    const char* name;
    std::function<void(SettingsManager&, PowerViewModel&)> apply;
};

TEST_F(DashboardContentModelTest, EachTriggerRebuildsOnceAndSteadyReadingsNever) {
    DisplayState display = DisplayState::loading();
    viewModel->displayState.set(display);
    makeModel().gridAppear();
    ASSERT_EQ(model->rebuildCount(), 1u);

    // Edits a copy of the current state and sets it whole, so facts from earlier triggers stay and
    // an edit of several fields still counts as one change.
    const auto displayEdit = [](std::function<void(DisplayState&)> edit) {
        return [edit](SettingsManager&, PowerViewModel& vm) {
            DisplayState next = vm.displayState.get();
            edit(next);
            vm.displayState.set(next);
        };
    };
    // All run on one model, each starting from the facts the earlier ones left, so their order
    // matters: the carbon text must appear before it can go, and the grade must be there before
    // its switch hides it.
    const std::vector<Trigger> triggers{
        {"first session", displayEdit([](DisplayState& d) { d.sessions.push_back(SessionRecord{}); })},
        {"cell health appears", displayEdit([](DisplayState& d) {
             d.diagnostics = BatteryDiagnostics{};
             d.diagnostics->cellHealth = CellHealth{};
         })},
        {"habit grade appears", displayEdit([](DisplayState& d) { d.habitScore = "B"; })},
        {"carbon text appears", displayEdit([](DisplayState& d) { d.carbonFootprintText = "12 g CO2"; })},
        {"habit switch off", [](SettingsManager& s, PowerViewModel&) {
             s.settings.modify([](PelmoxSettings& record) { record.showHabitScore = false; });
         }},
        {"first reading, on battery", [](SettingsManager&, PowerViewModel& vm) {
             vm.currentState.set(reading(at(0), -8));
         }},
        {"external power", [](SettingsManager&, PowerViewModel& vm) {
             vm.currentState.set(reading(at(2), 20));
         }},
        {"AI series for the window", [](SettingsManager&, PowerViewModel& vm) {
             vm.aiEnergyCache.set({{HistoryTimeScale::tenMinutes, {{"codex", {{at(0), 1.0}}}}}});
         }},
        {"carbon text goes", displayEdit([](DisplayState& d) { d.carbonFootprintText.reset(); })},
    };
    std::uint64_t expected = 1;
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        trigger.apply(settings, *viewModel);
        // Checked after each trigger, so a double rebuild at one cannot make up for a missing one
        // at another. Nine triggers take the count from 1 to 10.
        EXPECT_EQ(model->rebuildCount(), ++expected);
    }
    EXPECT_EQ(cardIds().size(), alwaysPresent.size() + 2) << "AI energy and recent sessions; the grade is off";

    // A minute of readings every 2 s: the wattage, charge and texts move, no fact does.
    for (int second = 4; second <= 64; second += 2) {
        // The remainder is 0 to 6, so the power stays between 20 and 26: it moves but never
        // changes sign, which would flip the external power fact.
        PowerState state = reading(at(second), 20 + second % 7);
        state.batteryPercentage = 50 + second / 10.0;
        viewModel->currentState.set(state);
        DisplayState next = viewModel->displayState.get();
        next.batteryPercent = std::to_string(second) + "%";
        // The list already has a session, so one more changes its length but not whether there are
        // any.
        next.sessions.push_back(SessionRecord{});
        viewModel->displayState.set(next);
        viewModel->aiEnergyCache.modify([&](auto& cache) {
            cache[HistoryTimeScale::tenMinutes]["codex"].push_back({at(second), 1.5});
        });
        // An edit that changes nothing must not cause a rebuild either.
        modifySettings([](PelmoxSettings&) {});
    }
    EXPECT_EQ(model->rebuildCount(), expected) << "no rebuild in steady state";
}

TEST_F(DashboardContentModelTest, AfterTheGridWentNothingIsRebuilt) {
    makeModel().gridAppear();
    model->disappear();
    DisplayState next = viewModel->displayState.get();
    next.sessions.push_back(SessionRecord{});
    viewModel->displayState.set(next);
    EXPECT_EQ(model->rebuildCount(), 1u);
    // The session that came while the grid was away is not lost: the new build reads the current
    // state and adds its card at the end.
    model->gridAppear();
    EXPECT_EQ(model->rebuildCount(), 2u);
    EXPECT_EQ(cardIds().back(), "recentSessions");
}

TEST_F(DashboardContentModelTest, HeaderAccessoriesAreFixedAtTheBuild) {
    DisplayState display = DisplayState::loading();
    // The card's header drops the leading "Today: " and keeps only the range.
    display.dailySocRangeText = "Today: 20% \u2014 80%";
    display.dailySocRangeColor = ThemeColors::green();
    viewModel->displayState.set(display);
    makeModel().gridAppear();
    // Returns a copy of the card as listed at the time of the call, so it must be called again
    // after a rebuild. A missing id records a failure and yields an empty item.
    const auto find = [this](std::string_view id) {
        for (const auto& item : model->orderedCards.get()) {
            if (item.id() == id) return item;
        }
        ADD_FAILURE() << "no card " << id;
        return DashboardGridItem{};
    };
    // Fatal on purpose: the next lines dereference the optional.
    ASSERT_TRUE(find("battery").chargeRange);
    EXPECT_EQ(find("battery").chargeRange->text, "20% \u2014 80%");
    EXPECT_EQ(find("battery").chargeRange->tint, ThemeColors::green());
    EXPECT_EQ(find("topProcesses").windowChip, "last 10 min");
    EXPECT_EQ(find("adapter").windowChip, std::nullopt);

    // A new range alone does not rebuild; a new window does, with its own label.
    display.dailySocRangeText = "Today: 18% \u2014 80%";
    viewModel->displayState.set(display);
    EXPECT_EQ(find("battery").chargeRange->text, "20% \u2014 80%");
    // The window is one of the facts that rebuild the list, and that rebuild also picks up the
    // range set above.
    modifySettings([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::today; });
    EXPECT_EQ(find("topProcesses").windowChip, "last 24 hours");
    EXPECT_EQ(find("battery").chargeRange->text, "18% \u2014 80%");
}

// The store is real; the view model's own history steps and the dashboard's store reads are held.
class DashboardBackgroundWorkTest : public DashboardContentModelTest {
  protected:
    // The store is set before a test makes its model, so the model finds one from the start. The
    // member initializer below has already run when this body does.
    DashboardBackgroundWorkTest() {
        viewModel->setDatabase(store);
        viewModel->uiVisible.set(true);
    }

    std::shared_ptr<PelmoxDatabase> store =
        std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications);
};

TEST_F(DashboardBackgroundWorkTest, EnergyLoadsEveryFiveSecondsOnlyWhileTheDashboardIsOnScreen) {
    makeModel().gridAppear();
    EXPECT_EQ(model->refreshScale(), std::nullopt) << "not on screen yet: no timer";
    // Runs what is held so far, so that the next count covers only what follows. The same call
    // stands before the later counts for this reason.
    finishLoads();

    viewModel->dashboardVisible.set(true);
    EXPECT_EQ(model->refreshScale(), HistoryTimeScale::tenMinutes);
    // A lower bound, as coming on screen may hold further steps; at a plain tick the count is
    // exact.
    EXPECT_GE(heldSteps(), 3u) << "the window's history and a load of each energy kind";
    finishLoads();
    // Exactly one period of the virtual clock. The tick comes from the ticker's thread, so it has
    // to be pumped before the steps are counted.
    clock->advance(5s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 2u) << "a load of each kind at the tick";
    finishLoads();

    // A new window: its energy at once, the timer on the new window, one rebuild.
    const auto rebuilds = model->rebuildCount();
    modifySettings([](PelmoxSettings& record) { record.historyTimeScale = HistoryTimeScale::oneHour; });
    EXPECT_EQ(model->refreshScale(), HistoryTimeScale::oneHour);
    EXPECT_EQ(model->rebuildCount(), rebuilds + 1);
    finishLoads();
    EXPECT_TRUE(viewModel->processEnergyCache.get().contains(HistoryTimeScale::oneHour));

    // Covered or closed: no ticks. Back on screen: loads at once, then ticks.
    viewModel->dashboardVisible.set(false);
    EXPECT_EQ(model->refreshScale(), std::nullopt);
    // Four periods long, so a timer left running would have held new steps.
    clock->advance(20s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 0u);
    viewModel->dashboardVisible.set(true);
    EXPECT_GE(heldSteps(), 2u);
    finishLoads();
    model->disappear();
    clock->advance(20s);
    pumpTicks();
    EXPECT_EQ(heldSteps(), 0u);
}

TEST_F(DashboardBackgroundWorkTest, TheCapacityLogLoadsOffTheMainThreadAndRebuildsTheCards) {
    CapacityLogEntry entry;
    entry.timestamp = at(3600);
    entry.nominalCapacity_mAh = 4000;
    entry.designCapacity_mAh = 5000;
    entry.cycleCount = 10;
    store->dailyMetrics().insertCapacityLog(entry);
    // A sync point between the insert and the model's read of the log.
    store->sync([] {});

    makeModel().gridAppear();
    model->appear();
    // The request is counted when it is handed over, before any of it runs.
    EXPECT_EQ(background->runs, 1);
    EXPECT_TRUE(model->capacityLog.get().empty()) << "not on the main thread";
    background->runAll();
    EXPECT_TRUE(model->capacityLog.get().empty()) << "the answer travels through the main queue";
    mainQueue->pump();
    ASSERT_EQ(model->capacityLog.get().size(), 1u);
    // One build for the grid and one for the log's arrival.
    EXPECT_EQ(model->rebuildCount(), 2u);

    // The model goes before the store answers: the answer is dropped.
    model->appear();
    // Nothing is expected after this: the test is that running the read and pumping its answer
    // does not touch the destroyed model.
    model.reset();
    background->runAll();
    mainQueue->pump();
}

TEST_F(DashboardContentModelTest, WithoutAStoreTheCapacityLogIsNotAskedFor) {
    makeModel().appear();
    EXPECT_EQ(background->runs, 0);
}

TEST_F(DashboardContentModelTest, SettingsRequestsOpenTheSheetWithAKnownSectionOnly) {
    makeModel();
    struct Case {
        const char* name;
        nlohmann::json payload;
        std::optional<std::string> target;
    };
    // A known section stands before the missing payload and before the unknown section, so these
    // two must clear a target that is set, not merely leave an empty one.
    const Case cases[] = {
        {"known section", {{"scrollTo", "batteryControl"}}, "batteryControl"},
        {"no payload", nullptr, std::nullopt},
        {"another known section", {{"scrollTo", "diagnostics"}}, "diagnostics"},
        {"unknown section", {{"scrollTo", "../../etc"}}, std::nullopt},
        {"not a string", {{"scrollTo", 7}}, std::nullopt},
        {"other key", {{"section", "mcp"}}, std::nullopt},
        {"not an object", nlohmann::json::array({"mcp"}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the sheet first, so that the check below proves this request opened it.
        model->closeSettings();
        // Posted on the test's own thread, so it is handled before the call returns and needs no
        // pump.
        notifications.post(pelmoxOpenSettings, c.payload);
        EXPECT_TRUE(model->showSettings.get());
        EXPECT_EQ(model->pendingSettingsScrollTarget.get(), c.target);
    }

    // The button keeps the target of the last request.
    notifications.post(pelmoxOpenSettings, {{"scrollTo", "dataHistory"}});
    model->closeSettings();
    model->openSettings();
    EXPECT_TRUE(model->showSettings.get());
    EXPECT_EQ(model->pendingSettingsScrollTarget.get(), "dataHistory");
}

TEST_F(DashboardContentModelTest, ARequestFromAnotherThreadIsHandledOnTheMainQueue) {
    makeModel();
    std::thread poster([this] { notifications.post(pelmoxOpenSettings, {{"scrollTo", "mcp"}}); });
    // After the join the post has fully returned, so a sheet still closed means the request is
    // waiting in the main queue.
    poster.join();
    EXPECT_FALSE(model->showSettings.get());
    mainQueue->pump();
    EXPECT_TRUE(model->showSettings.get());
    EXPECT_EQ(model->pendingSettingsScrollTarget.get(), "mcp");
}

TEST_F(DashboardContentModelTest, TheSandboxPanelNeedsDeveloperMode) {
    makeModel();
    EXPECT_FALSE(model->sandboxToggleOffered());
    model->toggleSandbox();
    EXPECT_FALSE(model->showSandbox.get()) << "no toggle outside developer mode";

    devMode.setEnabled(true);
    // The toggle refused above is not remembered either.
    EXPECT_FALSE(model->showSandbox.get()) << "turning developer mode on shows nothing by itself";
    model->toggleSandbox();
    EXPECT_TRUE(model->sandboxPanelShown());
    model->toggleSandbox();
    EXPECT_FALSE(model->sandboxPanelShown());
    // Shows the panel again, so that leaving developer mode has something to hide.
    model->toggleSandbox();

    devMode.setEnabled(false);
    EXPECT_FALSE(model->showSandbox.get()) << "leaving developer mode hides the panel";
    EXPECT_FALSE(model->sandboxPanelShown());
}

}  // namespace
}  // namespace pelmox
