/*
 * Checks the arithmetic that divides the hero's space: picture and list heights, the two columns,
 * the room left for wireless devices, and the charger's slide. Each function gets plain numbers,
 * and the expected values sit on the limits where the result switches. The last test covers the
 * texts of the wireless rows and of the summary that stands in for them when room is short.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeroTestRows.h"
#include "ViewModels/Hero/HeroBodyLayout.h"
#include "ViewModels/Hero/HeroPicture.h"
#include "ViewModels/Hero/WirelessCluster.h"

namespace pelmox {
namespace {

using heroTest::device;

TEST(HeroBodyLayoutTest, Heights) {
    const HeroConstants c;
    struct Case {
        PerSideRows estimate;
        bool hub;
        std::size_t rows;
        MacModel model;
        HeroHeights heights;
    };
    // Rows on the busier side drive the flowchart's height and the total row count drives the
    // list's. With 6 rows and a hub that is 40 * 6 + 48 + 24 = 312 against 250 + 30 * 6 = 430, and
    // the third height rises from the model's floor to 430.
    const std::vector<Case> cases = {
        // Nothing wired: the flowchart's floor, under the model's.
        {{0, 0}, false, 0, MacModel::macBookPro, {220, 0, 320}},
        {{0, 0}, false, 0, MacModel::macMini, {220, 0, 380}},
        // A display hub adds 24 and lowers the floor to 200.
        {{1, 6}, true, 6, MacModel::macBookPro, {40 * 6 + 48 + 24, 250 + 30 * 6, 430}},
        {{2, 9}, false, 12, MacModel::macBookAir, {40 * 9 + 48, 250 + 360, 610}},
    };
    for (const Case& k : cases) EXPECT_EQ(heroHeights(k.estimate, k.hub, k.rows, k.model, c), k.heights);
    EXPECT_DOUBLE_EQ(heroContentHeight({408, 610, 610}, false), 408);
    EXPECT_DOUBLE_EQ(heroContentHeight({408, 610, 610}, true), 610) << "the list when the flowchart overflows";
    // An overflowing flowchart does not shrink the content: a list of 300 is shorter than the
    // flowchart's 408, so 408 stays.
    EXPECT_DOUBLE_EQ(heroContentHeight({408, 300, 408}, true), 408);
    EXPECT_DOUBLE_EQ(heroContentHeight({220, 0, 320}, false, HeroLayoutKind::verticalCompact), 272)
        << "the compact picture is never cut at the flowchart's height";
}

TEST(HeroBodyLayoutTest, ColumnsShareWhatTheGapLeaves) {
    // The gap takes 36 points and the remaining 1000 are split 35 to 65. A width below the gap
    // gives two empty columns, not negative ones.
    EXPECT_EQ(heroColumns(1036), (HeroColumns{350, 650}));
    EXPECT_EQ(heroColumns(20), (HeroColumns{0, 0}));
    EXPECT_EQ(heroColumns(1036, 300), (HeroColumns{350, 650})) << "a header that fits keeps its share";
    EXPECT_EQ(heroColumns(1036, 420), (HeroColumns{420, 580}));
    EXPECT_EQ(heroColumns(1036, 900), (HeroColumns{500, 500})) << "at most half";
}

TEST(HeroBodyLayoutTest, WirelessPlacementFullClusterFirstThenSummary) {
    const HeroConstants c;
    // Three devices need 32 + 72 + 12 = 116 points, the summary 42.
    EXPECT_EQ(wirelessPlacement(3, 300, 416, c), WirelessPlacement::cluster);
    EXPECT_EQ(wirelessPlacement(3, 300, 415, c), WirelessPlacement::summary);
    EXPECT_EQ(wirelessPlacement(3, 300, 342, c), WirelessPlacement::summary);
    EXPECT_EQ(wirelessPlacement(3, 300, 341, c), WirelessPlacement::none);
    EXPECT_EQ(wirelessPlacement(0, 0, 1000, c), WirelessPlacement::none);
}

TEST(HeroBodyLayoutTest, AdapterSlideEasesAndSettles) {
    AdapterTransition transition;
    transition.appear(false);
    EXPECT_DOUBLE_EQ(adapterSlide(transition, 5, false), 0);
    transition.follow(true, 10);
    // The slide eases once over the whole 0.6 s, unlike the fade with its two stages: 0.3 s is
    // halfway and gives 0.5. On removal it runs backwards, so 0.15 s gives 1 - 0.125 = 0.875.
    EXPECT_NEAR(adapterSlide(transition, 10.3, false), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(adapterSlide(transition, 10.3, true), 1) << "reduce motion shows the end at once";
    EXPECT_DOUBLE_EQ(adapterSlide(transition, 10.6, false), 1);
    transition.follow(false, 20);
    EXPECT_NEAR(adapterSlide(transition, 20.15, false), 1 - easeInOut(0.25), 1e-9);
}

TEST(WirelessClusterTest, RowsAndLabels) {
    DeviceNode keyboard = device("k", "Magic Keyboard with Touch ID");
    keyboard.batteryLevel = 80;
    keyboard.iconHint = "keyboard";
    DeviceNode mouse = device("m", "Magic Mouse");
    mouse.iconHint = "magicmouse";
    // The visible name is shortened, while the spoken label keeps the full one. A device without a
    // battery level gets no battery part.
    const std::vector<WirelessRowContent> rows = wirelessRows({keyboard, mouse});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Magic Keyboard (TID)");
    EXPECT_EQ(rows[0].accessibleLabel, "Magic Keyboard with Touch ID, wireless, Bluetooth, battery 80%");
    EXPECT_EQ(rows[1].accessibleLabel, "Magic Mouse, wireless, Bluetooth");
    EXPECT_EQ(rows[1].symbol, "magicmouse");

    const WirelessSummary two = wirelessSummary({keyboard, mouse});
    EXPECT_EQ(two.countText(), "2 wireless devices");
    // The mouse reports no level and is left out of the minimum; it must not count as 0.
    EXPECT_EQ(two.lowest, 80);
    EXPECT_EQ(wirelessCompactAccessibilityLabel(3, 20),
              "3 wireless devices, open the menu bar for details, lowest battery 20%");
    const WirelessSummary one = wirelessSummary({mouse});
    EXPECT_EQ(one.countText(), "1 wireless device");
    EXPECT_FALSE(one.lowest);
    EXPECT_EQ(wirelessCompactAccessibilityLabel(one.count, one.lowest),
              "1 wireless device, open the menu bar for details");
}

}  // namespace
}  // namespace pelmox
