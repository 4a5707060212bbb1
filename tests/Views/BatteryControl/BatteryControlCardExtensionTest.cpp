// The strip as a widget: coming on screen loads the helper's limit into the gauge, leaving it
// sends a limit still waiting, the compact form leaves out the banner and the error row, outside
// text stays plain, and every text follows the type size.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Support/FakeHelper.h"
#include "Support/QtTestApplication.h"
#include "Views/Shared/BatteryControl/BatteryControlCardExtension.h"
#include "Views/Shared/BatteryControl/BatteryControlModeBanner.h"
#include "Views/Shared/BatteryControl/BatteryControlNoticeRow.h"
#include "Views/Shared/BatteryControl/BatteryControlStripRows.h"
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"
#include "Views/Shared/BatteryControl/PelmoxPillButton.h"
#include "Views/Shared/ActionButton.h"
#include "Platform/PowerManagement/ExternalDisplayProbe.h"
#include "Views/Shared/BatteryControl/ChargeLimitGauge.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

// Builds strips against a fake helper, a virtual clock and a main queue pumped by hand. The
// published helper state is set by the test itself and does not follow from the commands sent, so
// a test that wants the helper's answer shown has to publish it.
class BatteryControlCardExtensionTest : public ::testing::Test {
protected:
    BatteryControlCardExtensionTest() {
        test::qtApplication();
        HelperState state = test::FakeHelper::defaultState();
        state.chargeLimit = 70;
        state.chargeLimitSet = true;  // the person's limit of 70, held
        helperState.set(state);
    }

    // Gives back a strip that is sized but not yet shown, so each test decides when it comes on
    // screen. The inputs put the battery at 64 %, below the limit of 70, on external power and
    // with a full capacity of 5000 mAh; the expected texts and the disabled discharge pill follow
    // from these numbers.
    std::unique_ptr<BatteryControlCardExtension> make(bool compact) {
        BatteryControlStripController::Sources sources;
        sources.clock = clock;
        sources.mainQueue = queue;
        sources.helper.state = &helperState;
        sources.helper.controlProxy = [this] { return std::optional(HelperProxy(link, {})); };
        sources.helper.refreshNow = [] {};
        sources.displays = displays;
        // The second argument is called when a limit is committed; counting the calls shows that
        // one change commits once.
        auto strip = std::make_unique<BatteryControlCardExtension>(std::move(sources), [this] { ++commits; });
        BatteryControlStripInputs inputs;
        inputs.currentCapacity = 64;
        inputs.macOSPercent = 64;
        inputs.currentDrawW = 9;
        inputs.externalConnected = true;
        inputs.maxCapacityMah = 5000;
        inputs.isCompact = compact;
        strip->setInputs(inputs);
        strip->setAttribute(Qt::WA_DontShowOnScreen);
        // Without a height that depends on the width, heightForWidth gives a value that is not
        // positive, and the size hint is used instead.
        strip->resize(380, strip->heightForWidth(380) > 0 ? strip->heightForWidth(380) : strip->sizeHint().height());
        return strip;
    }

    // The limits sent to the helper in the order they were sent, with repeats kept, so a double
    // write shows as a second entry.
    std::vector<int> writes() const {
        std::vector<int> limits;
        for (const HelperRequest& request : helper.requests) {
            if (request.method == HelperMethod::setChargeLimit) limits.push_back(request.percent);
        }
        return limits;
    }

    // The order of the members matters: the fake helper is built with the clock and the link with
    // the helper, so each must come after what it uses.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> queue = std::make_shared<PumpedMainQueue>();
    test::FakeHelper helper{clock};
    std::shared_ptr<HelperLink> link = helper.makeLink();
    Published<std::optional<HelperState>> helperState;
    int commits = 0;
    // Stands in for the display probe, so a test decides whether an external display is connected.
    struct Displays final : ExternalDisplayProbe {
        bool hasExternalDisplay() const override { return connected; }
        bool connected = false;
    };
    std::shared_ptr<Displays> displays = std::make_shared<Displays>();

    std::size_t sent(HelperMethod method) const { return helper.count(method); }
    // Runs work that is due now without letting time pass, so no time-out can fire. The rounds
    // repeat because a reply may queue work that in turn sets a new timer of zero length; a chain
    // longer than eight such rounds would not be finished.
    void settle() {
        for (int round = 0; round < 8; ++round) {
            clock->advance(Duration::zero());
            while (queue->pump() > 0) {
            }
        }
    }
};

