/*
 * Checks the geometry that places the dashboard window and the frame kept between runs. Pure
 * functions on rectangles give the first size, decide whether a frame still touches a screen,
 * repair or centre it, and make room for a title bar. Coordinates grow downwards from the top
 * left, and the visible area may start below zero or to the right of it. Saving and loading go
 * through a defaults file, and a kept value that is not a plausible frame reads back as nothing.
 */
#include "ViewModels/Dashboard/DashboardWindowFrame.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Files/UserDefaults.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

namespace Frame = DashboardWindowFrame;

// The width is four fifths of the visible width, 1024 × 0.8 = 819.2, up to 1500: a 2000 wide
// screen gives 1500 and not 1600. The height is taken whole.
TEST(DashboardWindowFrameTest, TheFirstWindowTakesMostOfTheMainScreen) {
    struct Case {
        CanvasRect visible;
        CanvasSize size;
    };
    const Case cases[] = {
        {{0, 0, 2000, 1200}, {1500, 1200}},
        {{0, 25, 1600, 1000}, {1280, 1000}},
        {{1920, 0, 1024, 743}, {819.2, 743}},
        {Frame::fallbackVisibleFrame, {1152, 900}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame::initialSize(c.visible), c.size) << c.visible.width;
    }
}

TEST(DashboardWindowFrameTest, AFrameOnNoScreenIsRepairedAcrossTheMainScreen) {
    const std::vector<CanvasRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        CanvasRect frame;
        bool onScreen;
    };
    // A frame counts as on screen once it overlaps a screen by some area. At x = -1279 and width
    // 1280 the right edge is at 1, which is enough; at x = -1280 it is at 0 and only touches.
    const Case cases[] = {
        {"inside", {100, 100, 1280, 800}, true},
        {"on the second screen", {2000, 50, 1280, 900}, true},
        {"across both", {1500, 0, 1280, 900}, true},
        {"one point in", {-1279, -799, 1280, 800}, true},
        {"touching the edge", {-1280, 0, 1280, 800}, false},
        {"on a display that went", {-3000, 200, 1400, 900}, false},
        {"far below", {0, 5000, 1400, 900}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame::isOnScreen(c.frame, screens), c.onScreen) << c.name;
    }
    EXPECT_FALSE(Frame::isOnScreen({0, 0, 100, 100}, {})) << "no screens";

    const CanvasRect visible{0, 25, 1600, 1000};
    // Repair keeps the width, up to that of the screen, centres it and takes the full visible
    // height: (1600 - 1400) / 2 = 100, with the height going from 900 to 1000.
    EXPECT_EQ(Frame::repaired({-3000, 200, 1400, 900}, visible), (CanvasRect{100, 25, 1400, 1000}));
    EXPECT_EQ(Frame::repaired({-3000, 200, 2400, 900}, visible), (CanvasRect{0, 25, 1600, 1000}))
        << "never wider than the screen";
    // Centring keeps both sides and counts from the visible origin: x = (1600 - 1280) / 2 = 160, y
    // = 25 + (1000 - 800) / 2 = 125.
    EXPECT_EQ(Frame::centred({1280, 800}, visible), (CanvasRect{160, 125, 1280, 800}));
}

TEST(DashboardWindowFrameTest, ATitleBarAddedByTheWindowManagerStaysOnTheScreen) {
    const CanvasRect visible{0, 24, 1920, 1176};
    struct Case {
        const char* name;
        CanvasRect content;
        double top, bottom;
        CanvasRect fitted;
    };
    // The visible area ends at 24 + 1176 = 1200. With a bar of 20 and a bottom border of 4, the
    // content starts at 24 + 20 = 44 and keeps 1200 - 4 - 44 = 1152 of height. If the decoration
    // alone exceeds the area, the frame is returned unchanged.
    const Case cases[] = {
        {"content put below the title bar", {210, 44, 1500, 1176}, 20, 0, {210, 44, 1500, 1156}},
        {"title bar put above the screen", {210, 24, 1500, 1176}, 20, 4, {210, 44, 1500, 1152}},
        {"no decoration", {210, 24, 1500, 1176}, 0, 0, {210, 24, 1500, 1176}},
        {"already inside", {300, 200, 1400, 900}, 20, 4, {300, 200, 1400, 900}},
        {"nothing left to fit", {0, 24, 1500, 10}, 1000, 1000, {0, 24, 1500, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame::fittedWithDecoration(c.content, c.top, c.bottom, visible), c.fitted) << c.name;
    }
}

TEST(DashboardWindowFrameTest, TheKeptFrameIsReadBackOnlyWhenItIsAFrame) {
    test::TempDir dir;
    UserDefaults defaults(dir / "defaults.json");
    EXPECT_EQ(Frame::load(defaults), std::nullopt) << "nothing kept";

    Frame::save(defaults, {12.5, -40, 1400, 900});
    UserDefaults reread(defaults.file());
    EXPECT_EQ(Frame::load(reread), (CanvasRect{12.5, -40, 1400, 900}));

    // Four finite numbers of reasonable size, with positive width and height, are required. Text,
    // booleans, a missing side and huge values are each refused, the latter two shown by the entry
    // without a height and by 1e300 and 3e6.
    const nlohmann::json broken[] = {
        "1400x900",
        nlohmann::json::array({0, 0, 1400, 900}),
        {{"x", 0}, {"y", 0}, {"width", 1400}},
        {{"x", "0"}, {"y", 0}, {"width", 1400}, {"height", 900}},
        {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 900}},
        {{"x", 0}, {"y", 0}, {"width", 1400}, {"height", -900}},
        {{"x", 1e300}, {"y", 0}, {"width", 1400}, {"height", 900}},
        {{"x", 0}, {"y", 0}, {"width", 3e6}, {"height", 900}},
        {{"x", true}, {"y", 0}, {"width", 1400}, {"height", 900}},
    };
    for (const auto& value : broken) {
        defaults.set(Frame::defaultsKey, value);
        EXPECT_EQ(Frame::load(defaults), std::nullopt) << value.dump();
    }
}

}  // namespace
}  // namespace pelmox
