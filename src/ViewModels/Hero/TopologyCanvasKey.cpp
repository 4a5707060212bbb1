/*
 * Decides whether the hero's picture must be redrawn. publish() installs a new state and raises
 * the generation, and the key's equality uses that pair as a shortcut before it compares contents.
 */
#include "ViewModels/Hero/TopologyCanvasKey.h"

#include <utility>

namespace pelmox {
namespace {

bool sameDisplay(const HeroDisplay& a, const HeroDisplay& b) {
    // The pointer is checked along with the number because each HeroDisplay counts for itself, so
    // two of them can reach the same number with different states.
    if (a.generation == b.generation && a.state == b.state) return true;
    if (!a.state || !b.state) return a.state == b.state;
    return *a.state == *b.state;
}

}  // namespace

void HeroDisplay::publish(DisplayState next) {
    // A new object instead of a change in place, so a key still holding the previous state keeps
    // it intact for the comparison.
    state = std::make_shared<const DisplayState>(std::move(next));
    ++generation;
}

bool operator==(const TopologyCanvasKey& a, const TopologyCanvasKey& b) {
    // The cheap fields first: during a transition only `time` changes from tick to tick.
    if (a.time != b.time || a.dx != b.dx || a.dark != b.dark || a.reduceMotion != b.reduceMotion ||
        a.animateEffects != b.animateEffects || a.adapterTarget != b.adapterTarget ||
        a.adapterStart != b.adapterStart) {
        return false;
    }
    return a.fingerprint == b.fingerprint && sameDisplay(a.display, b.display) && a.state == b.state &&
           a.settings == b.settings;
}

}  // namespace pelmox
