/*
 * Checks how a battery reading becomes a menu-bar icon: its text, signature, gauge angles, width,
 * drawing and accessibility value. A DisplayState built by state() goes into a
 * BatteryIconPresenter together with a mode and a colour-coding flag. Text and signature are
 * compared directly, while drawing goes to a RecordingCanvas whose recorded arcs, lines, texts,
 * images and rounded rectangles are then compared with hand-worked geometry. Canvas y grows
 * downward, so a needle pointing up has the smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Drawing/RecordingCanvas.h"
#include "ViewModels/MenuBar/BatteryIconPresenter.h"

namespace pelmox {
namespace {

using enum MenuBarMode;
using Gauge = BatteryIconPresenter::Gauge;

constexpr double infinity = std::numeric_limits<double>::infinity();

// The text and the watts are passed separately, so a case can tell which of the two a mode uses.
// Fields not set here keep what loading() gives them, such as the empty power-in list the gauge
// signature test starts from.
DisplayState state(PowerPhase phase, std::string wattageText, double watts,
                   std::string percent = "80%") {
    DisplayState display = DisplayState::loading();
    display.phase = phase;
    display.wattageText = std::move(wattageText);
    display.wattageColor = ThemeNSColors::blue();
    display.smoothedWattage = watts;
    display.batteryPercent = std::move(percent);
    display.phaseLabel = "Charging";
    return display;
}

TEST(BatteryIconPresenterTest, TextOfEachModeAndPhase) {
    struct Case {
        const char* name;
        MenuBarMode mode;
        DisplayState display;
        std::string text;
    };
    // Automatic mode builds its charging text from the watts and not from wattageText: 12.5
    // becomes 13, where rounding half to even would give 12, and a trickle of -1.4 becomes +1
    // because only the magnitude counts. Full and boot surge show a check mark, the holds show the
    // percentage, and an infinite reading shows dashes in place of digits. Minimal strips a
    // trailing W only if something is left, so a lone "W" stays.
    const Case cases[] = {
        {"wattage", wattage, state(PowerPhase::charging, "+13W", 12.6), "+13W"},
        {"gauge keeps the wattage", gaugeBattery, state(PowerPhase::charging, "+13W", 12.6), "+13W"},
        {"minimal drops the W", minimal, state(PowerPhase::charging, "+13W", 12.6), "+13"},
        {"minimal one-character W", minimal, state(PowerPhase::charging, "W", 0), "W"},
        {"minimal without W", minimal, state(PowerPhase::noBattery, "--", 0), "--"},
        {"percentage", percentage, state(PowerPhase::draining, "-8W", -8), "80%"},
        {"auto charging", automatic, state(PowerPhase::charging, "+13W", 12.6), "⚡+13W"},
        {"auto half rounds away", automatic, state(PowerPhase::charging, "+13W", 12.5), "⚡+13W"},
        {"auto trickle magnitude", automatic, state(PowerPhase::trickleCharge, "-1W", -1.4), "⚡+1W"},
        {"auto draining", automatic, state(PowerPhase::draining, "-8W", -8.4), "-8W"},
        {"auto supplementing", automatic, state(PowerPhase::supplementing, "-3W", -3), "-3W"},
        {"auto full", automatic, state(PowerPhase::full, "0W", 0), "✓"},
        {"auto boot surge", automatic, state(PowerPhase::bootSurge, "+40W", 40), "✓"},
        {"auto on hold", automatic, state(PowerPhase::onHold, "0W", 0), "80%"},
        {"auto charge-limit hold", automatic, state(PowerPhase::chargeLimitHold, "0W", 0), "80%"},
        {"auto thermal hold", automatic, state(PowerPhase::thermalHold, "0W", 0), "80%"},
        {"auto no battery", automatic, state(PowerPhase::noBattery, "--", 0), "--"},
        {"auto infinite wattage", automatic, state(PowerPhase::charging, "--", infinity), "⚡+--W"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatteryIconPresenter(c.display, c.mode, false).wattageText(), c.text) << c.name;
    }
}

TEST(BatteryIconPresenterTest, SignatureIgnoresWhatTheIconDoesNotShow) {
    DisplayState first = state(PowerPhase::charging, "+13W", 12.6);
    DisplayState second = first;
    second.healthPercent = "91%";
    second.smoothedWattage = 12.9;  // the text stays "+13W"
    // Ignored here because wattage mode draws no charge; in gaugeBattery mode the same field is
    // part of the signature.
    second.batteryPercentageRaw = 64;
    EXPECT_EQ(BatteryIconPresenter(first, wattage, false).signature(),
              BatteryIconPresenter(second, wattage, false).signature());

    second.wattageText = "+14W";
    EXPECT_NE(BatteryIconPresenter(first, wattage, false).signature(),
              BatteryIconPresenter(second, wattage, false).signature());
}

// With colour coding off the text is drawn in the system label colour, so the state's colour makes
// no difference to the picture and the signature leaves it empty.
TEST(BatteryIconPresenterTest, SignatureCarriesTheColourOnlyWhileColourCodingIsOn) {
    const DisplayState display = state(PowerPhase::charging, "+13W", 12.6);
    EXPECT_EQ(BatteryIconPresenter(display, wattage, false).signature().color, std::nullopt);
    EXPECT_EQ(BatteryIconPresenter(display, wattage, true).signature().color,
              ThemeNSColors::blue());
    EXPECT_EQ(BatteryIconPresenter(display, wattage, false).textColor(), SystemColors::label());
    EXPECT_EQ(BatteryIconPresenter(display, wattage, true).textColor(), ThemeNSColors::blue());
    // The gauges draw in their own colours.
    EXPECT_EQ(BatteryIconPresenter(display, gaugeBattery, true).signature().color, std::nullopt);
}

// The drawn part is a letter for the gauge, b or p, followed by the whole number. Halves round up,
// so 64.5 gives b65, and a value that isn't finite gives dashes instead of a number.
TEST(BatteryIconPresenterTest, GaugeSignaturesRoundTheirValue) {
    DisplayState display = state(PowerPhase::charging, "+13W", 12.6);
    display.batteryPercentageRaw = 64.5;
    EXPECT_EQ(BatteryIconPresenter(display, gaugeBattery, false).signature().drawn, "b65");
    EXPECT_EQ(BatteryIconPresenter(display, gaugePowerIn, false).signature().drawn, "p0")
        << "an empty power-in list counts as 0";
    // The last sample counts: 44.4 gives p44, while the 10 before it has no effect.
    display.systemPowerInData = {10, 44.4};
    EXPECT_EQ(BatteryIconPresenter(display, gaugePowerIn, false).signature().drawn, "p44");
    display.batteryPercentageRaw = infinity;
    EXPECT_EQ(BatteryIconPresenter(display, gaugeBattery, false).signature().drawn, "b--");
}

TEST(BatteryIconPresenterTest, GaugeAnglesAndArcs) {
    struct Case {
        const char* name;
        Gauge gauge;
        Gauge expected;
    };
    // The angle is 180 minus 1.8 degrees per percent or watt, so 0 lies at the left end and 100 at
    // the right: 21 % gives 180 - 37.8 = 142.2. Battery colours change between 20 and 21 and
    // between 50 and 51. Power-in takes the last sample and holds it within 0 to 100, so {30, -2}
    // rests at 180 and 150 W at 0. At 0.4 the needle already moves, but no arc is drawn yet.
    const Case cases[] = {
        {"battery 50 %", BatteryIconPresenter::batteryGauge(50), {90, ThemeNSColors::orange()}},
        {"battery 51 %", BatteryIconPresenter::batteryGauge(51), {88.2, ThemeNSColors::green()}},
        {"battery 21 %", BatteryIconPresenter::batteryGauge(21), {142.2, ThemeNSColors::orange()}},
        {"battery 20 %", BatteryIconPresenter::batteryGauge(20), {144, ThemeNSColors::red()}},
        {"battery 0.4 %", BatteryIconPresenter::batteryGauge(0.4), {179.28, std::nullopt}},
        {"battery infinite", BatteryIconPresenter::batteryGauge(infinity), {180, std::nullopt}},
        {"power-in empty", BatteryIconPresenter::powerInGauge({}), {180, std::nullopt}},
        {"power-in negative", BatteryIconPresenter::powerInGauge({30, -2}), {180, std::nullopt}},
        {"power-in 0.4 W", BatteryIconPresenter::powerInGauge({0.4}), {179.28, std::nullopt}},
        {"power-in 50 W", BatteryIconPresenter::powerInGauge({50}), {90, ThemeNSColors::blue()}},
        {"power-in 100 W", BatteryIconPresenter::powerInGauge({100}), {0, ThemeNSColors::blue()}},
        {"power-in 150 W", BatteryIconPresenter::powerInGauge({150}), {0, ThemeNSColors::blue()}},
        {"power-in infinite", BatteryIconPresenter::powerInGauge({infinity}), {180, std::nullopt}},
    };
    for (const auto& c : cases) {
        // Angles such as 180 - 21 * 1.8 aren't exact in binary, hence the tolerance; the colours
        // must match exactly, including having none.
        EXPECT_NEAR(c.gauge.angleDeg, c.expected.angleDeg, 1e-9) << c.name;
        EXPECT_EQ(c.gauge.arcColor, c.expected.arcColor) << c.name;
    }
}

TEST(BatteryIconPresenterTest, WidthOfEachMode) {
    RecordingCanvas measure;  // 7 points per character
    const DisplayState display = state(PowerPhase::charging, "+13W", 12.6);
    // The fractional width is deliberate input for the rounding: 21 for "+13", 3 for the gap, 8.4
    // for the mark and 12 for the margin make 44.4, and the expected width is 45.
    const CanvasSize mark{8.4, 11};
    EXPECT_EQ(BatteryIconPresenter(display, wattage, false).intrinsicWidth(measure, mark),
              21 + 3 + 9 + 12);
    EXPECT_EQ(BatteryIconPresenter(display, wattage, false).intrinsicWidth(measure, std::nullopt),
              21 + 3 + 12)
        << "without a mark the gap and margin stay";
    // The text is "+13" without its W, three characters or 21 points, and the margin is half that
    // of the wattage mode.
    EXPECT_EQ(BatteryIconPresenter(display, minimal, false).intrinsicWidth(measure, mark), 21 + 6);
    // "⚡+13W" counts as five characters of 7 points, so the bolt is measured as one character and
    // not by its bytes.
    EXPECT_EQ(BatteryIconPresenter(display, automatic, false).intrinsicWidth(measure, mark),
              35 + 12);
    EXPECT_EQ(BatteryIconPresenter(display, percentage, false).intrinsicWidth(measure, mark),
              21 + 12);
    // The gauges have a fixed width that depends on neither the text nor the mark.
    EXPECT_EQ(BatteryIconPresenter(display, gaugeBattery, false).intrinsicWidth(measure, mark), 26);
    EXPECT_EQ(BatteryIconPresenter(display, gaugePowerIn, false).intrinsicWidth(measure, mark), 26);
    EXPECT_EQ(BatteryIconPresenter::markHeight(measure.metrics), 11) << "9.5 x 1.1, rounded up";
}

TEST(BatteryIconPresenterTest, BatteryGaugeDrawsTrackArcAndNeedle) {
    DisplayState display = state(PowerPhase::draining, "-8W", -8);
    // Half charge puts the needle at 90 degrees, where its tip lies straight above the centre and
    // is easy to work out by hand.
    display.batteryPercentageRaw = 50;
    RecordingCanvas canvas;
    BatteryIconPresenter(display, gaugeBattery, false).draw(canvas, {26, 22}, std::nullopt);

    // Order matters: the faint track must be drawn first so that the coloured arc lies on top of
    // it.
    const auto arcs = canvas.all<RecordingCanvas::Arc>();
    ASSERT_EQ(arcs.size(), 2u);
    const CanvasPoint center{13, 14};  // the view's middle, 3 points lower
    EXPECT_EQ(arcs[0].center, center);
    EXPECT_EQ(arcs[0].radius, 9);
    EXPECT_EQ(std::tuple(arcs[0].startDeg, arcs[0].endDeg, arcs[0].clockwise),
              std::tuple(0.0, 180.0, false));
    EXPECT_EQ(arcs[0].style, (StrokeStyle{SystemColors::label(), 0.15, 3, LineCap::round}));
    // The coloured arc starts at the left end, 180, and runs clockwise to the needle's angle, so
    // 50 % covers half the track.
    EXPECT_EQ(std::tuple(arcs[1].startDeg, arcs[1].endDeg, arcs[1].clockwise),
              std::tuple(180.0, 90.0, true));
    EXPECT_EQ(arcs[1].style, (StrokeStyle{ThemeNSColors::orange(), 0.85, 3, LineCap::round}));

    const auto needles = canvas.all<RecordingCanvas::Line>();
    ASSERT_EQ(needles.size(), 1u);
    EXPECT_EQ(needles[0].from, center);
    EXPECT_NEAR(needles[0].to.x, 13, 1e-9);
    EXPECT_NEAR(needles[0].to.y, 14 - 7.5, 1e-9) << "straight up";
    EXPECT_EQ(needles[0].style, (StrokeStyle{SystemColors::label(), 0.9, 2, LineCap::round}));
}

TEST(BatteryIconPresenterTest, EmptyBatteryGaugeHasNoArcAndTheNeedleNearTheLeftEnd) {
    DisplayState display = state(PowerPhase::draining, "-8W", -8);
    display.batteryPercentageRaw = 0.4;
    RecordingCanvas canvas;
    BatteryIconPresenter(display, gaugeBattery, false).draw(canvas, {26, 22}, std::nullopt);
    EXPECT_EQ(canvas.all<RecordingCanvas::Arc>().size(), 1u) << "the track alone";
    const auto needle = canvas.all<RecordingCanvas::Line>().at(0);
    // 179.28 is 180 - 0.4 * 1.8, and acos(-1) is pi. The tip comes out at about (5.5, 13.9),
    // barely above the level of the centre; the sine is subtracted because y grows downward.
    const double radians = 179.28 * std::acos(-1.0) / 180;
    EXPECT_NEAR(needle.to.x, 13 + 7.5 * std::cos(radians), 1e-9);
    EXPECT_NEAR(needle.to.y, 14 - 7.5 * std::sin(radians), 1e-9);
}

// When a mark size is given, the W is left out of the drawn text and the mark stands after the
// number.
TEST(BatteryIconPresenterTest, WattageSitsBesideTheMarkWithItsCapitalsCentred) {
    RecordingCanvas canvas;
    const DisplayState display = state(PowerPhase::charging, "+13W", 12.6);
    BatteryIconPresenter(display, wattage, true).draw(canvas, {45, 22}, CanvasSize{9, 11});

    const auto texts = canvas.all<RecordingCanvas::Text>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "+13");
    EXPECT_EQ(texts[0].color, ThemeNSColors::blue());
    // Number, gap and mark are centred as one block 33 points wide, which leaves x = 6 in a view
    // of 45.
    const double x = (45 - (21 + 3 + 9)) / 2.0;
    // The capitals are 9.5 high, so half of that below the middle line puts the baseline at 15.75
    // and their tops at 6.25.
    EXPECT_EQ(texts[0].baselineOrigin, (CanvasPoint{x, 11 + 9.5 / 2}));
    const auto images = canvas.all<RecordingCanvas::Image>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].name, "PelmoxMark");
    // The mark begins at 6 + 21 + 3 = 30 and is centred on the same middle line, from 5.5 to 16.5.
    EXPECT_EQ(images[0].rect, (CanvasRect{x + 21 + 3, 11 - 5.5, 9, 11}));
}

// With no mark to take its place the W is drawn too: four characters make 28 points, so x is 6 and
// the baseline 3.5 + 12 = 15.5.
TEST(BatteryIconPresenterTest, WithoutAMarkTheWholeWattageIsCentred) {
    RecordingCanvas canvas;
    BatteryIconPresenter(state(PowerPhase::charging, "+13W", 12.6), wattage, false)
        .draw(canvas, {40, 22}, std::nullopt);
    const auto texts = canvas.all<RecordingCanvas::Text>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "+13W");
    // Ascent 12, descent 3: the line box is centred.
    EXPECT_EQ(texts[0].baselineOrigin, (CanvasPoint{(40 - 28) / 2.0, (22 - 15) / 2.0 + 12}));
    EXPECT_TRUE(canvas.all<RecordingCanvas::Image>().empty());
}

TEST(BatteryIconPresenterTest, AutoAndPercentageModesDrawABorder) {
    RecordingCanvas canvas;
    // A full battery gives the single character "✓", and 19 is the width that fits it: 7 for the
    // character and 12 for the margin.
    BatteryIconPresenter(state(PowerPhase::full, "0W", 0), automatic, false)
        .draw(canvas, {19, 22}, std::nullopt);
    const auto borders = canvas.all<RecordingCanvas::RoundedRect>();
    ASSERT_EQ(borders.size(), 1u);
    // The border is inset by 1 point at the sides and 3 at the top and bottom: 19 - 2 = 17 wide
    // and 22 - 6 = 16 high.
    EXPECT_EQ(borders[0].rect, (CanvasRect{1, 3, 17, 16}));
    EXPECT_EQ(borders[0].cornerRadius, 4);
    EXPECT_EQ(borders[0].style, (StrokeStyle{SystemColors::label(), 0.35, 1, LineCap::butt}));
    EXPECT_EQ(canvas.all<RecordingCanvas::Text>().at(0).text, "✓");
}

// The wattage is spoken with its sign and unit, as in the state's own text, after the percentage
// and the phase label.
TEST(BatteryIconPresenterTest, AccessibilityValueNamesPercentPhaseAndWattage) {
    EXPECT_EQ(BatteryIconPresenter(state(PowerPhase::charging, "+13W", 12.6), wattage, false)
                  .accessibilityValue(),
              "80%, Charging at +13W");
}

}  // namespace
}  // namespace pelmox
