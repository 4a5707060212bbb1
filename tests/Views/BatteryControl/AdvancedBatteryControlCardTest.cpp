// The advanced battery-control card on a virtual clock against a fake helper: the manual top-up
// and its messages, the slider settings, and what the card shows with the helper enabled and
// not.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "Support/FakeHelper.h"
#include "Support/QtTestApplication.h"
#include "Support/ViewModelFixture.h"
#include "ViewModels/BatteryControl/AdvancedBatteryControlCardController.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlCardView.h"
#include "Views/Shared/BatteryControl/AdvancedBatteryControlParts.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;
using test::FakeHelper;
using Card = AdvancedBatteryControlCardController;

// Holds everything the card controller reads as plain values a test can change at any moment: the
// helper's status and state, the rules' heat pause, and the switches for control and sandbox.
// Commands travel through a real link to the fake helper, which records them. Time moves only
// through pass, so time-outs are exact and no test waits for real.
class AdvancedBatteryControlCardTest : public test::ViewModelFixture {
protected:
    // The Qt application must exist before a test makes a widget. Status and state are set before
    // the card is built, so the card starts with an enabled helper and a known state. The sources
    // keep pointers into this fixture, which is why the card is the last member: it is destroyed
    // before what it points to.
    AdvancedBatteryControlCardTest() {
        test::qtApplication();
        makeViewModel();
        status.set(HelperStatus::enabled());
        helperState.set(FakeHelper::defaultState());
        Card::Sources sources;
        sources.viewModel = viewModel.get();
        sources.settings = &settings;
        sources.notifications = &notifications;
        sources.clock = clock;
        sources.mainQueue = mainQueue;
        sources.helper.status = &status;
        sources.helper.state = &helperState;
        sources.helper.heatPause = &heatPause;
        // The switch is read on every call rather than copied here, so a test can flip it after
        // the card is built. The sandbox source works the same way.
        sources.helper.controlAvailable = [this] { return controlAvailable; };
        sources.helper.proxy = [this] { return std::optional(HelperProxy(link, [](const HelperLinkFailure&) {})); };
        sources.sandboxEnabled = [this] { return sandbox; };
        sources.batteryControlAvailable = [] { return true; };
        card = std::make_shared<Card>(std::move(sources));
    }

    // Advances in steps of at most 100 ms and empties the main queue after each, so work queued by
    // one timer runs before later timers come due. The last step is shortened: pass(250ms) moves
    // 100, 100 and 50 ms. A zero or negative span does nothing, which the refusal test relies on.
    void pass(Duration span) {
        for (Duration gone{}; gone < span; gone += 100ms) {
            clock->advance(std::min<Duration>(100ms, span - gone));
            while (mainQueue->pump() > 0) {
            }
        }
    }

    // Copies the current state and changes one flag, so the other fields stay as they were. The
    // state must hold a value, because the optional is dereferenced unchecked.
    void reportTopUp(bool active) {
        HelperState state = *helperState.get();
        state.topUpActive = active;
        helperState.set(state);
    }

    std::size_t topUpsSent() const { return helper.count(HelperMethod::releaseLimitUntilFullThenRestore); }
    std::string detail() const { return card->manualTile().detail; }

    FakeHelper helper{clock};
    std::shared_ptr<HelperLink> link = helper.makeLink();
    Published<HelperStatus> status{HelperStatus::disabled()};
    Published<std::optional<HelperState>> helperState;
    Published<std::optional<HeatPauseHold>> heatPause;  // the rules' pause, through the manager
    bool controlAvailable = true;
    bool sandbox = false;
    std::shared_ptr<Card> card;
};

TEST_F(AdvancedBatteryControlCardTest, AManualTopUpRunsUntilTheHelperReportsItsEnd) {
    // The reply is held back for a second, so the checks right after the call see the card before
    // the helper has answered.
    helper.defaultDelay = 1s;
    card->invokeManualTopUp();
    // Running at once, before any reply, and no second request from a second look.
    EXPECT_EQ(detail(), "Topping up…");
    EXPECT_TRUE(card->manualTile().disabled);
    EXPECT_EQ(card->manualTile().icon, "bolt.badge.clock.fill");
    // This passes the reply at 1 s. An accepted request alone does not end the waiting: the
    // request flag stays set until the helper's state reports the top-up.
    pass(1200ms);
    EXPECT_EQ(topUpsSent(), 1u);
    EXPECT_TRUE(card->manualTopUpRequested());
    // The report takes over from the request: the flag drops, but the tile keeps its running text
    // because the helper now says the top-up is active.
    reportTopUp(true);
    EXPECT_FALSE(card->manualTopUpRequested());
    pass(30s);  // the helper's own report keeps it running past every time-out
    EXPECT_EQ(detail(), "Topping up…");
    reportTopUp(false);
    EXPECT_EQ(detail(), "Top up now");
    EXPECT_FALSE(card->manualTile().disabled);
}

