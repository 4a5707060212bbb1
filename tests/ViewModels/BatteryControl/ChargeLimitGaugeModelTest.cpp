// The charge-limit gauge without Qt: its maths as tables, and how drags, keys and the assistive
// steps move the limit in the not-ready, ready and active states.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ViewModels/BatteryControl/ChargeLimitGaugeModel.h"

namespace pelmox {
namespace {

namespace Text = ChargeLimitGaugeText;

// The fraction is the percentage divided by 100 and held between 0 and 1. Not-a-number passes no
// ordinary comparison, so it needs its own answer, here 0.
TEST(ChargeLimitGaugeMathsTest, FractionFillAndTheLimitAtAPosition) {
    EXPECT_EQ(chargeLimitGaugeFraction(-5), 0);
    EXPECT_EQ(chargeLimitGaugeFraction(50), 0.5);
    EXPECT_EQ(chargeLimitGaugeFraction(140), 1);
    EXPECT_EQ(chargeLimitGaugeFraction(std::numeric_limits<double>::quiet_NaN()), 0);

    struct Fill {
        std::optional<int> percent;
        double width;
    };
    for (const Fill& fill :
         {Fill{std::nullopt, 0}, Fill{0, 0}, Fill{-10, 0}, Fill{50, 100}, Fill{100, 200}, Fill{130, 200}}) {
        // The -1 only labels a missing percentage in a failure message; it is not an input.
        EXPECT_DOUBLE_EQ(chargeLimitGaugeFillWidth(fill.percent, 200), fill.width) << fill.percent.value_or(-1);
    }

    // A track of 200 points begins 3 points in: 2 points per percent.
    struct At {
        double x;
        int limit;
    };
    // The limit is (x - 3) / 200 × 100, rounded and held within 20 to 100. So 163 gives 80, 164
    // gives 80.5 and rounds to 81, and 163.99 gives 80.495 and stays at 80. Not-a-number falls to
    // the lower end.
    for (const At& at : {At{-50, 20}, At{3, 20}, At{163, 80}, At{164, 81}, At{163.99, 80}, At{1000, 100},
                         At{std::numeric_limits<double>::quiet_NaN(), 20}}) {
        EXPECT_EQ(chargeLimitGaugeLimitAt(at.x, 200), at.limit) << at.x;
    }
    // Halfway between 80 and 81 rounds up, away from zero.
    EXPECT_EQ(chargeLimitGaugeLimitAt(3 + 80.5 * 2, 200), 81);
    // With the width raised to 1, (50 - 3) / 1 × 100 is 4700, which is cut to 100. Without that
    // floor this would divide by zero.
    EXPECT_EQ(chargeLimitGaugeLimitAt(50, 0), 100) << "a track never narrower than 1 point";
}

// The area is the given width less 9 points: 329 gives 320 and 49 gives 40. For 20 the result
// would be 11, so the floor of 40 applies.
TEST(ChargeLimitGaugeMathsTest, GeometryOfTheBatteryAndItsHandle) {
    EXPECT_EQ(ChargeLimitGaugeGeometry::areaWidth(329), 320);
    EXPECT_EQ(ChargeLimitGaugeGeometry::areaWidth(49), 40);
    EXPECT_EQ(ChargeLimitGaugeGeometry::areaWidth(20), 40) << "never narrower than 40 points";

    // 206 less 3 points at each side leaves a track of 200, and the handle sits at 3 + 80 × 2 =
    // 163. The bar and the knob are centred on it: 163 - 1.5 = 161.5 and 163 - 5.5 = 157.5. The
    // fill is inset by the same 3 points.
    const auto geometry = ChargeLimitGaugeGeometry::of(206, 80);
    EXPECT_EQ(geometry.trackWidth, 200);
    EXPECT_EQ(geometry.handleX, 163);
    EXPECT_EQ(geometry.body(), (CanvasRect{0, 16, 206, 34}));
    EXPECT_EQ(geometry.fill(50), (CanvasRect{3, 19, 100, 28}));
    EXPECT_EQ(geometry.bar(), (CanvasRect{161.5, 13, 3, 37}));
    EXPECT_EQ(geometry.knob(), (CanvasRect{157.5, 3, 11, 11}));
    // The grab range is 14 points to each side and includes both ends.
    EXPECT_TRUE(geometry.grabs(163 - 14));
    EXPECT_TRUE(geometry.grabs(163 + 14));
    EXPECT_FALSE(geometry.grabs(163 + 14.01));
}

TEST(ChargeLimitGaugeMathsTest, Texts) {
    EXPECT_EQ(Text::currentValue(74), "74%");
    EXPECT_EQ(Text::currentValue(std::nullopt), "—");
    EXPECT_EQ(Text::currentAccessibleValue(-3), "-3 percent");
    EXPECT_EQ(Text::currentAccessibleValue(std::nullopt), "Unavailable");
    EXPECT_EQ(Text::readout(80.4, true), "Stop at 80%");
    EXPECT_EQ(Text::readout(80.5, true), "Stop at 81%");
    EXPECT_EQ(Text::readout(80, false), "Limit —");
    EXPECT_EQ(Text::hint(true), "Drag the handle to adjust");
    EXPECT_EQ(Text::hint(false), "Loading limit…");
    EXPECT_EQ(Text::sliderAccessibleValue(79.5, true), "80 percent");
    EXPECT_EQ(Text::sliderAccessibleValue(79.5, false), "Loading");
    EXPECT_EQ(Text::tooltip(true), "Drag the beige handle to stop charging at 20–100%");
    EXPECT_EQ(Text::tooltip(false), "Waiting for the charge limit");
}

// A gauge 206 points wide (a 200-point track) whose callbacks are counted.
class ChargeLimitGaugeControlTest : public ::testing::Test {
protected:
    ChargeLimitGaugeControlTest() {
        control.onChange = [this] { changes.push_back(control.limit()); };
        control.onCommit = [this] {
            ++commits;
            // Recorded inside the callback, because by the time the drag has ended the flag is
            // down again and a test could no longer see the order.
            interactingAtCommit = control.isInteracting();
        };
        control.onInteractingChanged = [this](bool interacting) { interactions.push_back(interacting); };
        // Setting the caller's limit does not count as a change: the tests below expect an empty
        // list although the callback is already connected.
        control.setCallerLimit(80);
    }

