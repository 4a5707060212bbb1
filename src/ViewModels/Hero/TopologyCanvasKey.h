#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Models/Power/PowerState.h"
#include "Models/Settings/PelmoxSettings.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {

// A display state as the hero keeps it between publishes, numbered by publish: two holders of
// the same publish hold the same state, which the picture's key then need not compare.
struct HeroDisplay {
    // Before the first publish: the placeholders, which live for the whole process.
    std::shared_ptr<const DisplayState> state{std::shared_ptr<void>{}, &DisplayState::loading()};
    std::uint64_t generation = 0;

    // A new publish.
    void publish(DisplayState next);
};

// Everything the hero's costly picture is drawn from: the picture is redrawn only when the key
// changes. Equality is exact, field by field, with no tolerance on the numbers; the display
// state is compared by its publish number first and in full only when the numbers differ, so an
// unchanged key never compares the state's large arrays.
struct TopologyCanvasKey {
    HeroDisplay display;
    std::optional<PowerState> state;
    PelmoxSettings settings;
    bool dark = false;
    bool reduceMotion = false;
    bool animateEffects = false;
    std::string fingerprint;  // the layout fingerprint
    double dx = 0;            // the drawing's sideways shift
    bool adapterTarget = true;
    double adapterStart = 0;
    double time = 0;  // the timeline's date during a transition, else 0

    friend bool operator==(const TopologyCanvasKey& a, const TopologyCanvasKey& b);
};

}  // namespace pelmox