// Clicking the Manual tile in a scrolling dashboard: the tile goes out of use and lets go of the
// focus instead of handing it to a control far below, so the view stays where it is.
TEST_F(AdvancedBatteryControlCardTest, ClickingTheManualTileKeepsTheScrolledViewInPlace) {
    // When a focused widget is disabled, Qt hands the focus to the next one in the chain, and a
    // scroll area scrolls to a child that gets the focus this way. The 3000 pixels of spacing put
    // the lower button far outside the 700 pixel high window, so a handed-over focus would show as
    // a jump.
    QScrollArea area;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* view = new AdvancedBatteryControlCardView(card);
    view->setMinimumHeight(600);
    column->addWidget(view);
    column->addSpacing(3000);
    auto* below = new QPushButton(QStringLiteral("Below"));
    column->addWidget(below);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(460, 700);
    area.show();
    // Keyboard focus needs an active window; without one the tile would not really hold the focus
    // and the test would prove nothing.
    QApplication::setActiveWindow(&area);
    test::processPostedEvents();
    view->manualTile()->setFocus(Qt::MouseFocusReason);
    // The position is noted after the focus is set, so any scrolling caused by that is not blamed
    // on the click.
    const int scrolled = area.verticalScrollBar()->value();
    QTest::mouseClick(view->manualTile(), Qt::LeftButton);
    test::processPostedEvents();
    EXPECT_TRUE(card->manualTile().disabled) << "the top-up runs";
    EXPECT_FALSE(view->manualTile()->isEnabled());
    EXPECT_FALSE(below->hasFocus());
    EXPECT_EQ(area.verticalScrollBar()->value(), scrolled);
}