    static constexpr double width = 206;
    // Turns a percentage into a position on the track, so x(80) is 163.
    static double x(double percent) { return 3 + percent * 2; }

    ChargeLimitGaugeControl control;
    std::vector<double> changes;
    std::vector<bool> interactions;
    int commits = 0;
    bool interactingAtCommit = false;
};

// Hover and focus are both set, and either would activate a ready gauge, so only readiness can
// hold it back. Ending a drag that was never accepted must also stay silent.
TEST_F(ChargeLimitGaugeControlTest, NotReadyTakesNoInputAndIsNeverActive) {
    control.setHovered(true);
    control.setFocused(true);
    EXPECT_FALSE(control.isActive());
    EXPECT_FALSE(control.dragMoved(x(80), x(60), width));
    control.dragEnded();
    EXPECT_FALSE(control.handlesKey());
    control.adjust(+1);
    EXPECT_FALSE(control.setLimit(50));
    EXPECT_EQ(control.limit(), 80);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(commits, 0);
    EXPECT_TRUE(interactions.empty()) << "the flag was never raised";
    EXPECT_FALSE(control.isInteracting());
}

// The drag begins 10 points beside the handle, within its reach, and the limit follows the pointer
// without that offset. The same start is passed on later moves, though the handle has moved far
// from it, so the grab is judged once and then kept. The position for 70.2 rounds to 70 again and
// reports nothing, and -40 is held at 20.
TEST_F(ChargeLimitGaugeControlTest, ADragOnTheHandleChangesOnEveryMoveAndCommitsOnceAtItsEnd) {
    control.setReady(true);
    EXPECT_FALSE(control.isActive());
    EXPECT_TRUE(control.dragMoved(x(80) + 10, x(75), width));
    EXPECT_TRUE(control.isDragging());
    EXPECT_TRUE(control.isActive());
    EXPECT_TRUE(control.dragMoved(x(80) + 10, x(70), width));
    EXPECT_TRUE(control.dragMoved(x(80) + 10, x(70.2), width)) << "same limit: no change";
    EXPECT_TRUE(control.dragMoved(x(80) + 10, -40, width));
    control.dragEnded();
    EXPECT_EQ(changes, (std::vector<double>{75, 70, 20}));
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(interactingAtCommit) << "the commit comes before the drag lets go";
    EXPECT_EQ(interactions, (std::vector<bool>{true, false}));
    EXPECT_FALSE(control.isActive());

    // Far right on a new drag from the handle, now at 20.
    control.dragMoved(x(20), 1000, width);
    control.dragEnded();
    EXPECT_EQ(control.limit(), 100);
    EXPECT_EQ(commits, 2);
}

// A start 14.5 points away misses the reach of 14. The second move passes right over the handle
// and is still refused, because the start decides and not the current position.
TEST_F(ChargeLimitGaugeControlTest, ADragAwayFromTheHandleMovesNothingWhereverItGoes) {
    control.setReady(true);
    EXPECT_FALSE(control.dragMoved(x(80) - 14.5, x(80) - 14.5, width));
    EXPECT_FALSE(control.dragMoved(x(80) - 14.5, x(80), width)) << "the start stays where it was";
    EXPECT_FALSE(control.dragMoved(x(80) - 14.5, x(30), width));
    control.dragEnded();
    EXPECT_EQ(control.limit(), 80);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(commits, 0);
    EXPECT_FALSE(control.isInteracting());
}

// The drag is accepted, so interaction is reported on and off, but 80.3 rounds back to 80. A
// commit needs at least one change during the drag.
TEST_F(ChargeLimitGaugeControlTest, ADragThatNeverChangesTheLimitDoesNotCommit) {
    control.setReady(true);
    control.dragMoved(x(80), x(80), width);
    control.dragMoved(x(80), x(80.3), width);
    control.dragEnded();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(interactions, (std::vector<bool>{true, false}));
}

TEST_F(ChargeLimitGaugeControlTest, KeysAndAssistiveStepsMoveByOneWithinTheRangeAndNeverCommit) {
    control.setReady(true);
    // The caller's 80.4 shows as 80, and a step goes from there to 81, not to 81.4.
    control.setCallerLimit(80.4);
    control.adjust(+1);
    EXPECT_EQ(control.limit(), 81) << "from the shown value";
    control.setCallerLimit(100);
    // At the upper end the key is still taken, although the step that follows cannot move the
    // limit.
    EXPECT_TRUE(control.handlesKey());
    control.adjust(+1);
    control.setCallerLimit(20);
    control.adjust(-1);
    EXPECT_EQ(control.limit(), 20);
    control.adjust(+1);
    // Steps beyond 100 and below 20 leave no entry, and neither do the limits set by the caller.
    EXPECT_EQ(changes, (std::vector<double>{81, 21}));
    EXPECT_EQ(commits, 0);

    control.setFocused(true);
    EXPECT_TRUE(control.isActive()) << "focus highlights the handle";
    // Focus is cleared before hover is set, so each of the two is shown to be enough alone.
    control.setFocused(false);
    control.setHovered(true);
    EXPECT_TRUE(control.isActive()) << "so does the pointer over it";
}

}  // namespace
}  // namespace pelmox
