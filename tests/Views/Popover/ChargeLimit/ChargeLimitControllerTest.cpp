// The section's controller on a virtual clock: the single-shot deadline that ends a handshake
// when nothing else changes, the stamps, the gate activation it holds, and the re-enable policy
// against a scripted helper manager.

#include <gtest/gtest.h>

#include <vector>

#include "ChargeLimitScene.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/TempDir.h"
#include "ViewModels/Shared/NavigationNotifications.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using gallery::ChargeLimitScene;

// Every test starts from a battery at 85 % and 0 W, a paused gate and a limit of 80, which the
// pill sums up as "Limited at 80%". Tests that need another start change the scene before or after
// they make the controller, and that order often matters.
class ChargeLimitControllerTest : public ::testing::Test {
  protected:
    ChargeLimitControllerTest() {
        scene.power.set(ChargeLimitScene::reading(true, 85, 0));
        scene.setGate(ChargeGateState::paused);
        scene.setLimit(80);
    }

    // Counts the renders the controller asks for.
    void watch(ChargeLimitSectionController& controller) {
        // Zeroed before connecting, so the count starts at this call. Assigning the subscription
        // replaces an earlier one.
        renders = 0;
        watching = controller.changed.connect([this] { ++renders; });
    }

    // Each of the first four members is built from the one before it, so their order is fixed. The
    // subscription comes last and is dropped first.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    ChargeLimitScene scene{settings};
    int renders = 0;
    Subscription watching;
};

// Time moves solely through scene.advance(), so each render seen during a wait comes from the
// controller's own deadline and not from new data.
TEST_F(ChargeLimitControllerTest, TheHandshakeEndsOnItsDeadlineWhenNothingElseChanges) {
    auto controller = scene.makeController();
    EXPECT_EQ(controller->pill().text, "Limited at 80%");
    watch(*controller);

    controller->chargeLimitCommitted();
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(controller->pill().handshake);
    EXPECT_EQ(controller->pill().text, "Applying…");

    // The commit is at 0 s, so this stops at 3.9 s and the next 100 ms reach the 4 s mark exactly.
    scene.advance(3900ms);
    EXPECT_EQ(renders, 1) << "nothing to render before the window ends";
    scene.advance(100ms);
    EXPECT_EQ(renders, 2) << "the deadline asks for a render exactly at commit + 4 s";
    EXPECT_FALSE(controller->pill().handshake);
    EXPECT_EQ(controller->pill().text, "Limited at 80%");

    // The gate opens while the battery takes nothing: "Starting…" for 8 s, then the gate's word.
    scene.setGate(ChargeGateState::charging);
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(controller->pill().text, "Starting…");
    // Seven of the gate's eight seconds: the text and the count must both hold still.
    scene.advance(7s);
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(controller->pill().text, "Starting…");
    scene.advance(1s);
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(controller->pill().text, "Charging");
    EXPECT_EQ(scene.clock->pendingCount(), 0u) << "no deadline left once every window has ended";
}

// With the gate's change at 0 s and the commit at 1 s, the windows end at 8 s and 5 s. The later
// commit ends first, so its deadline has to come first and the gate's must still follow.
TEST_F(ChargeLimitControllerTest, OneDeadlineAtATimeWalksThroughOverlappingWindows) {
    auto controller = scene.makeController();
    scene.power.set(ChargeLimitScene::reading(true, 85, 3));
    watch(*controller);
    scene.setGate(ChargeGateState::charging);  // window until +8 s
    scene.advance(1s);
    controller->chargeLimitCommitted();  // window until +5 s
    EXPECT_EQ(controller->pill().text, "Applying…");
    // Drops the renders caused by the two changes themselves, so that what follows counts
    // deadlines alone.
    renders = 0;
    // Now at 5 s, when the commit's window ends. The gate's is still open, but a reading of 3 W
    // already bears out the charging gate, so no handshake text is left.
    scene.advance(4s);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(controller->pill().text, "Charging") << "3 W agrees with the open gate";
    scene.advance(3s);
    EXPECT_EQ(renders, 2) << "the gate's window ends at +8 s";
    // At 18 s no further render has come: an ended window does not set another deadline.
    scene.advance(10s);
    EXPECT_EQ(renders, 2);
}

