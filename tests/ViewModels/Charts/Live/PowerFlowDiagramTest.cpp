/*
 * Checks the two steps from power readings to a picture. Diagram turns the inputs and a text
 * multiplier into texts, styles and flow directions, and Scene::make places these on a canvas for
 * one moment in time as a list of elements. The tests pick elements out of scene.all<...>() by
 * index, so they rely on the painting order: Adapter and its link, System, Battery and its link. A
 * change to that order shifts the indexes throughout. Positions are worked out for a canvas of 300
 * by 90 at multiplier 1 unless a test says otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Models/Settings/SettingsEnums.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/Live/PowerFlowDiagram.h"
#include "ViewModels/Charts/Live/PowerFlowScene.h"

namespace pelmox {
namespace {

using Diagram = PowerFlowDiagram;
using Scene = PowerFlowScene;
using Style = Diagram::BoxStyle;
using Flow = Diagram::Flow;

constexpr CanvasSize popover{300, 90};

// The readings are picked for their rounding: 60.4 goes down to 60, 45.6 up to 46, and 14.5 is a
// tie that the box and the spoken summary settle differently.
PowerFlowInputs charging() {
    return {.inputPower = 60.4, .systemLoad = 14.5, .batteryWattage = 45.6, .phase = PowerPhase::charging};
}

// Gives neither an input nor a load, so the adapter is absent and the summary has no load to
// mention. The default of -8.5 is another rounding tie.
PowerFlowInputs draining(double watts = -8.5) {
    return {.batteryWattage = watts, .phase = PowerPhase::draining};
}

// Keeps a 60 W input unless told otherwise, so the phase decides whether the adapter counts as
// present: draining overrides the input.
PowerFlowInputs withPhase(PowerPhase phase, double battery, std::optional<double> input = 60.0) {
    return {.inputPower = input, .systemLoad = 12.0, .batteryWattage = battery, .phase = phase};
}

// The Diagram is a temporary that ends with this call, so the Scene has to carry whatever setTime
// needs later.
Scene sceneOf(const PowerFlowInputs& inputs, double time = 0, bool reduceMotion = false, double m = 1,
              CanvasSize size = popover) {
    return Scene::make(Diagram(inputs, m), size, time, reduceMotion);
}

// The texts in painting order.
std::vector<std::string> texts(const Scene& scene) {
    std::vector<std::string> out;
    for (const auto& text : scene.all<Scene::Text>()) out.push_back(text.text);
    return out;
}

// Takes the edges rather than the sizes, so the expected numbers read as positions on the canvas.
void expectRect(const CanvasRect& rect, double x0, double x1, double y0, double y1, const char* what) {
    EXPECT_NEAR(rect.x, x0, 1e-9) << what;
    EXPECT_NEAR(rect.x + rect.width, x1, 1e-9) << what;
    EXPECT_NEAR(rect.y, y0, 1e-9) << what;
    EXPECT_NEAR(rect.y + rect.height, y1, 1e-9) << what;
}

TEST(PowerFlowDiagramTest, SizeScaleIsHalfwayToTheTextScale) {
    // Multiplier → size scale, the boxes following the text by half.
    const std::pair<double, double> cases[] = {{0.8, 0.9}, {0.9, 0.95}, {1.0, 1.0}, {1.11, 1.055}, {1.2, 1.1}};
    for (const auto& [m, expected] : cases) EXPECT_NEAR(Diagram::sizeScale(m), expected, 1e-12) << m;
    EXPECT_EQ(Diagram::sizeScale(1.22), 1.1099999999999999);  // exactly (1 + m) / 2, no rounding
    // TextScale::m is the neutral setting: multiplier 1 gives (1 + 1) / 2 = 1, the unscaled layout
    // that the positions below use.
    EXPECT_EQ(Diagram(charging(), multiplier(TextScale::m)).sizeScale(), 1.0);
}

TEST(PowerFlowDiagramTest, BoxesAndLinksOnThePopoversCanvas) {
    const Scene scene = sceneOf(charging());
    EXPECT_NEAR(scene.centerY, 37.8, 1e-12);
    // The outer boxes keep 12 points to the canvas edges (300 - 12 = 288) and System is centred on
    // 150. Each box is 28 high around the centre line: 37.8 - 14 = 23.8 and 37.8 + 14 = 51.8.
    expectRect(scene.adapterBox, 12, 68, 23.8, 51.8, "adapter");
    expectRect(scene.systemBox, 118, 182, 23.8, 51.8, "system");
    ASSERT_TRUE(scene.batteryBox);
    expectRect(*scene.batteryBox, 232, 288, 23.8, 51.8, "battery");

    const auto lines = scene.all<Scene::Line>();
    ASSERT_EQ(lines.size(), 4u);  // two strokes per flowing link
    // A link stops 4 points short of the boxes at both ends: 68 + 4 = 72 and 118 - 4 = 114, then
    // 182 + 4 = 186 and 232 - 4 = 228.
    EXPECT_EQ(lines[0].from.x, 72);
    EXPECT_EQ(lines[0].to.x, 114);
    EXPECT_EQ(lines[2].from.x, 186);
    EXPECT_EQ(lines[2].to.x, 228);
    for (const auto& line : lines) {
        EXPECT_NEAR(line.from.y, 37.8, 1e-12);
        EXPECT_EQ(line.style.cap, LineCap::round);
        EXPECT_EQ(line.style.join, LineJoin::miter);
        EXPECT_EQ(line.style.miterLimit, 10);
        EXPECT_FALSE(line.style.dash);
    }
    // A flowing link is a wide faint stroke with a narrower, stronger one painted over it, so the
    // order of the pair matters.
    EXPECT_EQ(lines[0].style.width, 5);
    EXPECT_EQ(lines[0].style.opacity, 0.1);
    EXPECT_EQ(lines[1].style.width, 2);
    EXPECT_EQ(lines[1].style.opacity, 0.22);

    // Indexes used below: 0 and 1 are the Adapter box, 2 its link label, 3 and 4 System, 5 and 6
    // Battery, 7 the battery link label.
    const auto labels = scene.all<Scene::Text>();
    // The box writes 14.5 W as the formatter does (half to even), the summary as 15.
    ASSERT_EQ(texts(scene), (std::vector<std::string>{"Adapter", "60W", "+60W", "System", "14W", "Battery",
                                                      "+46W", "+46W"}));
    // A link label sits over the middle of its link, (72 + 114) / 2 = 93 and (186 + 228) / 2 =
    // 207, and 12 points above the line.
    EXPECT_NEAR(labels[2].center.x, 93, 1e-12);
    EXPECT_NEAR(labels[2].center.y, 25.8, 1e-12);
    EXPECT_EQ(labels[2].size, 9);
    EXPECT_EQ(labels[2].weight, FontWeight::medium);
    EXPECT_NEAR(labels[7].center.x, 207, 1e-12);
    // Titles 6 above and values 6 below the box's centre, whatever the scale.
    EXPECT_NEAR(labels[0].center.x, 40, 1e-12);
    EXPECT_NEAR(labels[0].center.y, 31.8, 1e-12);
    EXPECT_EQ(labels[0].size, 11);
    EXPECT_EQ(labels[0].weight, FontWeight::semibold);
    EXPECT_NEAR(labels[1].center.y, 43.8, 1e-12);
    EXPECT_EQ(labels[1].size, 10);
    EXPECT_EQ(labels[1].color, SystemColors::secondary());
}

TEST(PowerFlowDiagramTest, TheLargestTextScaleGrowsTheBoxesByHalf) {
    const Diagram diagram(charging(), multiplier(TextScale::xxl));  // m = 1.2, s = 1.1
    // 99 is the popover's height of 90 times s, so the canvas grows along with the boxes.
    EXPECT_NEAR(diagram.viewHeight(), 99, 1e-12);
    const Scene scene = Scene::make(diagram, {300, diagram.viewHeight()}, 0, false);
    EXPECT_NEAR(scene.systemBox.height, 28 * 1.1, 1e-12);
    EXPECT_NEAR(scene.systemBox.width, 64 * 1.1, 1e-12);
    // Text follows the multiplier fully: a title of size 11 is set at 11 × 1.2 points.
    EXPECT_NEAR(scene.all<Scene::Text>()[0].size * diagram.textMultiplier(), 13.2, 1e-12);
    // Nothing is clamped: too narrow a canvas overlaps the boxes.
    const Scene narrow = Scene::make(diagram, {200, 99}, 0, false);
    // On 200 points System is centred on 100 and begins at 100 - 35.2 = 64.8. The Adapter box
    // reaches at least 12 + 56 = 68, so the two overlap by design of the layout rather than
    // shrink.
    EXPECT_LT(narrow.systemBox.x, narrow.adapterBox.x + narrow.adapterBox.width);
}

TEST(PowerFlowDiagramTest, PaintingOrderFollowsTheBoxesAndTheirLinks) {
    const Scene scene = sceneOf(charging());
    // One letter per element turns the whole painting order into a string, where a misplaced
    // element is easy to spot.
    std::string order;
    for (const auto& element : scene.elements) {
        order += std::visit([](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // The branches that do not fit the element's type are dropped at compile time. P
            // stands for whatever type is left, which here is the pulse.
            if constexpr (std::is_same_v<T, Scene::Box>) return 'B';
            if constexpr (std::is_same_v<T, Scene::Text>) return 'T';
            if constexpr (std::is_same_v<T, Scene::Line>) return 'L';
            return 'P';
        }, element);
    }
    // Adapter box, its link (label, strokes, pulse), System, Battery, the battery link.
    EXPECT_EQ(order, "BTT" "TLLP" "BTT" "BTT" "TLLP");
}

TEST(PowerFlowDiagramTest, BatteryStatusAndLinkByPhaseAndWattage) {
    // The box status and the link label are separate because they can disagree: at the charge
    // limit the box says Limit and the link At Limit, and a hot battery that still charges says
    // Hot beside a link with +3W.
    struct Case {
        const char* name;
        PowerPhase phase;
        double watts;
        std::string status;
        Style style;
        std::string label;
        Flow flow;
        Color linkColor;
    };
    const Color dim = withOpacity(SystemColors::secondary(), 0.15);
    // A flow needs more than 0.5 W either way, so exactly +0.5 and -0.5 count as idle and read 0W.
    // While supplementing, the phase sets the direction and the sign only shows in the text: 7.6
    // and -7.6 both flow to the system. A boot surge shows no flow even at 20 W. NaN is treated
    // like an idle battery, so it never reaches the screen as text.
    const Case cases[] = {
        {"limit", PowerPhase::chargeLimitHold, 0.2, "Limit", Style::muted, "At Limit", Flow::none, dim},
        {"hot, charging", PowerPhase::thermalHold, 3, "Hot", Style::muted, "+3W", Flow::toBattery, ThemeColors::blue()},
        {"hot, idle", PowerPhase::thermalHold, 0, "Hot", Style::muted, "Thermal Hold", Flow::none, dim},
        {"surge", PowerPhase::bootSurge, 20, "Surge", Style::muted, "Stabilizing", Flow::none,
         withOpacity(ThemeColors::blue(), 0.3)},
        {"supplementing", PowerPhase::supplementing, 7.6, "8W", Style::breathing, "8W", Flow::toSystem, ThemeColors::orange()},
        {"supplementing, negative", PowerPhase::supplementing, -7.6, "-8W", Style::breathing, "-8W", Flow::toSystem,
         ThemeColors::orange()},
        {"charging", PowerPhase::charging, 45.6, "+46W", Style::breathing, "+46W", Flow::toBattery, ThemeColors::blue()},
        {"draining", PowerPhase::draining, -8.4, "-8W", Style::breathing, "-8W", Flow::toSystem, ThemeColors::orange()},
        {"charging at +0.5", PowerPhase::charging, 0.5, "0W", Style::muted, "0W", Flow::none, dim},
        {"draining at -0.5", PowerPhase::draining, -0.5, "0W", Style::muted, "0W", Flow::none, dim},
        {"full", PowerPhase::full, 0, "Full", Style::muted, "0W", Flow::none, dim},
        {"on hold", PowerPhase::onHold, 0.1, "Hold", Style::muted, "On Hold", Flow::none, dim},
        {"no battery", PowerPhase::noBattery, 0, "0W", Style::muted, "0W", Flow::none, dim},
        {"not a number", PowerPhase::charging, std::nan(""), "0W", Style::muted, "0W", Flow::none, dim},
    };
    for (const auto& c : cases) {
        const Diagram diagram(withPhase(c.phase, c.watts), 1);
        EXPECT_EQ(diagram.batteryStatus(), (Diagram::BatteryStatus{c.status, c.style})) << c.name;
        const auto link = diagram.batteryLink();
        EXPECT_EQ(link.label, c.label) << c.name;
        EXPECT_EQ(link.flow, c.flow) << c.name;
        EXPECT_EQ(link.color, c.linkColor) << c.name;
    }
}

TEST(PowerFlowDiagramTest, LinksAreDashedWhenNothingFlows) {
    // Both links are idle for different reasons: draining makes the adapter absent despite its 30
    // W input, and the battery's 0.5 W does not pass the limit for a flow.
    const Scene scene = sceneOf(withPhase(PowerPhase::draining, 0.5, 30.0));
    const auto lines = scene.all<Scene::Line>();
    // An idle link is a single dashed stroke, not the pair a flowing link gets, so index 1 is
    // already the battery link.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.style.width, 1);
        EXPECT_EQ(line.style.dash, (Dash{3, 5}));
        EXPECT_EQ(line.style.cap, LineCap::round);
    }
    EXPECT_EQ(lines[0].from.x, 72);
    EXPECT_EQ(lines[0].to.x, 114);
    EXPECT_EQ(lines[0].style.color, withOpacity(SystemColors::secondary(), 0.15));
    EXPECT_EQ(lines[1].from.x, 186);
    EXPECT_EQ(lines[1].to.x, 228);
    EXPECT_TRUE(scene.all<Scene::Pulse>().empty());
    const auto boxes = scene.all<Scene::Box>();
    EXPECT_FALSE(boxes[0].glow);  // the muted adapter
    // A muted box is filled at half the 0.12 of an active one, and its outline drops from 0.4 to
    // 0.15.
    EXPECT_EQ(boxes[2].fillOpacity, 0.06);
    EXPECT_EQ(boxes[2].outline.opacity, 0.15);
}

TEST(PowerFlowDiagramTest, PulsesRunFromTheSourceToTheDestination) {
    const auto toBattery = sceneOf(charging()).all<Scene::Pulse>();
    ASSERT_EQ(toBattery.size(), 2u);
    EXPECT_FALSE(toBattery[0].reversed);
    EXPECT_EQ(toBattery[0].segment.from.x, 72);
    EXPECT_EQ(toBattery[0].segment.to.x, 114);
    EXPECT_FALSE(toBattery[1].reversed);
    EXPECT_EQ(toBattery[1].color, ThemeColors::blue());
    // Supplementing: the battery feeds the system, so its pulse runs right to left.
    const auto toSystem = sceneOf(withPhase(PowerPhase::supplementing, 5)).all<Scene::Pulse>();
    ASSERT_EQ(toSystem.size(), 2u);
    // The segment itself still goes from left to right, 186 to 228. Only the flag turns the pulse
    // round, so code that draws it has to read both.
    EXPECT_TRUE(toSystem[1].reversed);
    EXPECT_EQ(toSystem[1].segment.from.x, 186);
    EXPECT_EQ(toSystem[1].segment.to.x, 228);
    EXPECT_EQ(toSystem[1].color, ThemeColors::orange());
}

TEST(PowerFlowDiagramTest, BoxesBreatheAndGlowUnlessMotionIsReduced) {
    // At t = 2 the glow is 0.05 + 0.02 × sin(2.4) ≈ 0.0635 and a breathing outline 0.4 + 0.1 ×
    // sin(3) ≈ 0.414. The two rhythms differ, so swapping them would fail here.
    const double t = 2.0;
    const auto boxes = sceneOf(charging(), t).all<Scene::Box>();
    ASSERT_EQ(boxes.size(), 3u);
    // Adapter breathing, system steady, battery breathing; all glow together.
    for (const auto& box : boxes) {
        // The glow is optional and is read just below, so the test has to stop here if it is
        // missing.
        ASSERT_TRUE(box.glow);
        EXPECT_NEAR(box.glow->opacity, 0.05 + 0.02 * std::sin(1.2 * t), 1e-12);
        EXPECT_EQ(box.glow->cornerRadius, 9);
        EXPECT_NEAR(box.glow->rect.width, box.rect.width + 8, 1e-12);
        EXPECT_EQ(box.fillOpacity, 0.12);
        EXPECT_EQ(box.cornerRadius, 6);
        EXPECT_EQ(box.outline.width, 1);
    }
    EXPECT_NEAR(boxes[0].outline.opacity, 0.4 + 0.1 * std::sin(1.5 * t), 1e-12);
    // The system box glows but does not breathe: its outline is exactly the base value the others
    // swing around.
    EXPECT_EQ(boxes[1].outline.opacity, 0.4);
    EXPECT_EQ(boxes[0].fillColor, ThemeColors::blue());
    EXPECT_EQ(boxes[1].fillColor, ThemeColors::orange());

    // Made at the same t, so the differences come from the motion setting alone: no glow, no
    // pulse, and outlines resting at the base 0.4 instead of wherever the sine happens to be.
    const Scene still = sceneOf(charging(), t, true);
    for (const auto& box : still.all<Scene::Box>()) {
        EXPECT_FALSE(box.glow);
        EXPECT_EQ(box.outline.opacity, 0.4);
    }
    EXPECT_TRUE(still.all<Scene::Pulse>().empty());
    EXPECT_EQ(still.all<Scene::Line>().size(), 4u);  // the links themselves stay
}

// A scene moved to another time is the scene made at that time: the boxes of every style and
// the motion setting, pulses and all.
TEST(PowerFlowDiagramTest, ASceneMovedOnInTimeIsTheSceneMadeAtThatTime) {
    // Covers an adapter that is present and one that is absent, and batteries that breathe or are
    // muted. draining(-0.2) is muted through its low wattage although its phase would let it
    // breathe.
    const PowerFlowInputs cases[] = {charging(), draining(), withPhase(PowerPhase::full, 0),
                                     withPhase(PowerPhase::chargeLimitHold, 0.2), draining(-0.2)};
    for (const auto& inputs : cases) {
        for (const bool reduceMotion : {false, true}) {
            Scene moved = sceneOf(inputs, 1.0, reduceMotion);
            // The same scene is moved several times in a row, so setTime must work from the given
            // time and not add to the state left by the last call. The large time at the end would
            // expose a result that depends on small steps.
            for (const double t : {1.7, 2.0, 35.25, 788918400.5}) {
                moved.setTime(t);
                const Scene made = sceneOf(inputs, t, reduceMotion);
                EXPECT_EQ(moved.all<Scene::Box>(), made.all<Scene::Box>()) << "t " << t;
                EXPECT_EQ(moved.all<Scene::Text>(), made.all<Scene::Text>());
                EXPECT_EQ(moved.all<Scene::Line>(), made.all<Scene::Line>());
                EXPECT_EQ(moved.all<Scene::Pulse>().size(), made.all<Scene::Pulse>().size());
            }
        }
    }
}

TEST(PowerFlowDiagramTest, AdapterPresenceAndTheLoadsFallbacks) {
    // Draining with a known input: the adapter counts as absent.
    const Diagram unplugged({.inputPower = 20.0, .systemLoad = 9.0, .batteryWattage = -9, .phase = PowerPhase::draining}, 1);
    EXPECT_FALSE(unplugged.adapterPresent());
    EXPECT_EQ(unplugged.adapterValueText(), "--");
    const auto muted = Scene::make(unplugged, popover, 0, false);
    EXPECT_EQ(texts(muted)[0], "Adapter");
    EXPECT_EQ(muted.all<Scene::Text>()[0].color, SystemColors::secondary());
    EXPECT_EQ(muted.all<Scene::Box>()[0].fillColor, SystemColors::secondary());

    // The rating stands in for an unknown input.
    const Diagram rated({.inputRatedPower = 96.0, .batteryWattage = 20, .phase = PowerPhase::charging}, 1);
    EXPECT_TRUE(rated.adapterPresent());
    EXPECT_EQ(rated.adapterValueText(), "96W");
    EXPECT_EQ(rated.adapterLinkLabel(), "+96W");

    // Load: systemLoad, else the measured components, else the battery's magnitude.
    EXPECT_EQ(Diagram({.systemLoad = 14.6, .batteryWattage = -3}, 1).systemValueText(), "15W");
    const ComponentPower parts{.ecpuWatts = 1, .pcpuWatts = 2, .gpuWatts = 3, .aneWatts = 0, .dramWatts = 1};
    // The parts add up to 1 + 2 + 3 + 0 + 1 = 7 W, which comes before the battery's 3 W.
    EXPECT_EQ(Diagram({.componentPower = parts, .batteryWattage = -3}, 1).systemValueText(), "7W");
    ComponentPower unmeasured = parts;
    // The watts are still there, but with CPU and memory marked as unmeasured the sum is not taken
    // as the load. The battery's 3.4 W is used instead, without its sign.
    unmeasured.cpuAndMemoryAvailable = false;
    EXPECT_EQ(Diagram({.componentPower = unmeasured, .batteryWattage = -3.4}, 1).systemValueText(), "3W");
    EXPECT_EQ(Diagram({.batteryWattage = -3.4}, 1).systemValueText(), "3W");
}

TEST(PowerFlowDiagramTest, ColoursOfTheAdapterAndTheBattery) {
    // The input of 60 W keeps the adapter present, so its colour follows the phase: both ways of
    // holding the charge give beige, and only heat gives yellow.
    EXPECT_EQ(Diagram(withPhase(PowerPhase::onHold, 0), 1).adapterColor(), ThemeColors::beige());
    EXPECT_EQ(Diagram(withPhase(PowerPhase::chargeLimitHold, 0), 1).adapterColor(), ThemeColors::beige());
    EXPECT_EQ(Diagram(withPhase(PowerPhase::thermalHold, 0), 1).adapterColor(), ThemeColors::yellow());
    EXPECT_EQ(Diagram(withPhase(PowerPhase::charging, 10), 1).adapterColor(), ThemeColors::blue());
    // Hot and charging: the box keeps the phase's colour while the link is blue.
    const Scene hot = sceneOf(withPhase(PowerPhase::thermalHold, 3));
    EXPECT_EQ(hot.all<Scene::Box>()[2].fillColor, ThemeColors::yellow());
    EXPECT_EQ(hot.all<Scene::Text>()[5].color, ThemeColors::yellow());  // the "Battery" title
    // Pulse 0 belongs to the adapter's link, pulse 1 to the battery's.
    EXPECT_EQ(hot.all<Scene::Pulse>()[1].color, ThemeColors::blue());
}

TEST(PowerFlowDiagramTest, SpokenSummary) {
    struct Case {
        PowerFlowInputs inputs;
        const char* summary;
    };
    // GPU watts alone do not make a load: with CPU and memory unmeasured, the summary leaves the
    // load out.
    const ComponentPower unmeasured{.gpuWatts = 2, .cpuAndMemoryAvailable = false};
    // The summary rounds halves away from zero: 14.5 becomes 15, 8.5 becomes 9 and 2.5 becomes 3.
    // Watts are spoken without a sign, since the words charging and draining carry the direction.
    // Up to 0.5 W either way is called steady, even in the charging phase. An infinite load is
    // spoken as unknown instead of being turned into a number.
    const Case cases[] = {
        {charging(), "Adapter 60 watts in, system load 15 watts, battery charging at 46 watts."},
        {draining(), "Running on battery, battery draining at 9 watts."},
        {{.inputPower = 60.0, .componentPower = unmeasured, .batteryWattage = 0.4, .phase = PowerPhase::full},
         "Adapter 60 watts in, battery steady."},
        {{.inputRatedPower = 96.0, .batteryWattage = -0.5, .phase = PowerPhase::charging},
         "Adapter 96 watts in, battery steady."},
        {{.systemLoad = std::numeric_limits<double>::infinity(), .batteryWattage = -2.5},
         "Running on battery, system load unknown watts, battery draining at 3 watts."},
    };
    for (const auto& c : cases) EXPECT_EQ(Diagram(c.inputs, 1).accessibilitySummary(), c.summary);
}

// A Mac without a battery shows none: no Battery box, no battery link, nothing said of one,
// whatever stray battery reading comes with it; Adapter and System fill the row.
TEST(PowerFlowDiagramTest, AMacWithoutABatteryShowsNoBatteryBoxNorLink) {
    struct Case {
        const char* name;
        PowerFlowInputs inputs;
        bool reduceMotion;
        double multiplier;
        std::vector<std::string> texts;
        const char* summary;
    };
    const PowerPhase none = PowerPhase::noBattery;
    // An unknown load shows as 0W in the box but is left out of the spoken summary, as the case
    // with only a rating shows. The stray -3 W must leave no trace in either.
    const Case cases[] = {
        {"measured input", {.inputPower = 31.0, .systemLoad = 31.0, .phase = none}, false, 1,
         {"Adapter", "31W", "+31W", "System", "31W"}, "Adapter 31 watts in, system load 31 watts."},
        {"a stray battery reading", {.inputPower = 20.0, .systemLoad = 23.0, .batteryWattage = -3, .phase = none},
         false, 1, {"Adapter", "20W", "+20W", "System", "23W"}, "Adapter 20 watts in, system load 23 watts."},
        {"rating only, motion reduced", {.inputRatedPower = 150.0, .phase = none}, true, 1,
         {"Adapter", "150W", "+150W", "System", "0W"}, "Adapter 150 watts in."},
        {"largest text", {.inputPower = 31.0, .systemLoad = 31.0, .phase = none}, false, 1.2,
         {"Adapter", "31W", "+31W", "System", "31W"}, "Adapter 31 watts in, system load 31 watts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Diagram diagram(c.inputs, c.multiplier);
        EXPECT_FALSE(diagram.hasBattery());
        const Scene scene = Scene::make(diagram, popover, 1.5, c.reduceMotion);
        EXPECT_FALSE(scene.batteryBox);
        EXPECT_EQ(texts(scene), c.texts);
        EXPECT_EQ(scene.all<Scene::Box>().size(), 2u);
        // Two strokes are one flowing link, which also holds with reduced motion; only the pulse
        // goes away then.
        EXPECT_EQ(scene.all<Scene::Line>().size(), 2u) << "the adapter's link alone";
        EXPECT_EQ(scene.all<Scene::Pulse>().size(), c.reduceMotion ? 0u : 1u);
        // System ends where the Battery box would have ended, at 300 - 12 = 288. The margin stays
        // at 12 for the largest text too, so it does not grow with the boxes.
        EXPECT_NEAR(scene.systemBox.x + scene.systemBox.width, popover.width - 12, 1e-9);
        // Each stroke ends to the left of System, so nothing leads out of its right side.
        for (const auto& line : scene.all<Scene::Line>()) EXPECT_LT(line.to.x, scene.systemBox.x);
        EXPECT_EQ(diagram.accessibilitySummary(), c.summary);
    }
}

}  // namespace
}  // namespace pelmox
