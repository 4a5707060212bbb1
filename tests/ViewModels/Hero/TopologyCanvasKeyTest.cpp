/*
 * Checks when two canvas keys count as equal: a difference in one compared field, however small,
 * makes them differ. The display is compared by the state it holds, and publishing also advances a
 * generation counter, which is tested separately.
 */
#include <gtest/gtest.h>

#include "ViewModels/Hero/TopologyCanvasKey.h"

namespace pelmox {
namespace {

// Starts from the loading state, so two calls with the same watts give equal states.
DisplayState withWatts(double watts) {
    DisplayState state = DisplayState::loading();
    state.smoothedWattage = watts;
    return state;
}

TEST(TopologyCanvasKeyTest, EqualityIsExactFieldByField) {
    HeroDisplay display;
    display.publish(withWatts(12));
    TopologyCanvasKey base;
    base.display = display;
    base.fingerprint = "true|false|false|MacBook Pro|||1000";
    base.adapterStart = -1e9;

    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(TopologyCanvasKey&);
        bool equal;
    };
    // Publishing 12 again raises the generation but leaves the keys equal, so equality goes by the
    // state's value and not by the counter. Publishing 13 makes them differ.
    const Case cases[] = {
        {"a copy", [](TopologyCanvasKey&) {}, true},
        {"only the time differs", [](TopologyCanvasKey& k) { k.time = 1e-9; }, false},
        {"the shift", [](TopologyCanvasKey& k) { k.dx = 0.25; }, false},
        {"dark", [](TopologyCanvasKey& k) { k.dark = true; }, false},
        {"the fingerprint", [](TopologyCanvasKey& k) { k.fingerprint += "0"; }, false},
        {"the reading", [](TopologyCanvasKey& k) { k.state = PowerState{}; }, false},
        {"the settings", [](TopologyCanvasKey& k) { k.settings.textScale = TextScale::xl; }, false},
        {"the charger's target", [](TopologyCanvasKey& k) { k.adapterTarget = false; }, false},
        {"a new publish of an equal state", [](TopologyCanvasKey& k) { k.display.publish(withWatts(12)); }, true},
        {"a new publish of another state", [](TopologyCanvasKey& k) { k.display.publish(withWatts(13)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so changes do not pile up from one case to the next.
        TopologyCanvasKey changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
    }
}

TEST(TopologyCanvasKeyTest, APublishCountsOneGeneration) {
    HeroDisplay display;
    EXPECT_EQ(display.generation, 0u);
    EXPECT_EQ(*display.state, DisplayState::loading());
    display.publish(withWatts(3));
    display.publish(withWatts(3));
    // The second publish has the same content and is still counted.
    EXPECT_EQ(display.generation, 2u);
    EXPECT_EQ(display.state->smoothedWattage, 3);
}

}  // namespace
}  // namespace pelmox
