/*
 * Checks how a trend view of daily battery health fits its date labels into the row and how it
 * picks up changed log entries. Both tests build a log of consecutive days with trendViewDay, hand
 * it to setInputs and let Qt process events before counting the labels that are visible. The time
 * zone and the locale are fixed first, because the wording of the dates depends on them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

#include "Models/History/UnixTime.h"
#include "Models/Settings/TextScaleStore.h"
#include "Support/QtTestApplication.h"
#include "Support/ScopedTimeZone.h"
#include "Views/Charts/BatteryTrendChartView.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Builds one day's entry from seconds since the epoch, health in percent and the cycle count; the
// remaining fields keep their defaults.
CapacityLogEntry trendViewDay(double unix, double health, std::int64_t cycles) {
    CapacityLogEntry entry;
    entry.timestamp = *dateFromUnixSeconds(unix);
    entry.healthPct = health;
    entry.cycleCount = cycles;
    return entry;
}

TEST(BatteryTrendChartViewTest, DateLabelsFollowTheRowWidthAndTodaysRowShowsAtOnce) {
    test::qtApplication();
    test::ScopedTimeZone utc("UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    HealthTrendView view;
    std::vector<CapacityLogEntry> log;
    for (int day = 0; day < 10; ++day) {
        // Entries lie 86400 s apart, starting at noon UTC on the "Jan 5" checked below. Health
        // falls 0.3 a day, from 95 to 92.3 on the tenth.
        log.push_back(trendViewDay(1736078400 + day * 86400.0, 95 - day * 0.3, 100 + day));
    }
    view.setInputs(log, std::nullopt);
    view.resize(500, 160);
    view.show();
    QApplication::processEvents();
    // Adds one for each label not hidden within the view. Labels without room can remain as hidden
    // children, so the number of children would not do.
    const auto dateCount = [&view] {
        int shown = 0;
        for (auto* label : view.findChildren<TokenLabel*>("dateLabel")) shown += label->isVisibleTo(&view);
        return shown;
    };
    EXPECT_EQ(view.dateRowWidth(), 500);
    EXPECT_EQ(dateCount(), 5);  // 500 − 102 = 398 points between the insets
    view.resize(300, 160);
    QApplication::processEvents();
    // The same sum for the narrower view gives 300 − 102 = 198 points, room for three dates
    // instead of five.
    EXPECT_EQ(dateCount(), 3);
    EXPECT_EQ(view.findChildren<TokenLabel*>("dateLabel").front()->text().toStdString(), "Jan 5");

    // Today's row updated in place (same count) is drawn at once.
    log.back().healthPct = 80;
    // The log still has ten entries with the same timestamps, so a check for changes that compared
    // just the size or the dates would miss this one.
    view.setInputs(log, std::nullopt);
    EXPECT_EQ(view.model().currentValueText(), "80%");
    // The lowest value is now 80, and the axis moves down to end 2 below it.
    EXPECT_EQ(view.findChild<TokenLabel*>("axisLower")->text().toStdString(), "78%");
}

// At the largest text scale the dates take more of the row: fewer of them are shown, each whole,
// rather than five running into each other.
TEST(BatteryTrendChartViewTest, DateLabelsShowWholeAtTheLargestTextScale) {
    test::qtApplication();
    test::ScopedTimeZone utc("UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QWidget host;
    TextScaleStore textScale;
    // The scale is set before the environment is created, so the view is laid out at the largest
    // size from the start.
    textScale.multiplier.set(multiplier(TextScale::xxl));
    textScale.dynamicTypeSize.set(dynamicTypeSize(TextScale::xxl));
    new HostEnvironment(host, dynamicTypeSize(TextScale::xxl), textScale);
    auto* layout = new QVBoxLayout(&host);
    // Unlike the view in the test above, this one is on the heap: the layout makes it a child of
    // host, which deletes it.
    auto* view = new HealthTrendView;
    layout->addWidget(view);
    std::vector<CapacityLogEntry> log;
    // Thirty days are far more than the labels shown, so the number of dates is limited by the
    // room and not by the data.
    for (int day = 0; day < 30; ++day) {
        log.push_back(trendViewDay(1736078400 + day * 86400.0, 95 - day * 0.1, 100 + day));
    }
    view->setInputs(log, std::nullopt);
    host.resize(500, 200);
    host.show();
    QApplication::processEvents();
    int shown = 0;
    for (auto* label : view->findChildren<TokenLabel*>("dateLabel")) {
        // Hidden labels are left out, since their width says nothing about what the user sees.
        if (!label->isVisibleTo(view)) continue;
        ++shown;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    EXPECT_GE(shown, 2);
    // Five is what a 500 point row holds at normal size; the lower bound of two makes sure that
    // the dates are thinned out and not dropped.
    EXPECT_LT(shown, 5);
}

}  // namespace
}  // namespace pelmox
