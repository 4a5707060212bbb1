#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

// Every chart fixture of the gallery reads and renders in both appearances.
TEST(ChartGalleryTest, ChartFixturesRender) {
    test::qtApplication();
    int charts = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        if (!entry.name.starts_with("battery-level-")) continue;
        ++charts;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = gallery::renderGalleryEntry(entry, appearance);
            EXPECT_GE(image.width(), 340 * 2) << entry.name;
            EXPECT_GE(image.height(), 100) << entry.name;
        }
    }
    EXPECT_EQ(charts, 4);
}

TEST(ChartGalleryTest, FixtureErrorsNameTheField) {
    const auto bad = nlohmann::json::parse(R"({"chart": "batteryLevel", "inferredChargeLimit": "high"})");
    try {
        gallery::batteryLevelInputs(bad);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("inferredChargeLimit"), std::string::npos);
    }
}

}  // namespace
}  // namespace pelmox