TEST_F(AdvancedBatteryControlCardTest, ARefusalOrASilentHelperWithdrawsTheRequestForThreeSeconds) {
    struct Case {
        const char* name;
        bool refuses;
        std::optional<Duration> delay;
        Duration until;  // when the message appears
    };
    // The rows are the three ways a request can fail to become a top-up. A refusal shows at once,
    // a delay without a value means no reply comes and the start time-out applies, and a reply
    // without a later state report runs into the accepted time-out.
    const Case cases[] = {
        {"refused", true, 0s, 0s},
        {"never answered", false, std::nullopt, Card::topUpStartTimeout},
        {"accepted, never reported", false, 0s, Card::topUpAcceptedTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one helper and one card, so the refusal of the first row has to be
        // cleared or the later rows would be refused as well.
        helper.refusals.clear();
        if (c.refuses) helper.refusals[HelperMethod::releaseLimitUntilFullThenRestore] = std::nullopt;
        helper.defaultDelay = c.delay;
        card->invokeManualTopUp();
        // Stops 200 ms short of the message. For the refusal this is pass(-200ms), which moves
        // nothing, so the running text is checked only for the rows with a time-out.
        pass(c.until - 200ms);
        if (c.until > 0s) {
            EXPECT_EQ(detail(), "Topping up…");
        }
        // Now 200 ms past a time-out, or 400 ms past a refusal. Another 2500 ms makes 2.7 or 2.9
        // s, still inside the three seconds, and the final 500 ms makes 3.2 or 3.4 s, when the
        // text is gone. That also leaves the tile idle for the next row.
        pass(400ms);
        EXPECT_EQ(detail(), "Couldn’t start — try again");
        EXPECT_FALSE(card->manualTopUpRequested());
        EXPECT_FALSE(card->manualTile().disabled);
        pass(2500ms);
        EXPECT_EQ(detail(), "Couldn’t start — try again");
        pass(500ms);
        EXPECT_EQ(detail(), "Top up now");
    }
}

TEST_F(AdvancedBatteryControlCardTest, WithoutControlOrInTheSandboxNothingIsSent) {
    controlAvailable = false;
    card->invokeManualTopUp();
    EXPECT_EQ(detail(), "Reconnecting — try again");
    EXPECT_FALSE(card->manualTopUpRequested());
    pass(1s);
    // The same text again does not extend it: it goes three seconds after the first.
    card->invokeManualTopUp();
    // This is 3.1 s after the first message but only 2.1 s after the second, so a message whose
    // time had been restarted would still be showing.
    pass(2100ms);
    EXPECT_EQ(detail(), "Top up now");
    sandbox = true;
    controlAvailable = true;
    card->invokeManualTopUp();
    EXPECT_EQ(detail(), Card::simulatedMessage);
    // A different text gets its own full three seconds.
    pass(1s);
    sandbox = false;
    controlAvailable = false;
    card->invokeManualTopUp();
    // The simulated message began 3.5 s ago and the new one 2.5 s ago. If the first one's timer
    // still counted, it would have cleared the new text by now.
    pass(2500ms);
    EXPECT_EQ(detail(), "Reconnecting — try again");
    pass(600ms);
    EXPECT_EQ(detail(), "Top up now");
    // One more second gives a late request time to arrive before the count is taken.
    pass(1s);
    EXPECT_EQ(topUpsSent(), 0u);
}

TEST_F(AdvancedBatteryControlCardTest, SlidersStoreAndSaveOnlyNewWholeValuesWithinTheirRanges) {
    AdvancedBatteryControlCardView view(card);
    // Moving the widget rather than calling the controller covers the whole path: slider,
    // controller, stored setting and back to the value label.
    view.thresholdSlider()->setValue(44);
    EXPECT_EQ(settings.settings.get().heatProtectionThresholdC, 44);
    EXPECT_EQ(view.thresholdValue()->text(), QStringLiteral("44°C"));
    card->setHysteresis(31.4);  // raised into 1...10, then the maximum
    EXPECT_EQ(settings.settings.get().heatProtectionHysteresisC, 10);
    // The resume point is the threshold less the hysteresis: 44 - 10 = 34.
    EXPECT_EQ(view.resumeLabel()->text(), QStringLiteral("resume below 34°C"));
    // A value below the range is lifted to its lowest step, so 0.2 is stored as 1 and not rounded
    // to 0.
    card->setSailingBand(0.2);
    EXPECT_EQ(settings.settings.get().batteryControlSailingBand, 1);
    EXPECT_EQ(view.sailingBandSlider()->accessibleDescription(), QStringLiteral("1 percent"));
}

TEST_F(AdvancedBatteryControlCardTest, TheCardShowsItsSectionsOnlyWhileTheHelperIsEnabled) {
    // The status changes once before the view is made and once while it is showing, so both the
    // first layout and the live update are covered.
    status.set(HelperStatus::requiresApproval());
    AdvancedBatteryControlCardView view(card);
    view.resize(420, 600);
    view.show();
    EXPECT_FALSE(view.sections()->isVisible());
    EXPECT_EQ(view.helperDisabledText()->text(), QStringLiteral("Set up Battery Control to use these rules."));
    int setups = 0;
    const auto watch = notifications.addObserver("PelmoxLaunchBatteryControlSetup", [&](const Notification&) { ++setups; });
    // The row only posts a notification; whoever observes it opens the setup, so the test listens
    // in that place.
    view.helperDisabledRow()->click();
    EXPECT_EQ(setups, 1);

    status.set(HelperStatus::enabled());
    EXPECT_TRUE(view.sections()->isVisible());
    EXPECT_FALSE(view.helperDisabledRow()->isVisible());
    EXPECT_EQ(view.chip()->text(), QStringLiteral("ARMED"));
    // Only the heat pause flag differs from the state before, so the changed chip can come from
    // nothing else.
    HelperState paused = *helperState.get();
    paused.heatPauseActive = true;
    helperState.set(paused);
    EXPECT_EQ(view.chip()->text(), QStringLiteral("PAUSED"));
    EXPECT_TRUE(view.chip()->filled());
}

// The rules pause charging through the helper's limit, which leaves the helper's own flag off:
// the chip still reads "PAUSED" for as long as the pause holds.
TEST_F(AdvancedBatteryControlCardTest, TheRulesHeatPauseReadsPaused) {
    status.set(HelperStatus::enabled());
    AdvancedBatteryControlCardView view(card);
    view.resize(420, 600);
    view.show();
    EXPECT_EQ(view.chip()->text(), QStringLiteral("ARMED"));
    // The helper's state is left untouched here, so the chip has to follow this second source by
    // itself, both when the pause is set and when it is cleared.
    heatPause.set(HeatPauseHold{80});
    EXPECT_EQ(view.chip()->text(), QStringLiteral("PAUSED"));
    heatPause.set(std::nullopt);
    EXPECT_EQ(view.chip()->text(), QStringLiteral("ARMED"));
}

TEST_F(AdvancedBatteryControlCardTest, TheSparklineShowsFromTwoReadingsWithATemperature) {
    AdvancedBatteryControlCardView view(card);
    view.resize(420, 600);
    view.show();
    const auto sample = [](double seconds, std::optional<double> temperature) {
        PowerSample made;
        made.timestamp = at(seconds);
        made.temperatureC = temperature;
        return made;
    };
    // The cache is keyed by time scale and the card shows the scale from the settings, so the
    // samples must be stored under that same key to be seen.
    const HistoryTimeScale scale = settings.settings.get().historyTimeScale;
    // Three samples, but only the one at 31.0 counts: a missing temperature and a temperature of 0
    // are both taken as no reading. One reading is too few for a line, so the placeholder stays.
    viewModel->historicalCache.set({{scale, PowerSampleList({sample(0, 31.0), sample(30, std::nullopt), sample(60, 0)})}});
    EXPECT_TRUE(view.placeholderLabel()->isVisible());
    EXPECT_FALSE(view.chart()->isVisible());
    viewModel->historicalCache.set({{scale, PowerSampleList({sample(0, 31.0), sample(90, 38.4)})}});
    EXPECT_FALSE(view.placeholderLabel()->isVisible());
    EXPECT_TRUE(view.chart()->isVisible());
    EXPECT_EQ(view.sparklineValue()->text(), QStringLiteral("38.4°"));
    // The readings lie 90 seconds apart, which the description gives as 1 minute: the span is cut
    // to whole minutes, not rounded up.
    EXPECT_EQ(view.chart()->accessibleDescription(),
              QStringLiteral("Currently 38.4 degrees Celsius, range 31.0 to 38.4 over 1 minutes"));
    EXPECT_EQ(view.scaleLabel()->text(), QStringLiteral("10m"));
    test::processPostedEvents();
    ASSERT_GT(view.sparkline()->width(), 40);
    // Grabbing forces the sparkline to paint, which fills the list of drawn labels that is checked
    // next.
    view.sparkline()->grab();
    // Degree labels first (the data's middle 34.7 ± 4.2), then four clock-time ticks.
    ASSERT_EQ(view.sparkline()->drawnLabels().size(), 7u);
    // The axis ends half a degree beyond the readings here: 34.7 + 4.2 = 38.9 at the top and 34.7
    // - 4.2 = 30.5 at the bottom, with one label between them.
    EXPECT_EQ(view.sparkline()->drawnLabels()[0], "38.9°");
    EXPECT_EQ(view.sparkline()->drawnLabels()[2], "30.5°");
}

}  // namespace
}  // namespace pelmox

