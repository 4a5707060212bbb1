// The section and pill widgets: the layout switching live, the re-enable button while a recovery
// runs, the gate activation over show, hide, fold and destruction, and the pill's spinner ending
// on the handshake's deadline.

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "ChargeLimitScene.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "Views/Popover/ChargeLimitPopoverSection.h"
#include "Views/Popover/ChargeLimitSectionView.h"
#include "Views/Popover/ChargeLimitStatusPillView.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/HelperOutdatedRow.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using gallery::ChargeLimitScene;
using gallery::RecordingStrip;

// Runs the section and pill widgets over a ChargeLimitScene, where the test sets helper status,
// gate, limit, power and time by hand. Each test starts on the adapter at 85% and 0 W with the
// gate paused and a limit of 80, a settled state in which no handshake is pending. A controller
// made by the scene feeds the widgets, and content and pill can share one. Changes to the scene's
// values are checked straight after they are set, finished recoveries after scene.pump(), and
// deadlines by moving the clock with scene.advance().
class ChargeLimitViewsTest : public ::testing::Test {
  protected:
    ChargeLimitViewsTest() {
        test::qtApplication();
        // The percentage comes before the watts here: 85% and 0 W.
        scene.power.set(ChargeLimitScene::reading(true, 85, 0));
        scene.setGate(ChargeGateState::paused);
        scene.setLimit(80);
        settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    }

    static void show(QWidget& widget) {
        // Children report isVisible() only once their top-level widget is shown, so the visibility
        // checks need a real show(), kept off the screen by this attribute.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(340, widget.sizeHint().height());
        widget.show();
    }

    // The order matters: the defaults live in the directory, the settings are built on the
    // defaults and the scene on the settings, and they are destroyed in reverse.
    test::TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    ChargeLimitScene scene{settings};
};

TEST_F(ChargeLimitViewsTest, TheLayoutFollowsTheHelperLive) {
    // The factory writes to this by reference, so it is declared before the view and outlives it.
    // The strip keeps the onCommit it is given, which lets the test play the part of a user's
    // commit.
    RecordingStrip* strip = nullptr;
    auto controller = scene.makeController();
    ChargeLimitSectionView view(controller, [&](std::function<void()> onCommit) {
        strip = new RecordingStrip(std::move(onCommit));
        return strip;
    });
    show(view);
    ASSERT_EQ(view.shownLayout(), ChargeLimitLayout::systemLimit);
    EXPECT_EQ(view.valueLabel()->text(), QStringLiteral("80%"));
    EXPECT_EQ(view.sublineLabel()->text(),
              QStringLiteral("Apple is keeping you at 80% — charging will resume below 75%."));
    EXPECT_TRUE(view.setUpButton()->isVisible());
    EXPECT_TRUE(view.batterySettingsButton()->isVisible());

    scene.status.set(HelperStatus::enabled());
    ASSERT_EQ(view.shownLayout(), ChargeLimitLayout::control);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(view.strip(), strip);
    EXPECT_FALSE(view.outdatedRow()->isVisible());
    EXPECT_EQ(strip->last.chargePaused, true);
    EXPECT_EQ(strip->last.macOSPercent, 85);
    scene.stalePhase.set(StaleHelperPhase::failed);
    EXPECT_TRUE(view.outdatedRow()->isVisible());
    EXPECT_EQ(view.outdatedRow()->phase(), StaleHelperPhase::failed);

    // The strip's commit stamps the handshake the pill shows.
    strip->onCommit();
    // The held gate and 0 W already agree, so only the commit's stamp can bring up this label.
    EXPECT_EQ(controller->pill().text, "Applying…");

    // Both changes are needed: a disabled helper that was never approved would give the
    // systemLimit layout.
    scene.status.set(HelperStatus::disabled());
    scene.approveHelperBefore(true);
    ASSERT_EQ(view.shownLayout(), ChargeLimitLayout::reEnable);
    EXPECT_EQ(view.messageLabel()->text(),
              QStringLiteral("Advanced battery control is paused — likely an app update invalidated the prior "
                             "approval."));
    EXPECT_FALSE(view.errorLabel()->isVisible());
}