TEST_F(BatteryControlCardExtensionTest, ComingOnScreenLoadsTheLimitAndLeavingSendsOneWaiting) {
    auto strip = make(false);
    EXPECT_FALSE(strip->gauge()->isReady()) << "inert until on screen with the helper's state";
    strip->show();
    EXPECT_TRUE(strip->gauge()->isReady());
    EXPECT_EQ(strip->gauge()->limit(), 70);
    EXPECT_EQ(strip->ceilingLabel()->text(), QStringLiteral("Charge ceiling · 3500 mAh"));

    // One step up makes the limit 71, and 71 % of 5000 mAh is the 3550 mAh of the label.
    strip->gauge()->adjust(+1);
    EXPECT_EQ(strip->controller().state().sliderValue, 71);
    EXPECT_EQ(strip->ceilingLabel()->text(), QStringLiteral("Charge ceiling · 3550 mAh")) << "follows before sending";
    clock->advance(300ms);
    queue->pump();
    // Only 300 ms have passed since the change, so the limit is still waiting. Hiding must send it
    // at once, or a change made just before leaving would be lost.
    strip->hide();
    EXPECT_EQ(writes(), std::vector<int>{71});
    EXPECT_EQ(commits, 1);
    // The delayed send would have come due by now; the list still holding one 71 shows that hiding
    // took its place rather than adding to it.
    clock->advance(1s);
    queue->pump();
    EXPECT_EQ(writes(), std::vector<int>{71});
}

TEST_F(BatteryControlCardExtensionTest, TheCompactStripHasNeitherBannerNorErrorRow) {
    for (bool compact : {false, true}) {
        auto strip = make(compact);
        strip->show();
        // The text carries markup on purpose: a label that guessed its format would draw it in
        // bold instead of showing the tags. The compact form gets the same error and must keep the
        // row hidden.
        strip->controller().showTransientCardError("<b>helper</b> said no");
        EXPECT_EQ(strip->modeBanner()->isVisible(), !compact);
        EXPECT_EQ(strip->errorRow()->isVisible(), !compact);
        EXPECT_TRUE(strip->actionRow()->isVisible());
        if (!compact) {
            // On external power with 64 % in the battery and a limit of 70, the strip is charging
            // towards the limit.
            EXPECT_EQ(strip->modeBanner()->mode().kind, BatteryControlMode::Kind::charging);
            EXPECT_EQ(strip->modeBanner()->accessibleName(), QStringLiteral("Charging"));
            EXPECT_EQ(strip->modeBanner()->accessibleDescription(), QStringLiteral("to 70% · now 64%"));
            EXPECT_EQ(strip->errorRow()->label()->textFormat(), Qt::PlainText);
            EXPECT_EQ(strip->errorRow()->label()->text(), QStringLiteral("<b>helper</b> said no"));
        }
        strip->hide();
        EXPECT_FALSE(strip->errorRow()->isVisible());
    }
}

