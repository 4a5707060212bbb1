/*
 * Checks when the menu bar icon redraws, what it draws and what it tells a screen reader. Each
 * test feeds display states, settings or palettes to one view, whose redraw callback raises a
 * counter, and then reads the last render signature, the accessibility texts or the rendered
 * picture. Settings changes take effect with the next state, while a palette change acts by
 * itself, so the order of calls in the tests matters.
 */
#include <functional>

#include <QAccessible>
#include <QPixmap>

#include "GalleryFixtures.h"
#include "MenuBar/BatteryIconView.h"
#include "MenuBarFixture.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {
namespace {

using namespace test;

class BatteryIconViewTest : public MenuBarFixture {
  protected:
    BatteryIconViewTest() {
        // Hooked up after the view is built, so the counter covers what happens from here on.
        view.onRedraw = [this] { ++redraws; };
    }

    BatteryIconView view{settings, defaults};
    int redraws = 0;
};

TEST_F(BatteryIconViewTest, RedrawsOnlyWhenWhatItDrawsChanges) {
    DisplayState state = gallery::chargingState();
    view.setDisplayState(state);
    EXPECT_EQ(redraws, 1) << "the first state always draws";

    // The smoothed wattage changes but the wattage text does not. The icon draws the text, so the
    // picture stays the same and no redraw is due.
    state.healthPercent = "90%";
    state.sessions.resize(2);
    state.smoothedWattage = 12.9;
    view.setDisplayState(state);
    EXPECT_EQ(redraws, 1) << "fields the icon does not show";

    state.wattageText = "+14W";
    view.setDisplayState(state);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(view.lastRenderSignature()->drawn, "+14W");
}

// What a screen reader hears follows every reading; the picture only what it draws.
TEST_F(BatteryIconViewTest, TheSpokenValueFollowsEveryReadingThePictureOnlyWhatItDraws) {
    DisplayState state = gallery::chargingState();
    view.setDisplayState(state);
    // The steps build on each other: each one changes the same state, and redraws is the running
    // total, not the number for that step. That is why the last row expects 2 and still speaks of
    // 65% and Full.
    struct Step {
        const char* name;
        std::function<void(DisplayState&)> change;
        int redraws;
        const char* spoken;
    } steps[] = {
        {"a field neither shows", [](DisplayState& s) { s.healthPercent = "90%"; }, 1, "64%, Charging at +13W"},
        {"the percentage", [](DisplayState& s) { s.batteryPercent = "65%"; }, 1, "65%, Charging at +13W"},
        {"the phase", [](DisplayState& s) { s.phaseLabel = "Full"; }, 1, "65%, Full at +13W"},
        {"the wattage", [](DisplayState& s) { s.wattageText = "+14W"; }, 2, "65%, Full at +14W"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        view.setDisplayState(state);
        EXPECT_EQ(redraws, step.redraws);
        EXPECT_EQ(view.accessibleDescription(), step.spoken);
        // The spoken text is offered in two places, and both must move together.
        EXPECT_EQ(view.accessibilityValue(), step.spoken);
    }
}

TEST_F(BatteryIconViewTest, ColourSwitchShowsWithTheNextState) {
    const DisplayState state = gallery::chargingState();
    view.setDisplayState(state);
    setIconSettings(MenuBarMode::wattage, true, false);
    EXPECT_EQ(redraws, 1) << "settings are read when a state arrives";
    // The very same state is sent again; the redraw comes from the colour setting, which is now
    // part of what would be drawn.
    view.setDisplayState(state);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(view.lastRenderSignature()->color, state.wattageColor)
        << "colour coding holds outside developer mode too";
}

TEST_F(BatteryIconViewTest, WithoutDeveloperModeEveryStyleShowsTheWattage) {
    // The last argument is developer mode. While it is off, the stored gauge style is kept from
    // showing and the wattage takes its place.
    setIconSettings(MenuBarMode::gaugeBattery, false, false);
    view.setDisplayState(gallery::chargingState());
    EXPECT_EQ(view.lastRenderSignature()->mode, MenuBarMode::wattage);
    // The wattage text needs more room than the gauge, whose size is fixed at 26 by 22.
    EXPECT_GT(view.sizeHint().width(), 26);

    setIconSettings(MenuBarMode::gaugeBattery, false, true);
    view.setDisplayState(gallery::chargingState());
    EXPECT_EQ(view.lastRenderSignature()->mode, MenuBarMode::gaugeBattery);
    EXPECT_EQ(view.sizeHint(), QSize(26, 22));
}

TEST_F(BatteryIconViewTest, AccessibilityTexts) {
    view.setDisplayState(gallery::chargingState());
    EXPECT_EQ(view.accessibleName(), "Pelmox battery status");
    EXPECT_EQ(view.accessibleDescription(), "64%, Charging at +13W");
    // Asks through Qt's accessibility layer, as assistive tools do, so the role and texts are
    // checked where they are actually consumed and not just on the widget.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Pelmox battery status");
    EXPECT_EQ(accessible->text(QAccessible::Description), "64%, Charging at +13W");
}

TEST_F(BatteryIconViewTest, MarkFollowsTheLightOrDarkAppearance) {
    view.setDisplayState(gallery::chargingState());
    view.setPalette(paletteFor(Appearance::light));
    EXPECT_LT(markInk(view.renderPixmap(2)).lightness(), 80) << "dark label on a light bar";
    // Counted after the light palette was applied, so that only the switch to dark can raise it.
    // No new state is sent in between: the palette change alone has to cause the redraw, or the
    // icon would keep its dark label on a dark bar.
    const int redrawsBefore = redraws;
    view.setPalette(paletteFor(Appearance::dark));
    EXPECT_GT(markInk(view.renderPixmap(2)).lightness(), 180) << "light label on a dark bar";
    EXPECT_GT(redraws, redrawsBefore) << "the tray's picture is drawn again";
}

}  // namespace
}  // namespace pelmox
