#include <gtest/gtest.h>

#include <QWidget>

#include "GalleryCatalog.h"
#include "SimulatedMacReadings.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Shared/DeviceTopologyList.h"

namespace pelmox {
namespace {

// The gallery's live views read the simulated Mac through the real readers: the built-in dock
// on port 3 and two Bluetooth devices, and with the hub chain a tree three hubs deep.
TEST(LiveGalleryTest, TheSimulatedMacsPeripheralsReachTheList) {
    const auto builtIn = gallery::readSimulatedMac();
    ASSERT_TRUE(builtIn.components);
    ASSERT_TRUE(builtIn.rails);
    const DeviceTopologyList list(builtIn.topology);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.rows().front().portLabel, "Port 3");
    EXPECT_EQ(list.rows().back().node.name, "Magic Mouse");

    const DeviceTopologyList chained(gallery::readSimulatedMac(gallery::addHubChain).topology);
    int deepest = 0;
    bool literal = false;
    for (const auto& row : chained.rows()) {
        deepest = std::max(deepest, row.depth);
        literal = literal || row.node.name == "<b>x</b>";
    }
    EXPECT_EQ(deepest, 3);
    EXPECT_TRUE(literal);
}

TEST(LiveGalleryTest, EveryLiveViewRendersInBothAppearances) {
    test::qtApplication();
    int views = 0;
    for (const auto& entry : gallery::galleryEntries()) {
        // The power-flow history chart's fixtures share the diagram's prefix; they are not live views.
        const bool diagram = entry.name == "power-flow" || entry.name == "power-flow-hub-chain" ||
                             entry.name == "power-flow-states";
        const bool live = entry.name.starts_with("component-breakdown") || diagram ||
                          entry.name.starts_with("device-topology");
        if (!live) continue;
        ++views;
        for (auto appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = gallery::renderGalleryEntry(entry, appearance);
            EXPECT_GE(image.width(), 300 * 2) << entry.name;
            EXPECT_GE(image.height(), 40) << entry.name;
        }
    }
    EXPECT_EQ(views, 9);
}

}  // namespace
}  // namespace pelmox