TEST_F(BatteryControlCardExtensionTest, ThePillsShareACompactRowAndCentreOrStackInARegularOne) {
    auto compact = make(true);
    compact->show();
    BatteryControlActionRow& row = *compact->actionRow();
    EXPECT_EQ(row.forceDischarge()->width(), row.topUp()->width());
    EXPECT_EQ(row.forceDischarge()->y(), row.topUp()->y());

    auto regular = make(false);
    regular->show();
    BatteryControlActionRow& wide = *regular->actionRow();
    // The row is resized by hand after the layout of the strip, with the height it asks for at
    // that width, so the switch between the two arrangements can be checked directly.
    wide.resize(500, wide.heightForWidth(500));
    EXPECT_FALSE(wide.isStacked());
    EXPECT_EQ(wide.forceDischarge()->width(), BatteryControlActionRow::regularPillWidth);
    // QRect::right() is the last pixel inside, one less than the edge, hence the extra 1: a pill
    // ending at right() 399 in a row of 500 leaves 100 free, and the left margin must be the same.
    EXPECT_EQ(wide.forceDischarge()->x(), 500 - wide.topUp()->geometry().right() - 1) << "centred";
    wide.resize(300, wide.heightForWidth(300));
    EXPECT_TRUE(wide.isStacked());
    EXPECT_EQ(wide.topUp()->width(), 300);
    EXPECT_GT(wide.topUp()->y(), wide.forceDischarge()->y());
    // The policy is masked because it may hold more than the tab bit, as a strong focus does with
    // its click bit.
    EXPECT_EQ(wide.forceDischarge()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(wide.topUp()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(BatteryControlCardExtensionTest, ThePillsSendTheirCommandsAndTheRowsFollowTheHelper) {
    auto strip = make(false);
    strip->show();
    PelmoxPillButton& topUp = *strip->actionRow()->topUp();
    PelmoxPillButton& discharge = *strip->actionRow()->forceDischarge();
    EXPECT_FALSE(discharge.isEnabled()) << "64 % is below the 70 % limit";
    EXPECT_EQ(discharge.toolTip(), QStringLiteral("Battery is already at or below the 70% limit."));
    ASSERT_TRUE(topUp.isEnabled());
    topUp.click();
    // Lets the command reach the helper before the requests are counted.
    settle();
    EXPECT_EQ(sent(HelperMethod::releaseLimitUntilFullThenRestore), 1u);
    EXPECT_EQ(topUp.text(), QStringLiteral("Topping up to 100%…"));
    EXPECT_FALSE(topUp.isEnabled());

    // Starts from the published state, so the limit of 70 stays in force and gives the target in
    // the headline.
    HelperState state = helperState.get().value();
    state.forceDischargeActive = true;
    state.topUpActive = false;
    helperState.set(state);
    EXPECT_TRUE(strip->dischargeStatusRow()->isVisible());
    EXPECT_FALSE(strip->modeBanner()->isVisible());
    EXPECT_EQ(strip->dischargeStatusRow()->headline()->text(), QStringLiteral("Discharging — 64% → 70%"));
    EXPECT_EQ(discharge.text(), QStringLiteral("Halt Discharge"));

    state.forceDischargeActive = false;
    state.lastDischargeAbortReason = "<i>Stopped</i>: the battery ran hot.";
    // The time of the abort comes from the virtual clock, so to the strip the abort has only just
    // happened, whatever the real time is.
    state.lastDischargeAbortAt = HelperDate::fromWallTime(clock->now());
    helperState.set(state);
    EXPECT_FALSE(strip->dischargeStatusRow()->isVisible());
    ASSERT_TRUE(strip->abortRow()->isVisible());
    EXPECT_EQ(strip->abortRow()->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(strip->abortRow()->label()->text(), QStringLiteral("<i>Stopped</i>: the battery ran hot."));
}

TEST_F(BatteryControlCardExtensionTest, AnExternalDisplayAsksFirstAndTheAnswerStartsTheDischarge) {
    displays->connected = true;
    auto strip = make(false);
    BatteryControlStripInputs inputs = strip->controller().inputs();
    // At 85 % the battery is above the limit of 70, so the discharge pill can be pressed; at the
    // usual 64 % it would be disabled and the question could not come up.
    inputs.currentCapacity = 85;
    strip->setInputs(inputs);
    strip->show();
    PelmoxPillButton& discharge = *strip->actionRow()->forceDischarge();
    ASSERT_TRUE(discharge.isEnabled());
    discharge.click();
    HelperPermissionSheet* dialog = strip->preflightDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Displays and devices will briefly re-sync"));
    // The question has to come before the command: until it is answered, nothing may have gone to
    // the helper.
    EXPECT_EQ(sent(HelperMethod::forceDischarge), 0u);
    dialog->primaryButton()->click();
    settle();
    EXPECT_FALSE(strip->preflightDialog());
    EXPECT_EQ(sent(HelperMethod::forceDischarge), 1u);
    EXPECT_EQ(discharge.text(), QStringLiteral("Starting discharge…"));
}

TEST_F(BatteryControlCardExtensionTest, TheBannerWrapsItsDetailRatherThanCuttingIt) {
    auto strip = make(false);
    strip->show();
    BatteryControlModeBanner& banner = *strip->modeBanner();
    banner.setMode({BatteryControlMode::Kind::supplementing, "trying to charge to 80% · battery 5W out · now 70%"});
    // At 2000 pixels the text fits on one line, which gives the height to compare with. At 220 it
    // must grow taller, and the minimum width must allow 220, or a layout could not make the
    // banner that narrow.
    const int oneLine = banner.heightForWidth(2000);
    EXPECT_GT(banner.heightForWidth(220), oneLine);
    EXPECT_LE(banner.minimumSizeHint().width(), 220);
}

TEST_F(BatteryControlCardExtensionTest, TextsFollowTheTypeSize) {
    QWidget window;
    HostEnvironment environment(window);
    auto strip = make(false);
    // The window becomes the parent while the unique_ptr still owns the strip. This works because
    // the strip is declared after the window and is destroyed first, which takes it out of the
    // window's children before they are deleted.
    strip->setParent(&window);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // Both sizes are read before the change, since the test asks only that they grow and fixes no
    // pixel values.
    const int before = strip->ceilingLabel()->font().pixelSize();
    const int bannerBefore = strip->modeBanner()->heightForWidth(380);
    environment.setDynamicTypeSize(DynamicTypeSize::xxxLarge);
    // Changes of font and layout may arrive as posted events, so these are handled before
    // measuring again.
    QCoreApplication::processEvents();
    EXPECT_GT(strip->ceilingLabel()->font().pixelSize(), before);
    EXPECT_GT(strip->modeBanner()->heightForWidth(380), bannerBefore);
}

}  // namespace
}  // namespace pelmox
