/*
 * Renders the gallery's chart fixtures and checks how their JSON is turned into chart inputs. The
 * parsing tests pass small inline fixtures to the gallery's input functions and compare the
 * resulting samples with sums worked out by hand. Malformed fields must raise a std::runtime_error
 * that names the field.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

// Every chart fixture of the gallery reads and renders in both appearances.
TEST(ChartGalleryTest, ChartFixturesRender) {
    // Qt needs its application object before anything is rendered.
    test::qtApplication();
    int charts = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        if (!entry.name.starts_with("battery-level-") && !entry.name.starts_with("component-power-") &&
            !entry.name.starts_with("power-flow-")) {
            continue;
        }
        // The live power-flow diagram shares the prefix; its own test renders it.
        if (entry.name == "power-flow-hub-chain" || entry.name == "power-flow-states") continue;
        // Counted per fixture, before the loop over the appearances, so one rendered twice still
        // counts once.
        ++charts;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = gallery::renderGalleryEntry(entry, appearance);
            // A null QImage has width and height 0, so these bounds also catch a render that
            // produced nothing.
            EXPECT_GE(image.width(), 340 * 2) << entry.name;
            EXPECT_GE(image.height(), 200) << entry.name;
        }
    }
    // Without this count the test would pass on an empty gallery or a changed prefix. Adding or
    // removing a matching fixture means updating it.
    EXPECT_EQ(charts, 14);
}

TEST(ChartGalleryTest, FixtureErrorsNameTheField) {
    const auto bad = nlohmann::json::parse(R"({"chart": "batteryLevel", "inferredChargeLimit": "high"})");
    try {
        gallery::batteryLevelInputs(bad);
        // FAIL is reached when nothing was thrown; by default it records the failure and returns,
        // so the handler below does not swallow it.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("inferredChargeLimit"), std::string::npos);
    }
}

TEST(ChartGalleryTest, ComponentFixturesMakeTheirSamples) {
    const auto fixture = nlohmann::json::parse(R"({"chart": "componentPower", "segments": [
        {"minutes": 2, "stepSeconds": 60, "otherW": 2, "wobble": 0, "components": {"pcpu": 4, "gpu": 1}},
        {"idleMinutesBefore": 30, "minutes": 1, "stepSeconds": 60, "external": true, "chargeW": 10,
         "otherW": 2, "wobble": 0, "components": {"ecpu": 1, "pcpu": 4}}]})");
    const auto inputs = gallery::componentPowerInputs(fixture);
    // Both ends of a segment count: 2 minutes in steps of 60 s give 3 samples and 1 minute gives
    // 2, so the second segment starts at index 3.
    ASSERT_EQ(inputs.samples.size(), 5u);
    // A component that the fixture does not list stays empty rather than becoming 0 W.
    EXPECT_FALSE(inputs.samples[0].ecpuW);
    EXPECT_EQ(inputs.samples[0].gpuW, 1);
    // On battery the wattage is the negated load: 4 + 1 + 2 = 7 W.
    EXPECT_DOUBLE_EQ(inputs.samples[0].wattage, -7);
    EXPECT_TRUE(inputs.samples[3].precededByGap);
    // On external power the input covers the load and the charging: 1 + 4 + 2 + 10 = 17 W, while
    // the wattage is the 10 W going into the battery.
    EXPECT_EQ(inputs.samples[3].powerInW, 17);
    EXPECT_DOUBLE_EQ(inputs.samples[3].wattage, 10);
    EXPECT_FALSE(inputs.forecast);
    EXPECT_FALSE(inputs.batteryIsCharging);

    // A fixture without segments is accepted too; it carries just the figures shown around the
    // chart.
    const auto strip = gallery::componentPowerInputs(nlohmann::json::parse(R"({"chart": "componentPower",
        "averageWatts": 12.5, "sessionEnergyWh": 2, "batteryIsCharging": false,
        "forecast": {"gpu": {"headline": "2 W", "deltaPct": -3}}})"));
    EXPECT_EQ(strip.averageWatts, 12.5);
    EXPECT_EQ(strip.sessionEnergy_Wh, 2);
    EXPECT_FALSE(strip.lifetimeEnergy_Wh);
    EXPECT_EQ(strip.batteryIsCharging, false);
    ASSERT_TRUE(strip.forecast);
    // The readout's middle field is not in the JSON and must stay empty.
    EXPECT_EQ(strip.forecast->at("gpu"), (ForecastReadout{"2 W", std::nullopt, -3.0}));

    // The wrong value sits inside a segment's components, and the message still has to name the
    // inner key.
    const auto bad = nlohmann::json::parse(
        R"({"chart": "componentPower", "segments": [{"components": {"gpu": "lots"}}]})");
    try {
        gallery::componentPowerInputs(bad);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("gpu"), std::string::npos);
    }
}

TEST(ChartGalleryTest, PowerFlowFixturesMakeTheirSamples) {
    const auto fixture = nlohmann::json::parse(R"({"chart": "powerFlow", "compact": true, "systemVoltageMv": 20000,
        "forecast": {"headline": "Full in 1h"}, "segments": [
        {"minutes": 1, "stepSeconds": 60, "loadW": 10, "wobble": 0},
        {"idleMinutesBefore": 30, "minutes": 1, "stepSeconds": 60, "external": true, "loadW": 10, "wobble": 0,
         "netW": 25},
        {"minutes": 0, "stepSeconds": 60, "external": true, "loadW": 10, "wobble": 0, "powerInMeasured": false}]})");
    const auto inputs = gallery::powerFlowInputs(fixture);
    // The segments give 2, 2 and 1 samples; zero minutes still yield one, at index 4.
    ASSERT_EQ(inputs.samples.size(), 5u);
    EXPECT_DOUBLE_EQ(inputs.samples[0].wattage, -10);
    EXPECT_FALSE(inputs.samples[0].powerInW);
    EXPECT_TRUE(inputs.samples[2].precededByGap);
    // 10 W of load plus 25 W net into the battery make 35 W of input.
    EXPECT_EQ(inputs.samples[2].powerInW, 35);
    EXPECT_DOUBLE_EQ(inputs.samples[2].wattage, 25);
    // This segment is on external power but marked as not measured, so the input is left empty
    // instead of being computed.
    EXPECT_FALSE(inputs.samples[4].powerInW);
    EXPECT_TRUE(inputs.compact);
    EXPECT_EQ(inputs.systemVoltageMv, 20000);
    EXPECT_FALSE(inputs.systemCurrentMa);
    ASSERT_TRUE(inputs.forecast);
    EXPECT_EQ(inputs.forecast->headline, "Full in 1h");
    EXPECT_FALSE(inputs.forecast->detail);
}

}  // namespace
}  // namespace pelmox
