/*
 * Follows a HeroModel through repeated evaluations and checks what it recomputes, what it keeps
 * and what it reports. Scene holds the inputs; a test changes some of them and evaluates again on
 * the same model, because the model's memory of the previous evaluation decides the result. Its
 * running counters show the work done on keys, rows, geometries and shifts. Other tests look at
 * the rows, the charger's fade and the layout that come out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Models/Settings/SandboxConfig.h"
#include "ViewModels/Hero/HeroModel.h"

namespace pelmox {
namespace {

// What the hero is evaluated with: the sandbox's devices, a reading and the canvas.
struct Scene {
    // The lambda runs in the member initialiser, so the values are ready when the constructor body
    // asks for the simulated USB devices.
    SandboxConfig::Values sandbox = [] {
        SandboxConfig::Values values;
        values.externalMonitor = true;  // a Studio Display feeding the keyboard and the mouse
        values.keyboard = true;
        values.mouse = true;
        return values;
    }();
    DisplayState display = DisplayState::loading();
    std::optional<PowerState> state;
    MacModel model = MacModel::macBookPro;
    double width = 1200;
    double now = 5000;
    bool reduceMotion = false;

    Scene() {
        display.usbDevices = sandbox.simulatedUSBDevices();
        WirelessDevice trackpad;
        trackpad.id = "tp-1";
        trackpad.name = "Magic Trackpad";
        trackpad.category = WirelessDevice::Category::trackpad;
        trackpad.batteryLevel = 80;
        display.wirelessDevices = {trackpad};
        display.phase = PowerPhase::charging;
        display.connectionType = ConnectionType::magsafe3;
        PowerState reading;
        reading.adapterWatts = 96;
        reading.phase = PowerPhase::charging;
        state = reading;
    }

    HeroEvaluation evaluate(HeroModel& hero) const {
        return hero.evaluate({display, state, model, width, now, reduceMotion});
    }

    // Finds the device by its current name, which must exist because the iterator is dereferenced
    // directly. After a rename, later lookups need the new name. The reference lets the caller
    // edit the scene in place.
    USBDevice& usb(const std::string& name) {
        return *std::find_if(display.usbDevices.begin(), display.usbDevices.end(),
                             [&](const USBDevice& device) { return device.name == name; });
    }
};

// The model's counters keep running, so the work of one evaluation is the difference between two
// readings.
HeroModel::Counters operator-(const HeroModel::Counters& a, const HeroModel::Counters& b) {
    return {a.keyComputations - b.keyComputations, a.rowRebuilds - b.rowRebuilds,
            a.geometryComputations - b.geometryComputations, a.shiftChanges - b.shiftChanges};
}

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of
// the printed type; inside it the function would be missed and failures would lack these names.
void PrintTo(const HeroModel::Counters& c, std::ostream* out) {
    *out << "{keys " << c.keyComputations << ", rows " << c.rowRebuilds << ", geometries "
         << c.geometryComputations << ", shifts " << c.shiftChanges << "}";
}

namespace {

std::vector<std::string> rowNames(const HeroModel& hero) {
    std::vector<std::string> names;
    for (const HeroRow& row : hero.rows()) names.push_back(row.node.name);
    return names;
}

TEST(HeroModelTest, EachEvaluationRecomputesOnlyWhatItsInputsMoved) {
    struct Step {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, so a step changes the scene
        // it is given and carries no state of its own.
        void (*change)(Scene&);
        HeroModel::Counters recomputed;  // keys, rows, geometries, shifts
        std::optional<bool> shiftAnimated;  // none: the shift stays
    };
    // The steps build on each other: they run in this order on one model and one scene, so the
    // keyboard is Keyboard K2 from its rename onward. Rebuilt rows need not mean a new geometry:
    // more current or a new wireless name stops at key and rows, while a battery level goes on to
    // geometry and shift. A resize counts when its bucket changes, and 1209.9 is still in bucket
    // 1200.
    const Step steps[] = {
        {"first evaluation", [](Scene&) {}, {1, 1, 1, 1}, false},
        {"unchanged second evaluation", [](Scene&) {}, {0, 0, 0, 0}, std::nullopt},
        {"a new reading: other watts and texts",
         [](Scene& s) {
             s.display.smoothedWattage = 41.5;
             s.display.wattageText = "+41.5W";
             s.state->smoothedWattage = 41.5;
         },
         {0, 0, 0, 0}, std::nullopt},
        {"a resize within the width bucket", [](Scene& s) { s.width = 1209.9; }, {0, 0, 0, 0}, std::nullopt},
        {"a resize into the next bucket: the shift follows at once", [](Scene& s) { s.width = 1210; },
         {0, 0, 1, 1}, false},
        {"a USB device renamed, same location", [](Scene& s) { s.usb("Magic Keyboard").name = "Keyboard K2"; },
         {1, 1, 1, 1}, true},
        {"a USB device draws more current: rows only",
         [](Scene& s) { s.usb("Keyboard K2").busPowerUsed_mA = 100; }, {1, 1, 0, 0}, std::nullopt},
        {"a wireless battery level", [](Scene& s) { s.display.wirelessDevices[0].batteryLevel = 79; },
         {1, 1, 1, 1}, true},
        {"a wireless device renamed: rows only",
         [](Scene& s) { s.display.wirelessDevices[0].name = "Trackpad 2"; }, {1, 1, 0, 0}, std::nullopt},
        {"power now comes through the display", [](Scene& s) { s.display.connectionType = ConnectionType::thunderbolt4; },
         {0, 0, 1, 1}, true},
        {"the charger unplugged",
         [](Scene& s) {
             s.display.phase = PowerPhase::draining;
             s.state->adapterWatts.reset();
         },
         {0, 0, 1, 1}, true},
        {"another Mac model", [](Scene& s) { s.model = MacModel::macBookAir; }, {1, 1, 1, 1}, true},
        {"unchanged again", [](Scene&) {}, {0, 0, 0, 0}, std::nullopt},
    };
    HeroModel hero;
    Scene scene;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(scene);
        const HeroModel::Counters before = hero.counters();
        const HeroEvaluation result = scene.evaluate(hero);
        EXPECT_EQ(hero.counters() - before, step.recomputed);
        // Has to be an ASSERT: the lines below dereference step.shiftAnimated, which is empty when
        // no shift is expected.
        ASSERT_EQ(result.shift.has_value(), step.shiftAnimated.has_value());
        if (result.shift) {
            EXPECT_EQ(result.shift->animated, *step.shiftAnimated);
        }
    }
}

TEST(HeroModelTest, AChangedUSBNameWithTheSameLocationChangesTheRows) {
    HeroModel hero;
    Scene scene;
    scene.evaluate(hero);
    EXPECT_EQ(rowNames(hero), (std::vector<std::string>{"Studio Display", "Magic Keyboard", "Magic Mouse"}));
    const std::string keyBefore = hero.topologyKey();

    // Taken before the rename to prove that the name is what changed; a moved device would give
    // the model another reason to rebuild.
    const auto location = scene.usb("Magic Keyboard").locationID;
    scene.usb("Magic Keyboard").name = "Keyboard K2";
    ASSERT_EQ(scene.usb("Keyboard K2").locationID, location);
    scene.evaluate(hero);
    EXPECT_EQ(rowNames(hero), (std::vector<std::string>{"Studio Display", "Keyboard K2", "Magic Mouse"}));
    EXPECT_NE(hero.topologyKey(), keyBefore);

    // A name that makes the hub a display moves the layout: it now has a monitor of its own.
    scene.usb("Studio Display").name = "USB Hub";
    scene.evaluate(hero);
    // The name decides: the same device with the same children is no display as USB Hub, but is
    // one as LG UltraFine Display.
    EXPECT_FALSE(hero.hasDisplayHub());
    scene.usb("USB Hub").name = "LG UltraFine Display";
    scene.evaluate(hero);
    EXPECT_TRUE(hero.hasDisplayHub());
    EXPECT_EQ(hero.rowEstimate(), (PerSideRows{0, 2, 110 + 188}))
        << "an unknown display reserves one row per device, and room for the rows above and below it";
}

TEST(HeroModelTest, BluetoothLevelsAreAskedOnlyWhenTheRowsAreRebuilt) {
    int asked = 0;
    // The callback counts how often the levels are asked for. It captures asked by reference, so
    // asked must outlive the model's evaluations.
    HeroModel hero({}, [&] {
        ++asked;
        return BatteryByName{{"magic keyboard", 64}};
    });
    Scene scene;
    scene.evaluate(hero);
    scene.evaluate(hero);
    scene.display.smoothedWattage = 12;
    scene.evaluate(hero);
    EXPECT_EQ(asked, 1);
    // The level reaches Magic Keyboard although the table's key is in lower case. Row 1 is the
    // first device after the display.
    EXPECT_EQ(hero.rows()[1].node.batteryLevel, 64);
    EXPECT_EQ(hero.wirelessNodes().size(), 1u);
    // Removing the trackpad changes the rows, and that brings the second query.
    scene.display.wirelessDevices.clear();
    scene.evaluate(hero);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(hero.wirelessNodes().empty());
}

TEST(HeroModelTest, ReduceMotionSetsTheShiftAtOnce) {
    HeroModel hero;
    Scene scene;
    scene.reduceMotion = true;
    // A first evaluation sets its shift without animation anyway, so it takes a second one to show
    // the effect of reduceMotion. The rename that follows would otherwise animate.
    scene.evaluate(hero);
    scene.usb("Magic Mouse").name = "Mouse M3";
    const HeroEvaluation result = scene.evaluate(hero);
    ASSERT_TRUE(result.shift.has_value());
    EXPECT_FALSE(result.shift->animated);
    EXPECT_EQ(result.shift->target, hero.geometry().targetShift);
}

TEST(HeroModelTest, TheChargerIsShownSettledFirstAndFadesOnChange) {
    HeroModel hero;
    Scene scene;
    // The first charger state is taken as settled, so the hero doesn't open with a fade.
    EXPECT_FALSE(scene.evaluate(hero).adapterFadeStarted);
    EXPECT_TRUE(hero.adapterTransition().target());
    EXPECT_EQ(hero.adapterTransition().start(), AdapterTransition::settledStart);

    // The phase alone hides the charger: the reading still says 96 W. The fade starts at the
    // scene's now, 5001, and repeating the evaluation unchanged doesn't start another.
    scene.display.phase = PowerPhase::draining;
    scene.now = 5001;
    const HeroEvaluation unplugged = scene.evaluate(hero);
    EXPECT_TRUE(unplugged.adapterFadeStarted);
    EXPECT_FALSE(unplugged.power.connected);
    EXPECT_FALSE(hero.adapterTransition().target());
    EXPECT_EQ(hero.adapterTransition().start(), 5001);
    EXPECT_FALSE(scene.evaluate(hero).adapterFadeStarted);
}

TEST(HeroModelTest, LayoutFollowsTheRowsAndTheCanvas) {
    HeroModel hero;
    Scene scene;
    EXPECT_TRUE(hero.geometry().portSides.empty()) << "nothing before the first evaluation";
    const HeroEvaluation wide = scene.evaluate(hero);
    EXPECT_FALSE(wide.overflows);
    EXPECT_TRUE(wide.power.hub);
    EXPECT_FALSE(wide.power.powerViaDisplay);
    EXPECT_EQ(hero.rowEstimate(), (PerSideRows{0, 3, 150 + 188})) << "a Studio Display reserves three rows";
    EXPECT_EQ(hero.fingerprint(), "true|true|false|" + hero.topologyKey() + "|1200");

    scene.width = 500;
    EXPECT_TRUE(scene.evaluate(hero).overflows) << "too narrow: the device list";
}

TEST(HeroModelTest, ACopyKeepsItsOwnGeometry) {
    Scene scene;
    auto original = std::make_unique<HeroModel>();
    scene.evaluate(*original);
    const HeroModel copy = *original;
    const double shift = original->geometry().targetShift;
    // The original is destroyed before the copy is read, so a copy that depended on it would not
    // pass for independent. The shift is saved first for the comparison.
    original.reset();
    EXPECT_EQ(copy.geometry().targetShift, shift);
    EXPECT_FALSE(copy.geometry().portSides.empty());
}

TEST(HeroModelTest, WirelessClusterHeight) {
    const HeroConstants constants;
    EXPECT_EQ(constants.wirelessClusterHeight(0), 44);
    EXPECT_EQ(constants.wirelessClusterHeight(3), 116);
}

}  // namespace
}  // namespace pelmox