// A stamp starts the "Starting…" or "Stopping…" text, so stamping a first value or a repeat would
// announce a change that did not happen.
TEST_F(ChargeLimitControllerTest, OnlyAChangeOfTheGateIsStamped) {
    auto controller = scene.makeController();
    EXPECT_FALSE(controller->stamps().gateChangedAt) << "the value present at first is not a change";
    scene.power.set(ChargeLimitScene::reading(true, 85, 3));
    scene.setGate(ChargeGateState::paused);  // a repeat
    EXPECT_FALSE(controller->stamps().gateChangedAt);
    EXPECT_EQ(controller->pill().text, "Limited at 80%") << "no Stopping… for a state that was already there";
    scene.setGate(ChargeGateState::charging);
    // Moves the clock between the two changes, so the stamp checked below must belong to the
    // second one and not to the first, 2 s earlier.
    scene.advance(2s);
    scene.setGate(ChargeGateState::paused);
    EXPECT_EQ(controller->stamps().gateChangedAt, scene.clock->monotonicNow());
    EXPECT_EQ(controller->pill().text, "Stopping…");
}

// The reader polls only while the gate is on screen, so the popover's first look finds it
// unknown; its first answer is what the gate already did: no "Starting…" on a full battery.
TEST_F(ChargeLimitControllerTest, TheFirstAnswerAfterAnUnknownGateIsNoChange) {
    // Set before the controller is made, so unknown is the first value it sees.
    scene.setGate(ChargeGateState::unknown);
    auto controller = scene.makeController();
    scene.power.set(ChargeLimitScene::reading(true, 100, 0));
    scene.setGate(ChargeGateState::charging);
    EXPECT_FALSE(controller->stamps().gateChangedAt);
    EXPECT_EQ(controller->pill().text, "Full") << "a full battery at 0 W is not charging, open gate or not";
    // Both the old and the new state are known now, so this one is stamped.
    scene.setGate(ChargeGateState::paused);
    EXPECT_EQ(controller->stamps().gateChangedAt, scene.clock->monotonicNow()) << "a change between known states";
}

// The controller is destroyed with its 4 s deadline still pending. Advancing 5 s passes that time:
// nothing may touch the dead controller, and no deadline may remain.
TEST_F(ChargeLimitControllerTest, ADeadlineAfterTheControllerIsGoneDoesNothing) {
    auto controller = scene.makeController();
    controller->chargeLimitCommitted();
    controller.reset();
    scene.advance(5s);
    EXPECT_EQ(scene.clock->pendingCount(), 0u);
}

// Appearing and disappearing count once each, however often they repeat. An extra activation would
// keep the reader polling after the section is gone; an extra release would take away another
// user's hold.
TEST_F(ChargeLimitControllerTest, TheSectionHoldsOneGateActivationWhileOnScreen) {
    auto& reader = *scene.gateReading;
    {
        auto controller = scene.makeController();
        controller->sectionAppeared();
        controller->sectionAppeared();  // shown again without a hide in between
        EXPECT_EQ(reader.activations, 1);
        EXPECT_TRUE(reader.active);
        controller->sectionDisappeared();
        controller->sectionDisappeared();
        EXPECT_EQ(reader.deactivations, 1);
        EXPECT_FALSE(reader.active);
        controller->sectionAppeared();
        EXPECT_EQ(reader.activations, 2);
    }
    // The scope ended without sectionDisappeared(), so the second release came from the
    // controller's destruction.
    EXPECT_EQ(reader.deactivations, 2) << "destroyed while on screen: the activation is given back";
    EXPECT_FALSE(reader.active);

    // Another user (the program itself) keeps the reader polling through the section's pairs.
    scene.gate->retainActive();
    // The gate counts its users: one from the retain above, two while the section shows, one again
    // after it hides. Destroying the hidden controller must not release a second time, so the
    // reader stops at releaseActive() and not before.
    auto controller = scene.makeController();
    controller->sectionAppeared();
    controller->sectionDisappeared();
    controller.reset();
    EXPECT_TRUE(reader.active);
    scene.gate->releaseActive();
    EXPECT_FALSE(reader.active);
}