namespace pelmox {
namespace {

// The Calendar and Geofence tiles open their rule popovers in place (no trip to the settings);
// what the popovers write is saved at once and the tiles count it.
TEST_F(AdvancedBatteryControlCardTest, RuleTilesOpenTheirPopoversAndEditsReachTheSettings) {
    AdvancedBatteryControlCardView view(card);
    // The view counts as visible to Qt without a window appearing on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    int settingsOpened = 0;
    const auto watch = notifications.addObserver("PelmoxOpenSettings", [&](const Notification&) { ++settingsOpened; });

    view.calendarTile()->click();
    TopOffRulesPopover* calendar = view.rulesPopover();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->objectName(), QStringLiteral("CalendarRulesPopover"));
    EXPECT_TRUE(calendar->windowFlags().testFlag(Qt::Popup));
    calendar->startAdding();
    auto* sheet = dynamic_cast<CalendarRuleSheet*>(calendar->sheet());
    ASSERT_NE(sheet, nullptr);
    sheet->titleField().setText(QStringLiteral("Flight"));
    sheet->addButton().click();
    EXPECT_EQ(settings.settings.get().smartTopOffRules.size(), 1u);
    EXPECT_FALSE(calendar->isAdding());

    // The discard question inside the popup leaves the popup and its sheet up.
    calendar->startAdding();
    // The sheet is fetched again for the second round; the pointer from the first belongs to a
    // sheet that was closed when its rule was added.
    sheet = dynamic_cast<CalendarRuleSheet*>(calendar->sheet());
    ASSERT_NE(sheet, nullptr);
    sheet->titleField().setText(QStringLiteral("Demo"));
    sheet->cancelButton().click();
    test::processPostedEvents();
    ASSERT_NE(sheet->discardAlert(), nullptr);
    EXPECT_TRUE(calendar->isVisible());
    // The button is found by its text, so a change of that wording makes the loop click nothing
    // and the question stays open.
    for (QAbstractButton* button : sheet->discardAlert()->buttons()) {
        if (button->text() == QStringLiteral("Keep Editing")) button->click();
    }
    test::processPostedEvents();
    // Comparing with the earlier pointer shows that the same popover survived the question, not
    // that a new one was opened in its place.
    ASSERT_EQ(view.rulesPopover(), calendar);
    EXPECT_TRUE(calendar->isAdding());
    EXPECT_EQ(sheet->titleField().text(), QStringLiteral("Demo"));
    calendar->doneButton().click();
    test::processPostedEvents();
    EXPECT_EQ(view.rulesPopover(), nullptr);

    view.geofenceTile()->click();
    ASSERT_NE(view.rulesPopover(), nullptr);
    EXPECT_EQ(view.rulesPopover()->objectName(), QStringLiteral("GeofenceRulesPopover"));
    // The calendar rule saved above does not count here, since the counter looks only at places.
    EXPECT_EQ(view.rulesPopover()->counter().text(), QStringLiteral("0 of 1"));
    EXPECT_EQ(settingsOpened, 0);
}

}  // namespace
}  // namespace pelmox
