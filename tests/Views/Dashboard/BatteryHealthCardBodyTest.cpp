/*
 * Drives the battery health card over the fixture's view model and reads back its labels,
 * visibility and chart models. Readings enter through the view model's update, logged days through
 * setCapacityLog or a followed Published log, and the user's choice through ScriptedAlerts, which
 * needs its answer queued before the click that asks. A confirmed replacement goes to a callback
 * if one is given; the epoch test gives none and finds the result in the database attached to the
 * view model, once finishLoads has run. The card is never shown on a screen, so visibility is
 * asked relative to the card.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>

#include "Models/History/UnixTime.h"
#include "Platform/Files/Paths.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/PelmoxDatabase.h"
#include "Support/QtTestApplication.h"
#include "Support/ScriptedAlerts.h"
#include "Support/ViewModelFixture.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Dashboard/BatteryHealthCardBody.h"
#include "Views/Dashboard/DashboardCardBodies.h"
#include "Views/Shared/CellHealthView.h"
#include "Views/Shared/LocaleDates.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The nominal capacity is derived so that it agrees with the health: health percent of the 5000
// mAh design is health times 50, so 87.5 gives 4375. The cast drops any fraction.
CapacityLogEntry cardLogDay(WallTime at, double health, std::int64_t cycles) {
    CapacityLogEntry entry;
    entry.timestamp = at;
    entry.healthPct = health;
    entry.cycleCount = cycles;
    entry.designCapacity_mAh = 5000;
    entry.nominalCapacity_mAh = static_cast<std::int64_t>(health * 50);
    return entry;
}

// The card over the fixture's view model, in the English (US) locale and UTC.
class BatteryHealthCardBodyTest : public test::ViewModelFixture {
  protected:
    // Qt's default locale is global to the process and applies to QLocale objects
    // default-constructed later, so it is set before a test builds its card.
    BatteryHealthCardBodyTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Puts back the system's locale, not a remembered one, so that later tests in the same process
    // do not inherit the English (US) setting.
    ~BatteryHealthCardBodyTest() override { QLocale::setDefault(QLocale::system()); }

    // The card borrows the fixture's alerts by pointer, so it must not outlive the fixture; the
    // tests keep it in a local variable. Without a callback a confirmed replacement reaches the
    // view model's database instead.
    std::unique_ptr<BatteryHealthCardBody> makeCard(std::function<void()> markReplaced = {}) {
        BatteryHealthCardBody::Services services;
        services.alerts = &alerts;
        services.markBatteryReplaced = std::move(markReplaced);
        return std::make_unique<BatteryHealthCardBody>(*viewModel, std::move(services));
    }

    PowerState batteryReading(std::int64_t cycles) const {
        PowerState state = reading(clock->now());
        // The quote and the SQL text must come back from the database character for character; a
        // statement with the serial pasted into it would end at the quote.
        state.batterySerial = "F8Y'; DROP TABLE battery_epochs; --";
        state.cycleCount = cycles;
        state.maxCapacity_mAh = 4250;
        state.designCapacity_mAh = 5000;
        // Kept different from 4250 / 5000 = 85 so that a test can tell the reported health from
        // the computed one.
        state.batteryHealth = 87;
        return state;
    }

    // Qt needs its application object before the first widget, so the fixture obtains it before a
    // test can make a card.
    QApplication& application = test::qtApplication();
    test::ScriptedAlerts alerts;
};

TEST_F(BatteryHealthCardBodyTest, ConfirmWritesTheEpochOnceAndCancelDoesNot) {
    int writes = 0;
    const auto card = makeCard([&] { ++writes; });
    // The answer is the index of the button pressed. It is queued first because the click asks at
    // once: the count is checked right after it, with no event processing between.
    alerts.answerNext(1);  // Cancel
    card->replaceButton().click();
    EXPECT_EQ(writes, 0);
    alerts.answerNext(0);  // Got new battery
    card->replaceButton().click();
    EXPECT_EQ(writes, 1);
    // Both clicks must have asked, the cancelled one too. This is an assertion that stops the test
    // because the next check indexes the second alert.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].message, "Mark a new battery?");
    EXPECT_EQ(card->replaceButton().toolTip().toStdString(), BatteryHealthCardModel::replaceHelp);
    EXPECT_EQ(card->replaceButton().focusPolicy(), Qt::StrongFocus);
}

TEST_F(BatteryHealthCardBodyTest, ConfirmingOpensANewEpochInTheHistoryFile) {
    // The test shares ownership of the database with the view model, so it can read the epochs
    // back directly, not just through the card.
    const auto store = std::make_shared<PelmoxDatabase>(Paths::underRoot(dir / "home"), notifications);
    viewModel->setDatabase(store);
    // The reading has to come before the click: the epoch takes its serial and its baseline of 312
    // cycles from it.
    viewModel->update(batteryReading(312), PowerMonitor::HistorySnapshot::empty, false);
    const auto card = makeCard();
    EXPECT_EQ(card->identityTitle().text().toStdString(), "Battery tracking");
    // isVisible would be false for any child of a card that was never shown; isVisibleTo tells
    // whether the child would appear if the card did.
    EXPECT_FALSE(card->identitySubtitle().isVisibleTo(card.get()));

    alerts.answerNext(1);
    card->replaceButton().click();
    // Lets pending work finish before the absence is checked; otherwise an epoch written late
    // would go unnoticed.
    finishLoads();
    EXPECT_FALSE(store->epochs().currentBatteryEpoch().has_value());

    alerts.answerNext(0);
    card->replaceButton().click();
    finishLoads();
    const auto stored = store->epochs().currentBatteryEpoch();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->source, BatteryEpochSource::manual);
    EXPECT_EQ(stored->serial, "F8Y'; DROP TABLE battery_epochs; --");
    EXPECT_EQ(stored->baselineCycleCount, 312);
    // Formats the stored moment rather than the clock's, so the title is compared with the very
    // date that was saved.
    const std::string today = localeShortDate(stored->firstSeen);
    EXPECT_EQ(card->identityTitle().text().toStdString(), "New battery since " + today);
    EXPECT_EQ(card->identitySubtitle().text().toStdString(), "0 cycles on this battery");

    // One cycle past the baseline, 313 - 312 = 1, which also needs the singular wording.
    viewModel->update(batteryReading(313), PowerMonitor::HistorySnapshot::empty, false);
    EXPECT_EQ(card->identitySubtitle().text().toStdString(), "1 cycle on this battery");
}

TEST_F(BatteryHealthCardBodyTest, FollowsTheReadingCellsAndLog) {
    const auto card = makeCard();
    EXPECT_FALSE(card->cells().isVisibleTo(card.get()));
    EXPECT_FALSE(card->breakdown().isVisibleTo(card.get()));

    viewModel->update(batteryReading(312), PowerMonitor::HistorySnapshot::empty, false);
    // 87 from the reading against 4250 / 5000 = 85 raw.
    EXPECT_TRUE(card->breakdown().isVisibleTo(card.get()));
    EXPECT_EQ(card->breakdown().text().toStdString(), "87% Apple · 85% raw");
    // A reading alone gives no trend to draw, so both charts hold a placeholder with the present
    // figure.
    EXPECT_TRUE(card->healthTrend().model().showsPlaceholder());
    EXPECT_EQ(card->healthTrend().model().placeholderValueText(), "87.0%");
    EXPECT_EQ(card->cycleTrend().model().placeholderValueText(), "312");

    // Two days, 86,400 seconds apart, are enough for a trend. The cycle text then comes from the
    // last logged day, 305, and no longer from the reading's 312.
    card->setCapacityLog({cardLogDay(at(0), 88, 300), cardLogDay(at(86'400), 87.5, 305)});
    EXPECT_FALSE(card->healthTrend().model().showsPlaceholder());
    EXPECT_EQ(card->cycleTrend().model().currentValueText(), "305");

    // The other figures stay those of a working battery, so the installed flag alone must hide the
    // identity row.
    PowerState noBattery = batteryReading(0);
    noBattery.batteryInstalled = false;
    viewModel->update(noBattery, PowerMonitor::HistorySnapshot::empty, false);
    EXPECT_FALSE(card->identityRow().isVisibleTo(card.get()));
}

// The card's texts a person sees.
QStringList shownTexts(const QWidget& card) {
    QStringList shown;
    for (auto* label : card.findChildren<TokenLabel*>()) {
        // Hidden labels can still hold text from an earlier state, so visibility is checked up
        // through the parents as far as the card.
        if (label->isVisibleTo(&card) && !label->text().isEmpty()) shown << label->text();
    }
    return shown;
}

// A Mac without a battery reads a health and a cycle count of 0: the card shows neither as the
// present figure. Without history it says there is no battery; with the history of a battery
// since removed, it shows that battery's trend and says whose it is.
TEST_F(BatteryHealthCardBodyTest, AMacWithoutABatterySaysSoAndShowsNoPresentFigures) {
    const auto card = makeCard();
    PowerState none = batteryReading(0);
    none.batteryInstalled = false;
    none.phase = PowerPhase::noBattery;
    none.batteryHealth = 0;
    none.maxCapacity_mAh = 0;
    none.designCapacity_mAh = 0;
    viewModel->update(none, PowerMonitor::HistorySnapshot::empty, false);
    QStringList shown = shownTexts(*card);
    SCOPED_TRACE(shown.join(QStringLiteral(" | ")).toStdString());
    EXPECT_EQ(shown.count(QStringLiteral("No battery installed.")), 2) << "under both trends";
    EXPECT_FALSE(shown.contains(QStringLiteral("0.0%")));
    EXPECT_FALSE(shown.contains(QStringLiteral("0")));
    EXPECT_FALSE(shown.contains(QString::fromUtf8(BatteryTrendModel::placeholderNote)));

    // No new reading is sent: the card must remember that the battery is absent and switch its
    // wording when the log arrives.
    card->setCapacityLog({cardLogDay(at(0), 96.5, 86), cardLogDay(at(86'400), 96.4, 87)});
    shown = shownTexts(*card);
    SCOPED_TRACE(shown.join(QStringLiteral(" | ")).toStdString());
    EXPECT_EQ(shown.count(QStringLiteral("From the removed battery")), 2);
    // The health trend has no present value although the log ends at 96.4; a logged figure must
    // not pass for a current one.
    EXPECT_EQ(card->healthTrend().model().current(), std::nullopt);
    EXPECT_EQ(card->cycleTrend().model().currentValueText(), "87") << "the last logged day";
    EXPECT_FALSE(shown.contains(QStringLiteral("No battery installed.")));

    // The log is still in place, so the returning battery alone has to clear the note about the
    // removed one.
    viewModel->update(batteryReading(3), PowerMonitor::HistorySnapshot::empty, false);
    EXPECT_TRUE(card->healthTrend().batteryInstalled()) << "a battery again";
    EXPECT_FALSE(shownTexts(*card).contains(QStringLiteral("From the removed battery")));
}

TEST_F(BatteryHealthCardBodyTest, TheDashboardPlacesTheCardAndHandsItTheCapacityLog) {
    EXPECT_TRUE(DashboardCardBodies::standard()->has("batteryHealth"));
    // Declared before the card, so it is destroyed after the card that follows it.
    Published<std::vector<CapacityLogEntry>> log;
    const auto card = makeCard();
    card->followCapacityLog(log);
    EXPECT_TRUE(card->cycleTrend().model().showsPlaceholder());
    // No events are processed before the check, so the card must take the new log within set
    // itself.
    log.set({cardLogDay(at(0), 88, 300), cardLogDay(at(86'400), 87.5, 305)});
    EXPECT_EQ(card->cycleTrend().model().currentValueText(), "305");
}

}  // namespace
}  // namespace pelmox
