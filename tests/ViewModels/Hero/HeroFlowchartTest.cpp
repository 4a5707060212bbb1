/*
 * Checks the wired flowchart as a whole: which labels, cables and pulses appear for a set of
 * devices and a charging connection. Flow derives the power flags and the geometry from the rows,
 * then draws them through the fixture's frame. Tests look up labels among the recorded texts and
 * count the pending pulse jobs, which shows both what is drawn and what moves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HeroDrawingFixture.h"
#include "HeroTestRows.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Hero/HeroFlowchart.h"
#include "ViewModels/Hero/HeroPalette.h"

namespace pelmox {
namespace {

using heroTest::device;
using heroTest::hub;
using heroTest::rowsOf;

// Gives the geometry its width and the drawing its size, so both work with the same 1000 points.
constexpr CanvasSize canvas{1000, 420};

// Everything one drawing needs, computed once from the devices and the connection. The members are
// initialised in the order of their declaration, and each builds on the ones before it, so rows
// must stay first and geometry last.
struct Flow {
    HeroRows rows;
    HeroPowerFlags power;
    FlowchartGeometry geometry;

    // The initialisers read the member rows, since the parameter has been moved from by then.
    Flow(HeroRows devices, std::optional<ConnectionType> connection)
        : rows(std::move(devices)),
          power(heroPowerFlags(true, hasDisplayHub(rows), connection)),
          geometry(computeFlowchart(rows, portLayout(MacModel::macBookPro), power, canvas.width, {})) {}

    // Unshifted, or shifted as the hero centres the drawing.
    void draw(HeroFrame& frame, bool shifted = false) {
        // The measured 61 W and the rated 96 W differ on purpose, so a label shows which of them
        // was used. Without the shift, expected positions can be written as sums from the left
        // edge.
        drawFlowchart(frame, {.rows = rows,
                              .size = canvas,
                              .dx = shifted ? geometry.targetShift : 0,
                              .power = power,
                              .geometry = geometry,
                              .adapterActual = 61.0,
                              .adapterWatts = 96,
                              .sysW = 14,
                              .battW = 18});
    }
};

// Compares whole labels, so "96W" would not match "96W rated".
bool hasText(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(HeroFlowchartTest, ChargerStandsLeftOfTheMacWithItsWattage) {
    Flow flow({}, ConnectionType::magsafe3);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    flow.draw(frame);
    const auto texts = fixture.texts();
    EXPECT_TRUE(hasText(texts, "Adapter"));
    EXPECT_TRUE(hasText(texts, "+61W")) << "the measured input";
    EXPECT_TRUE(hasText(texts, "MagSafe")) << "the charging port is lit";
    const auto& jobs = fixture.pulses.pending();
    // An assertion that stops the test, because the next line reads the first job.
    ASSERT_FALSE(jobs.empty());
    // With no shift the cable starts at x 84, to the right of the charger.
    EXPECT_DOUBLE_EQ(jobs[0].segments.front().from.x, 0 + 72 + 10 + 2) << "the power-in cable leaves the charger";
}

TEST(HeroFlowchartTest, PowerThroughADisplayDrawsNoChargerAndRatesTheMonitor) {
    Flow flow(rowsOf({{1, device("d", "Apple Studio Display", {device("c", "Camera")})}}),
              ConnectionType::thunderbolt4);
    // Both conditions meet here: a display with a device behind it, and a Thunderbolt connection.
    // The absent charger further down depends on this flag.
    ASSERT_TRUE(flow.power.powerViaDisplay);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    flow.draw(frame);
    const auto texts = fixture.texts();
    EXPECT_FALSE(hasText(texts, "Adapter"));
    EXPECT_FALSE(hasText(texts, "MagSafe")) << "the charging port is not lit";
    // The display's label takes the rated value, not the measured 61 W.
    EXPECT_TRUE(hasText(texts, "96W rated"));
    EXPECT_TRUE(hasText(texts, "TB3"));
    EXPECT_TRUE(hasText(texts, "Camera"));
    const auto gradients = fixture.canvas.all<RecordingCanvas::GradientFill>();
    ASSERT_FALSE(gradients.empty());
    // No shift is applied, so 40 is the whole offset. The first gradient recorded belongs to the
    // Mac.
    EXPECT_DOUBLE_EQ(gradients[0].gradient.start.x, 40) << "the Mac stands at dx + 40";
}

TEST(HeroFlowchartTest, DockDevicesHangOffThePlateWithoutPulses) {
    Flow flow(rowsOf({{1, hub("h", "Dock", {device("a", "Disk A"), device("b", "Disk B"), device("c", "Disk C")})}}),
              ConnectionType::magsafe3);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame();
    flow.draw(frame);
    const auto texts = fixture.texts();
    EXPECT_TRUE(hasText(texts, "Dock"));
    for (const char* name : {"Disk A", "Disk B", "Disk C"}) EXPECT_TRUE(hasText(texts, name)) << name;
    // Three disks and the dock add no jobs, so the count stays at two however many devices hang
    // off the plate.
    EXPECT_EQ(fixture.pulses.pending().size(), 2u) << "only the charger's cable and the Mac's inner cable pulse";
}

TEST(HeroFlowchartTest, ReduceMotionRecordsNothing) {
    Flow flow(rowsOf({{1, device("d", "Apple Studio Display", {device("c", "Camera")})}, {2, device("x", "Disk")}}),
              ConnectionType::magsafe3);
    HeroDrawingFixture fixture;
    auto frame = fixture.frame(MacModel::macBookPro, true);
    // Draws with the shift as well, so the centred position is covered along with the display and
    // a plain device.
    flow.draw(frame, true);
    EXPECT_TRUE(fixture.pulses.pending().empty());
    // Nothing was recorded, so a replay leaves the fresh canvas empty, while the labels on the
    // static canvas are still there.
    EXPECT_EQ(fixture.replayEffects(0).operations.size(), 0u);
    EXPECT_TRUE(hasText(fixture.texts(), "Disk"));
}

}  // namespace
}  // namespace pelmox
