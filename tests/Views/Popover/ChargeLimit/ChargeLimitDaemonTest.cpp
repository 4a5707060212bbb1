// The charge-limit section against the real PelmoxHelper on the simulated Mac: the helper
// manager enables the daemon, the program's charge-gate reader watches the simulated SMC, and the
// pill shows the handshake of a new limit and then the hold once the gate reader sees the
// helper's charge inhibit.

#include <future>

#include "App/Wiring/ChargeLimitServices.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Support/DaemonFixture.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Popover/ChargeLimitSectionController.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

class ChargeLimitDaemonTest : public HelperManagerDaemonFixture {
  protected:
    ChargeLimitDaemonTest() : HelperManagerDaemonFixture("charge_limit_daemon_tests") {
        mac = SimulatedMac::open(dir / "sim", clock);
        chargeLimit = std::make_unique<ChargeLimitServices>(mac, queue, notifications);
        chargeLimit->makeGateReader();
        chargeLimit->makeInferrer(nullptr);
    }

    void TearDown() override {
        controller.reset();
        chargeLimit.reset();
        HelperManagerDaemonFixture::TearDown();
    }

    // The simulated battery now, as the view model would publish it.
    void takeReading() {
        const auto now = mac->current();
        PowerState state;
        state.externalConnected = now->battery.externalConnected;
        state.batteryPercentage = now->battery.percent;
        state.smoothedWattage = now->battery.batteryPower_W();
        reading.set(state);
        chargeLimit->states.emit(state);
    }

    std::shared_ptr<SimulatedMac> mac;
    std::unique_ptr<ChargeLimitServices> chargeLimit;
    Published<std::optional<PowerState>> reading;
    std::shared_ptr<ChargeLimitSectionController> controller;
};

TEST_F(ChargeLimitDaemonTest, ALimitOf80At85PercentShowsApplyingThenTheHold) {
    service->setApproved(true);
    bool enabled = false;
    startDetached(manager->enable(true), [&enabled](std::exception_ptr error) { enabled = !error; });
    ASSERT_TRUE(waitUntil([&] { return enabled && manager->controlAvailable(); }));

    ChargeLimitSectionController::Sources sources;
    sources.clock = clock;
    sources.mainQueue = queue;
    sources.reading = &reading;
    sources.gate = chargeLimit->gate;
    sources.limit = chargeLimit->inferrer->limitPublisher();
    sources.helper = ChargeLimitSectionController::HelperSource::of(manager);
    sources.settings = &settings;
    sources.availability = [] { return ChargeLimitAvailability::native; };
    controller = std::make_shared<ChargeLimitSectionController>(std::move(sources));
    int renders = 0;
    const auto watching = controller->changed.connect([&renders] { ++renders; });
    controller->sectionAppeared();
    // The reader's first read is due at once on the virtual clock; its timer is set on the reader's
    // queue, so due deadlines are run until the state arrives.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(Duration::zero());
        return chargeLimit->gate->state.get() == ChargeGateState::charging;
    }))
        << "the simulated Mac at 85 % on its adapter charges";
    takeReading();
    EXPECT_GT(reading.get()->smoothedWattage, 0.5);
    EXPECT_EQ(controller->section().layout, ChargeLimitLayout::control);
    EXPECT_EQ(controller->pill().text, "Charging");

    // The strip's commit: stamped immediately before the limit goes to the helper.
    controller->chargeLimitCommitted();
    std::promise<bool> accepted;
    // Sent as the rule engines send theirs: the manager reads the helper's state again after it.
    ASSERT_TRUE(manager->controlAvailable());
    manager->setChargeLimit(80, [&accepted](bool success, std::optional<std::string>) { accepted.set_value(success); });
    auto reply = accepted.get_future();
    ASSERT_EQ(reply.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(reply.get());
    EXPECT_TRUE(controller->pill().handshake);
    EXPECT_EQ(controller->pill().text, "Applying…");
    ASSERT_TRUE(waitUntil([&] { return chargingInhibited(); })) << "the helper inhibits charging above 80 %";
    // The helper's state is read again after the command (the reply comes once the first write
    // held); it lands before virtual time moves on, which would time its read out.
    ASSERT_TRUE(waitUntil([&] { return manager->helperState.get() && manager->helperState.get()->hasLimitSet(); }));

    // The gate reader's next poll sees the inhibit; the battery has not followed in that reading.
    clock->advance(5s);
    ASSERT_TRUE(waitUntil([&] { return chargeLimit->gate->state.get() == ChargeGateState::paused; }));
    EXPECT_TRUE(controller->stamps().gateChangedAt);
    EXPECT_EQ(controller->pill().text, "Stopping…") << "the gate closed, the reading still shows charge";

    // The next reading shows the battery held: the pill says so at once, in the hold colour.
    takeReading();
    EXPECT_LT(reading.get()->smoothedWattage, 0.5);
    const auto pill = controller->pill();
    EXPECT_FALSE(pill.handshake);
    EXPECT_EQ(pill.color, ThemeColors::beige());
    // The pill names the limit the helper holds.
    EXPECT_EQ(controller->pill().text, "Limited at 80%");
    EXPECT_EQ(controller->section().strip.chargePaused, true);
    EXPECT_GT(renders, 3);
}

}  // namespace
}  // namespace pelmox::test
