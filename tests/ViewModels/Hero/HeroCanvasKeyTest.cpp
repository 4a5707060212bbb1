/*
 * Checks the key that decides whether a canvas drawing can be reused: two keys are equal when
 * everything that affects the picture is equal. Each case copies one base key, changes a single
 * part and compares. The display is the exception to a plain comparison, because its generation
 * may differ while the published state is the same.
 */
#include <gtest/gtest.h>

#include "ViewModels/Hero/HeroCanvasKey.h"

namespace pelmox {
namespace {

// Starts from the loading state so that two calls with the same watts give equal states.
DisplayState withWatts(double watts) {
    DisplayState state = DisplayState::loading();
    state.smoothedWattage = watts;
    return state;
}

TEST(HeroCanvasKeyTest, EqualityIsExactFieldByField) {
    HeroDisplay display;
    display.publish(withWatts(12));
    HeroCanvasKey base;
    base.display = display;
    base.fingerprint = "true|false|false|MacBook Pro|||1000";
    base.adapterStart = -1e9;

    struct Case {
        const char* name;
        void (*change)(HeroCanvasKey&);
        bool equal;
    };
    const Case cases[] = {
        {"a copy", [](HeroCanvasKey&) {}, true},
        {"only the time differs", [](HeroCanvasKey& k) { k.time = 1e-9; }, false},
        {"the shift", [](HeroCanvasKey& k) { k.dx = 0.25; }, false},
        {"dark", [](HeroCanvasKey& k) { k.dark = true; }, false},
        {"the fingerprint", [](HeroCanvasKey& k) { k.fingerprint += "0"; }, false},
        {"the reading", [](HeroCanvasKey& k) { k.state = PowerState{}; }, false},
        {"the settings", [](HeroCanvasKey& k) { k.settings.textScale = TextScale::xl; }, false},
        {"the charger's target", [](HeroCanvasKey& k) { k.adapterTarget = false; }, false},
        {"a new publish of an equal state", [](HeroCanvasKey& k) { k.display.publish(withWatts(12)); }, true},
        {"a new publish of another state", [](HeroCanvasKey& k) { k.display.publish(withWatts(13)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroCanvasKey changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
    }
}

TEST(HeroCanvasKeyTest, APublishCountsOneGeneration) {
    HeroDisplay display;
    EXPECT_EQ(display.generation, 0u);
    EXPECT_EQ(*display.state, DisplayState::loading());
    display.publish(withWatts(3));
    display.publish(withWatts(3));
    // The second publish counts although the state is the same, so the generation counts calls,
    // not changes.
    EXPECT_EQ(display.generation, 2u);
    EXPECT_EQ(display.state->smoothedWattage, 3);
}

}  // namespace
}  // namespace pelmox