TEST_F(ChargeLimitViewsTest, TheReEnableButtonShowsARecoveryInFlightAndIgnoresTaps) {
    scene.approveHelperBefore(true);
    // Recoveries now stay in heldRecoveries until the test completes them, which keeps the
    // in-flight state open for checking.
    scene.holdRecoveries();
    auto& recoveries = scene.heldRecoveries;
    ChargeLimitSectionView view(scene.makeController());
    show(view);
    ActionButton* button = view.reEnableButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(view.reEnableSpinner()->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(recoveries.size(), 1u);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(view.reEnableSpinner()->isVisible());
    // The first recovery is still running, so a second click must not start another.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(recoveries.size(), 1u);

    // The outcome is text to show, here a next step for the user; it appears in the error label
    // once the pump has delivered it.
    recoveries[0].complete("Opened Login Items — turn on Pelmox Helper there to finish.");
    scene.pump();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(view.reEnableSpinner()->isVisible());
    EXPECT_TRUE(view.errorLabel()->isVisible());
    EXPECT_EQ(view.errorLabel()->text(),
              QStringLiteral("Opened Login Items — turn on Pelmox Helper there to finish."));
}

TEST_F(ChargeLimitViewsTest, GateActivationIsBalancedOverShowHideFoldAndDestruction) {
    auto& reader = *scene.gateReading;
    auto controller = scene.makeController();
    // The section's content and its header's pill each show the gate on their own.
    const std::vector<std::function<std::unique_ptr<QWidget>()>> watchers = {
        [&] { return std::make_unique<ChargeLimitSectionView>(controller); },
        [&] { return std::make_unique<ChargeLimitStatusPillView>(controller); }};
    for (const auto& makeWatcher : watchers) {
        // Both watchers share one reader, so the counts are compared with where this round began.
        const int activations = reader.activations;
        const int deactivations = reader.deactivations;
        auto view = makeWatcher();
        EXPECT_FALSE(reader.active) << "not on screen yet";
        show(*view);
        EXPECT_EQ(reader.activations, activations + 1);
        view->hide();
        EXPECT_EQ(reader.deactivations, deactivations + 1);
        view->show();
        EXPECT_EQ(reader.activations, activations + 2);
        view.reset();
        EXPECT_EQ(reader.deactivations, deactivations + 2) << "destroyed while shown";
    }

    // Folding the section destroys its content; its header's pill keeps the gate watched.
    auto* section = makeChargeLimitCollapsibleSection(controller, {}, settings, true);
    std::unique_ptr<CollapsibleSection> owner(section);
    show(*section);
    // The two rounds above made four activations. Content and pill are now both shown, yet the
    // count rises by one only: the reader is switched on for the first holder and off after the
    // last.
    EXPECT_EQ(reader.activations, 5);
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.insert("chargeLimit"); });
    // Runs what folding has posted, so that a deletion left to the event loop is done before the
    // checks.
    test::processPostedEvents();
    // This tells of the content's activation alone; the pill's is not included, which is why the
    // reader can still be active.
    EXPECT_FALSE(controller->holdsGateActivation());
    EXPECT_TRUE(reader.active) << "the folded section's pill still shows the gate";
    settings.settings.modify([](PelmoxSettings& record) { record.collapsedSections.clear(); });
    EXPECT_TRUE(controller->holdsGateActivation());
    // Hiding the section releases content and pill together, so the reader sees a single
    // deactivation, its fifth.
    section->hide();
    EXPECT_EQ(reader.deactivations, 5);
    section->show();
    EXPECT_EQ(reader.activations, 6);
    owner.reset();
    EXPECT_EQ(reader.deactivations, 6);
    EXPECT_FALSE(reader.active);
}

TEST_F(ChargeLimitViewsTest, ThePillsSpinnerEndsOnTheDeadlineWithNothingElseChanging) {
    auto controller = scene.makeController();
    ChargeLimitStatusPillView pill(controller);
    show(pill);
    EXPECT_EQ(pill.text(), QStringLiteral("Limited at 80%"));
    EXPECT_FALSE(pill.showsSpinner());

    controller->chargeLimitCommitted();
    EXPECT_EQ(pill.text(), QStringLiteral("Applying…"));
    EXPECT_TRUE(pill.showsSpinner());
    EXPECT_TRUE(pill.spinner().isSpinning());
    // 3 s lies inside the 4 s commit window. The next step lands exactly on its end, which already
    // counts as over, and since only the clock has moved, the pill has to redraw itself from its
    // own deadline.
    scene.advance(3s);
    EXPECT_TRUE(pill.showsSpinner());
    scene.advance(1s);
    EXPECT_FALSE(pill.showsSpinner()) << "the deadline re-rendered the pill";
    EXPECT_FALSE(pill.spinner().isSpinning());
    EXPECT_EQ(pill.text(), QStringLiteral("Limited at 80%"));
}

TEST_F(ChargeLimitViewsTest, TheOutdatedRowNamesItsPhase) {
    HelperOutdatedRow row(StaleHelperPhase::none);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Updating Pelmox's helper to the new version…"));
    // symbolName() is compared by its characters, as comparing the pointers would prove nothing
    // about the name.
    EXPECT_STREQ(HelperOutdatedRow::symbolName(StaleHelperPhase::none), "arrow.triangle.2.circlepath");
    // Changing the phase on the existing row must also renew its accessible name, or a screen
    // reader would go on announcing the update after it failed.
    row.setPhase(StaleHelperPhase::failed);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Pelmox's helper is still from an older version. Use Reset Helper "
                                                   "in Settings, or restart your Mac."));
    EXPECT_STREQ(HelperOutdatedRow::symbolName(StaleHelperPhase::failed), "exclamationmark.triangle.fill");
}

}  // namespace
}  // namespace pelmox
