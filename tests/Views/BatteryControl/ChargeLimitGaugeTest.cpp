// The gauge as a widget: a drag with the mouse from the handle, the arrow keys applied on the
// next turn of the event loop, and a gauge that is not ready taking nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Support/QtTestApplication.h"
#include "Views/Shared/BatteryControl/ChargeLimitGauge.h"

namespace pelmox {
namespace {

// Sends mouse and key events to the gauge's inner slider and records what the gauge reports
// through its three callbacks. Changes, commits and interactions are kept apart, since a drag
// produces all three while a key step produces only changes. The gauge starts out not ready, so a
// test that wants a response calls setReady(true) first.
class ChargeLimitGaugeTest : public ::testing::Test {
protected:
    ChargeLimitGaugeTest() {
        gauge.setAttribute(Qt::WA_DontShowOnScreen);
        gauge.resize(215, gauge.sizeHint().height());  // a 206-point body: 2 points per percent
        // Set before the callbacks are attached, so the starting value cannot appear among the
        // recorded changes.
        gauge.setLimit(80);
        gauge.onChange = [this] { changes.push_back(gauge.limit()); };
        gauge.onCommit = [this] { ++commits; };
        gauge.onInteractingChanged = [this](bool interacting) { interactions.push_back(interacting); };
        gauge.show();
    }

    // Turns a percentage into a point on the slider: 3 points of inset plus 2 per percent, at the
    // middle of the battery's height. For example, 80% gives x = 3 + 160 = 163.
    QPoint at(double percent) const { return QPointF(3 + percent * 2, gauge.slider().area().center().y()).toPoint(); }

    // Made before the gauge: a widget needs the application first.
    QApplication& application = test::qtApplication();
    ChargeLimitGauge gauge;
    std::vector<double> changes;
    std::vector<bool> interactions;
    int commits = 0;
};

TEST_F(ChargeLimitGaugeTest, ADragFromTheHandleSetsTheLimitAndCommitsOnRelease) {
    gauge.setReady(true);
    ChargeLimitGaugeSlider& slider = gauge.slider();
    ASSERT_EQ(slider.area().width(), 206);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, at(80));
    EXPECT_TRUE(gauge.isInteracting());
    EXPECT_EQ(gauge.focusWidget(), &slider) << "the battery takes the keyboard focus";
    QTest::mouseMove(&slider, at(70));
    QTest::mouseMove(&slider, at(65));
    EXPECT_EQ(commits, 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at(65));
    // One entry for each move. The press on the handle and the release at the last position add
    // none, since the limit did not change there.
    EXPECT_EQ(changes, (std::vector<double>{70, 65}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(interactions, (std::vector<bool>{true, false}));

    // A press far from the handle moves nothing.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, at(95));
    QTest::mouseMove(&slider, at(30));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at(30));
    EXPECT_EQ(gauge.limit(), 65);
    EXPECT_EQ(commits, 1);
}

TEST_F(ChargeLimitGaugeTest, ArrowKeysStepOnTheNextTurnAndNeverCommit) {
    gauge.setReady(true);
    ChargeLimitGaugeSlider& slider = gauge.slider();
    EXPECT_EQ(slider.focusPolicy(), Qt::TabFocus) << "Tab reaches the battery once ready";
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(gauge.limit(), 80) << "not within the key handler";
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.limit(), 81);
    QTest::keyClick(&slider, Qt::Key_Down);
    QTest::keyClick(&slider, Qt::Key_Left);
    // Both keys are waiting by now and are applied one after the other, 81 to 80 to 79, and not
    // merged into a single step.
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.limit(), 79);
    gauge.setLimit(100);
    QTest::keyClick(&slider, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.limit(), 100);
    // The key pressed at 100 is held at the top of the range and reports no change. Neither does
    // setLimit(100), so only the three real steps are listed.
    EXPECT_EQ(changes, (std::vector<double>{81, 80, 79}));
    EXPECT_EQ(commits, 0);
}

TEST_F(ChargeLimitGaugeTest, NotReadyTakesNoFocusNoDragAndNoKey) {
    ChargeLimitGaugeSlider& slider = gauge.slider();
    EXPECT_EQ(slider.focusPolicy(), Qt::NoFocus);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, at(80));
    QTest::mouseMove(&slider, at(50));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at(50));
    // Calls the step directly, without a key event, so being not ready has to be respected by the
    // gauge itself and not only by its focus policy.
    gauge.adjust(+1);
    QCoreApplication::processEvents();
    EXPECT_EQ(gauge.limit(), 80);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(commits, 0);
    EXPECT_FALSE(gauge.isInteracting());
    EXPECT_FALSE(gauge.isActive());
}

}  // namespace
}  // namespace pelmox