TEST_F(ChargeLimitControllerTest, AppearingReadsTheAvailabilityAndRefreshesTheHealthFigure) {
    auto controller = scene.makeController();
    // Changed after the controller was made, so the new value shows once sectionAppeared() reads
    // it again.
    scene.availability = ChargeLimitAvailability::unsupportedOS;
    EXPECT_EQ(controller->facts().availability, ChargeLimitAvailability::native) << "native until it first appears";
    watch(*controller);
    controller->sectionAppeared();
    EXPECT_EQ(controller->facts().availability, ChargeLimitAvailability::unsupportedOS);
    // Appearing costs one render, although it both reads the availability and asks for the health
    // figure.
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(scene.healthRefreshes, 1);
    EXPECT_EQ(controller->pill().text, "Update macOS");
}

TEST_F(ChargeLimitControllerTest, TheHeaderPillKnowsTheSystemBeforeTheSectionFirstOpens) {
    // Set before makeController(), unlike in the test above: the pill must be right without any
    // sectionAppeared().
    scene.availability = ChargeLimitAvailability::unsupportedOS;
    auto controller = scene.makeController();
    EXPECT_EQ(controller->pill().text, "Update macOS") << "not the gate of a native limit that is not there";
}

// Recoveries are held until the test completes them, which keeps the first in flight while the
// second tap arrives.
TEST_F(ChargeLimitControllerTest, ReEnableRunsOneRecoveryAtATime) {
    scene.approveHelperBefore(true);
    scene.holdRecoveries();
    // A reference to the live list, so the recoveries that later taps start appear in it too.
    auto& recoveries = scene.heldRecoveries;
    auto controller = scene.makeController();
    EXPECT_EQ(controller->section().layout, ChargeLimitLayout::reEnable);

    controller->reEnable();
    controller->reEnable();  // a second tap while the first runs
    EXPECT_EQ(recoveries.size(), 1u) << "taps are ignored while a recovery runs";
    EXPECT_TRUE(controller->recoveryInFlight());

    recoveries[0].complete("Almost there — turn on Pelmox Helper in Login Items.");
    // The result reaches the controller through the main queue, so the flag and the message are
    // checked after the pump.
    scene.pump();
    EXPECT_FALSE(controller->recoveryInFlight());
    EXPECT_EQ(controller->enableError(), "Almost there — turn on Pelmox Helper in Login Items.");

    // The earlier recovery has ended, so this tap starts another. The old message is gone before
    // the new result is known.
    controller->reEnable();
    EXPECT_EQ(recoveries.size(), 2u);
    EXPECT_EQ(controller->enableError(), std::nullopt) << "each tap clears the last message at once";
    // Control came back: no message, and the helper's status switches the layout.
    recoveries[1].complete(std::nullopt);
    // A recovery without a message does not change the layout by itself; the helper's published
    // status does.
    scene.status.set(HelperStatus::enabled());
    scene.pump();
    EXPECT_EQ(controller->enableError(), std::nullopt);
    EXPECT_EQ(controller->section().layout, ChargeLimitLayout::control);

    // A recovery that ends after the popover closed writes nowhere.
    controller->reEnable();
    controller.reset();
    // The third recovery, at index 2, completes after its controller is gone, so the callback and
    // the pumped work must cope without it.
    recoveries[2].complete("late");
    scene.pump();
}

// The two buttons leave by different routes: setup is posted as a notification, while the battery
// settings go through the scene's own hook. Each click must arrive exactly once, and no pump is
// needed.
TEST_F(ChargeLimitControllerTest, ButtonsReachTheApplication) {
    auto controller = scene.makeController();
    int setUpRequests = 0;
    // Held in a local so that the observer is still registered when the button posts.
    auto observer = scene.notifications.addObserver(pelmoxLaunchBatteryControlSetup,
                                                    [&](const Notification&) { ++setUpRequests; });
    controller->setUpBatteryControl();
    controller->openBatterySettings();
    EXPECT_EQ(setUpRequests, 1);
    EXPECT_EQ(scene.batterySettingsOpened, 1);
}

}  // namespace
}  // namespace pelmox
