#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/MenuBar/TrayIconPresenter.h"

namespace pelmox {
namespace {

DisplayState state(PowerPhase phase, double watts) {
    DisplayState display = DisplayState::loading();
    display.phase = phase;
    display.smoothedWattage = watts;
    display.wattageColor = ThemeNSColors::orange();
    return display;
}

TEST(TrayIconPresenterTest, TheNumberIsTheWholeWattsWithoutASign) {
    struct Case {
        PowerPhase phase;
        double watts;
        std::string number;
    };
    const Case cases[] = {
        {PowerPhase::charging, 12.4, "12"},
        {PowerPhase::draining, -31.6, "32"},
        {PowerPhase::draining, -0.4, "0"},
        {PowerPhase::charging, 140.5, "141"},
        {PowerPhase::charging, 1500, "999"},
        {PowerPhase::draining, std::numeric_limits<double>::infinity(), "--"},
        {PowerPhase::noBattery, 12, "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayIconPresenter::number(state(c.phase, c.watts)), c.number) << c.watts;
    }
}

TEST(TrayIconPresenterTest, EveryPhaseHasItsMarkAndTheStatesColour) {
    struct Case {
        PowerPhase phase;
        TrayMark mark;
    };
    const Case cases[] = {
        {PowerPhase::charging, TrayMark::bolt},    {PowerPhase::trickleCharge, TrayMark::bolt},
        {PowerPhase::draining, TrayMark::down},    {PowerPhase::supplementing, TrayMark::down},
        {PowerPhase::onHold, TrayMark::pause},     {PowerPhase::chargeLimitHold, TrayMark::pause},
        {PowerPhase::thermalHold, TrayMark::pause}, {PowerPhase::full, TrayMark::check},
        {PowerPhase::bootSurge, TrayMark::check},  {PowerPhase::noBattery, TrayMark::dash},
    };
    for (const Case& c : cases) {
        const TrayIconContent content = TrayIconPresenter::content(state(c.phase, 5));
        EXPECT_EQ(content.mark, c.mark) << static_cast<int>(c.phase);
        EXPECT_EQ(content.color, ThemeNSColors::orange());
        EXPECT_FALSE(TrayIconPresenter::markPath(c.mark, {1, 14, 7, 7}).empty());
    }
}

TEST(TrayIconPresenterTest, TheLayoutKeepsEveryPartInsideTheSquareWithRoomForItsOutline) {
    for (const double side : {22.0, 24.0}) {
        const TrayIconLayout l = TrayIconPresenter::layout(side);
        EXPECT_GE(l.digitHeight, 11) << side;
        EXPECT_GE(l.numberBaseline - l.digitHeight, l.haloWidth) << "the digits' outline fits on top";
        EXPECT_LT(l.numberBaseline + l.haloWidth, l.markBox.y) << "the digits stand clear of the mark";
        for (const CanvasRect& r : {l.markBox, l.bar}) {
            EXPECT_GE(r.x, l.haloWidth);
            EXPECT_LE(r.x + r.width, side - l.haloWidth);
            EXPECT_LE(r.y + r.height, side - l.haloWidth);
        }
        EXPECT_LT(l.markBox.x + l.markBox.width, l.bar.x);
    }
}

}  // namespace
}  // namespace pelmox
