/*
 * Checks how a battery reading becomes a tray icon: the number, mark, picture, level, gauge and
 * colour, and the layout they are drawn in. DisplayStates go through TrayIconPresenter's static
 * functions, with a MenuBarMode choosing the picture where one is given. The layout tests compare
 * the parts with the edges of a square, in coordinates whose y grows downward, and leave room for
 * a halo around each part.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/MenuBar/TrayIconPresenter.h"

namespace pelmox {
namespace {

// The wattage text keeps its loading value, so the numbers the tests expect have to come from the
// watts. Orange is the state's colour, which lets a test tell it from the green of a charge above
// half.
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
    // The sign is dropped after rounding, so -31.6 gives 32 and -0.4 gives a plain 0. Values above
    // three digits stop at 999, and dashes replace an infinite reading as well as any number when
    // there is no battery.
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
        // The box is only a sample; the point is that each mark in the table has an outline to
        // draw.
        EXPECT_FALSE(TrayIconPresenter::markPath(c.mark, {1, 14, 7, 7}).empty());
    }
}

TEST(TrayIconPresenterTest, TheLayoutKeepsEveryPartInsideTheSquareWithRoomForItsOutline) {
    // The bounds are checked at two sizes because they are relations between parts, not fixed
    // positions.
    for (const double side : {22.0, 24.0}) {
        const TrayIconLayout l = TrayIconPresenter::layout(side);
        EXPECT_GE(l.digitHeight, 11) << side;
        // Baseline minus digit height is the top of the digits, and it must leave at least a
        // halo's width above.
        EXPECT_GE(l.numberBaseline - l.digitHeight, l.haloWidth) << "the digits' outline fits on top";
        EXPECT_LT(l.numberBaseline + l.haloWidth, l.markBox.y) << "the digits stand clear of the mark";
        for (const CanvasRect& r : {l.markBox, l.bar}) {
            EXPECT_GE(r.x, l.haloWidth);
            EXPECT_LE(r.x + r.width, side - l.haloWidth);
            EXPECT_LE(r.y + r.height, side - l.haloWidth);
        }
        // The mark ends before the bar begins, so the two never overlap sideways.
        EXPECT_LT(l.markBox.x + l.markBox.width, l.bar.x);
    }
}

// Each menu-bar mode has a picture of its own; the same reading shows the watts, the charge or a
// gauge as the mode asks.
TEST(TrayIconPresenterTest, ThePictureFollowsTheMenuBarMode) {
    struct Case {
        MenuBarMode mode;
        PowerPhase phase;
        TrayPicture picture;
        std::string number;
        std::optional<double> level;
        std::optional<double> needleAngle;  // gauges
    };
    // A level comes only with a charge number: percentage mode, and automatic mode while the
    // battery is full or on hold. With no battery even percentage mode shows dashes and has no
    // level. The gauges carry an empty number, and their needles stand at 180 - 1.8 per unit: 80 %
    // gives 36 degrees and 40 W gives 108.
    const Case cases[] = {
        {MenuBarMode::wattage, PowerPhase::draining, TrayPicture::numberWithMark, "12", std::nullopt, std::nullopt},
        {MenuBarMode::minimal, PowerPhase::draining, TrayPicture::number, "12", std::nullopt, std::nullopt},
        {MenuBarMode::percentage, PowerPhase::draining, TrayPicture::numberWithMark, "80", 0.8, std::nullopt},
        {MenuBarMode::percentage, PowerPhase::noBattery, TrayPicture::numberWithMark, "--", std::nullopt, std::nullopt},
        {MenuBarMode::automatic, PowerPhase::draining, TrayPicture::numberWithMark, "12", std::nullopt, std::nullopt},
        {MenuBarMode::automatic, PowerPhase::charging, TrayPicture::numberWithMark, "12", std::nullopt, std::nullopt},
        {MenuBarMode::automatic, PowerPhase::chargeLimitHold, TrayPicture::numberWithMark, "80", 0.8, std::nullopt},
        {MenuBarMode::automatic, PowerPhase::full, TrayPicture::numberWithMark, "80", 0.8, std::nullopt},
        {MenuBarMode::gaugeBattery, PowerPhase::draining, TrayPicture::gauge, "", std::nullopt, 180 - 80 * 1.8},
        {MenuBarMode::gaugePowerIn, PowerPhase::charging, TrayPicture::gauge, "", std::nullopt, 180 - 40 * 1.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + " " + std::to_string(static_cast<int>(c.phase)));
        DisplayState display = state(c.phase, 12.4);
        display.batteryPercentageRaw = 80.2;
        // The last sample, 40, is the one the power-in gauge shows.
        display.systemPowerInData = {10, 40};
        const TrayIconContent content = TrayIconPresenter::content(display, c.mode);
        EXPECT_EQ(content.picture, c.picture);
        EXPECT_EQ(content.number, c.number);
        // Presence is compared first; otherwise a missing level would slip past the guarded
        // comparison below.
        EXPECT_EQ(content.level.has_value(), c.level.has_value());
        // The raw charge is 80.2, so the level may be 0.802 or the rounded 0.8; likewise the
        // needle's tolerance takes in 35.64 as well as 36.
        if (c.level && content.level) EXPECT_NEAR(*content.level, *c.level, 0.01);
        if (c.needleAngle) EXPECT_NEAR(content.gauge.angleDeg, *c.needleAngle, 0.5);
        if (c.level) EXPECT_EQ(content.color, ThemeNSColors::green()) << "the charge's colour, above half";
    }
    // The default mode is the watts picture the tray always showed.
    EXPECT_EQ(TrayIconPresenter::content(state(PowerPhase::draining, 5)),
              TrayIconPresenter::content(state(PowerPhase::draining, 5), MenuBarMode::wattage));
    // The charge's colour falls with the charge, as the battery gauge's does.
    DisplayState low = state(PowerPhase::draining, 5);
    low.batteryPercentageRaw = 15;
    EXPECT_EQ(TrayIconPresenter::content(low, MenuBarMode::percentage).color, ThemeNSColors::red());
    low.batteryPercentageRaw = 35;
    EXPECT_EQ(TrayIconPresenter::content(low, MenuBarMode::percentage).color, ThemeNSColors::orange());
}

TEST(TrayIconPresenterTest, TheGaugeAndTheLoneNumberStayInsideTheSquare) {
    for (const double side : {22.0, 24.0}) {
        const TrayIconLayout l = TrayIconPresenter::layout(side);
        // The reach of the gauge from its centre: half the stroke lies outside the radius, and the
        // halo lies outside the stroke.
        const double outer = l.gaugeRadius + l.gaugeLineWidth / 2 + l.haloWidth;
        EXPECT_GE(l.gaugeCenter.x - outer, 0) << side;
        EXPECT_LE(l.gaugeCenter.x + outer, side);
        EXPECT_GE(l.gaugeCenter.y - outer, 0);
        // Below the centre only half the stroke and the halo count, not the radius, because the
        // gauge is an upper half circle standing on its centre line.
        EXPECT_LE(l.gaugeCenter.y + l.gaugeLineWidth / 2 + l.haloWidth, side);
        // The needle's tip has to end inside the arc.
        EXPECT_LT(l.needleLength, l.gaugeRadius);
        EXPECT_GT(l.aloneDigitHeight, l.digitHeight) << "the lone number is larger";
        // The same top and bottom limits as for the smaller digits, but without a mark below, so
        // the larger number may reach down to the halo's width from the edge.
        EXPECT_GE(l.aloneBaseline - l.aloneDigitHeight, l.haloWidth);
        EXPECT_LE(l.aloneBaseline + l.haloWidth, side);
    }
}

}  // namespace
}  // namespace pelmox
