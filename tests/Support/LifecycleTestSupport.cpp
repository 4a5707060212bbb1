/*
 * Gives tests fixed UTC times and moves a virtual clock, then drains its main queue, so work that
 * falls due runs within the same call.
 */
#include "Support/LifecycleTestSupport.h"

#include "Support/Eventually.h"

namespace pelmox::test {

WallTime at(int hours, int minutes, int seconds) {
    using namespace std::chrono;
    return sys_days{year{2026} / March / 2} + hours * 1h + minutes * 1min + seconds * 1s;
}

void VirtualMain::advance(Duration delta) {
    clock->advance(delta);
    runMainQueue();
}

void VirtualMain::runMainQueue() { drain(*mainQueue); }

}  // namespace pelmox::test
