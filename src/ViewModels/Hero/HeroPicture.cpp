/*
 * Turns the latest reading and the charger's transition into the inputs of one canvas pass. The
 * battery's smoothed wattage and the measured adapter input are settled first, because the system
 * load is computed from both; everything then goes to drawHeroCanvas, which chooses the layout.
 */
#include "ViewModels/Hero/HeroPicture.h"

#include <algorithm>

#include "ViewModels/Hero/HeroDeviceText.h"

namespace pelmox {

double adapterSlide(const AdapterTransition& transition, double now, bool reduceMotion) {
    // A frame time before the transition's start counts as its start, so the easing never gets a
    // negative fraction.
    const double elapsed = std::max(0.0, now - transition.start());
    double eased = 1;
    if (!reduceMotion && elapsed < AdapterTransition::duration) eased = easeInOut(elapsed / AdapterTransition::duration);
    // A charger that appears runs from 0 to 1, one that leaves runs the same curve back from 1 to
    // 0.
    return transition.target() ? eased : 1 - eased;
}

HeroLayoutKind drawHeroPicture(HeroFrame& frame, const HeroPictureInputs& in) {
    const DisplayState& ds = frame.display;
    const std::optional<double> adapterActual = measuredAdapterInput(in.state);
    const double battW = ds.smoothedWattage;
    const double sysW = systemLoadWatts(adapterActual, battW, ds);
    const std::optional<std::int64_t> adapterWatts = in.state ? in.state->adapterWatts : std::nullopt;
    const FlowchartFrameInputs flow{.rows = in.rows,
                                    .size = in.size,
                                    .dx = in.dx,
                                    .power = in.power,
                                    .geometry = in.geometry,
                                    .adapterActual = adapterActual,
                                    .adapterWatts = adapterWatts,
                                    .sysW = sysW,
                                    .battW = battW,
                                    .slide = adapterSlide(in.adapter, in.t, frame.reduceMotion),
                                    .fade = in.adapter.computeAdapterPaintPhase(in.t, frame.reduceMotion),
                                    .constants = in.constants};
    return drawHeroCanvas(frame, flow);
}

}  // namespace pelmox
