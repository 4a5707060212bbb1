// The advanced card's manual top-up end to end: through the application's helper manager to the
// real PelmoxHelper, whose report of the running top-up takes over from the card's request.

#include "Support/DaemonFixture.h"
#include "Platform/Concurrency/Task.h"
#include "Services/HelperClient/HelperManager.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {
namespace {

class AdvancedBatteryControlDaemonTest : public HelperManagerDaemonFixture {
protected:
    AdvancedBatteryControlDaemonTest() : HelperManagerDaemonFixture("battery_control_strip_tests") {}
};

TEST_F(AdvancedBatteryControlDaemonTest, AManualTopUpReachesTheHelperWhichReportsItRunning) {
    service->setApproved(true);
    bool enabled = false;
    // Enabling runs detached and reports through the callback, which raises the flag only when no
    // error came back. The wait below therefore needs both facts: the call succeeded, and the
    // manager can actually reach the helper's controls.
    startDetached(manager->enable(true), [&enabled](std::exception_ptr error) { enabled = !error; });
    ASSERT_TRUE(waitUntil([&] { return enabled && manager->controlAvailable(); }));

    PowerViewModel::Environment environment;
    environment.clock = clock;
    environment.mainQueue = queue;
    environment.notifications = &notifications;
    // Drops whatever the view model hands to the background, so none of that work runs during the
    // test.
    environment.background = [](std::function<void()>) {};
    PowerViewModel viewModel(settings, std::move(environment));
    AdvancedBatteryControlCardController::Sources sources;
    sources.viewModel = &viewModel;
    sources.settings = &settings;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.helper = AdvancedBatteryControlCardController::HelperSource::of(manager);
    AdvancedBatteryControlCardController card(std::move(sources));
    ASSERT_TRUE(card.helperEnabled());

    card.invokeManualTopUp();
    // Read straight after the click, before any wait, so this text comes from the card's own
    // request and not from the helper.
    EXPECT_EQ(card.manualTile().detail, "Topping up…");
    ASSERT_TRUE(waitUntil([&] {
        // Refreshing inside the polled condition asks for the state again at each look, so the
        // wait does not depend on some other refresh coming round.
        manager->refreshHelperStateNow();
        const auto state = manager->helperState.get();
        return state && state->topUpActive;
    }));
    EXPECT_FALSE(card.manualTopUpRequested()) << "the helper's report replaces the request";
    // The text is the same before and after the handover, so the person sees no flicker when the
    // request gives way to the report.
    EXPECT_EQ(card.manualTile().detail, "Topping up…");
    EXPECT_FALSE(card.manualTopUpError());
}

}  // namespace
}  // namespace pelmox::test
