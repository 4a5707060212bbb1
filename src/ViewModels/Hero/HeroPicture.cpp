#include "ViewModels/Hero/HeroPicture.h"

#include <algorithm>

#include "ViewModels/Hero/HeroDeviceText.h"
#include "ViewModels/Hero/VerticalCompact.h"

namespace pelmox {

HeroLayout chooseHeroLayout(const HeroRows& rows, const HeroPowerFlags& power, double width, bool overflows) {
    if (power.connected && !power.powerViaDisplay && !power.hub && rows.empty() && width < 480) {
        return HeroLayout::verticalCompact;
    }
    if (!rows.empty() && overflows) return HeroLayout::deviceList;
    return HeroLayout::flowchart;
}

double adapterSlide(const AdapterTransition& transition, double now, bool reduceMotion) {
    const double elapsed = std::max(0.0, now - transition.start());
    double eased = 1;
    if (!reduceMotion && elapsed < AdapterTransition::duration) eased = easeInOut(elapsed / AdapterTransition::duration);
    return transition.target() ? eased : 1 - eased;
}

HeroLayout drawHeroPicture(HeroFrame& frame, const HeroPictureInputs& in, const HeroDeviceListLayout& deviceList) {
    const DisplayState& ds = frame.display;
    const std::optional<double> adapterActual = measuredAdapterInput(in.state);
    const double battW = ds.smoothedWattage;
    const double sysW = systemLoadWatts(adapterActual, battW, ds);
    const std::optional<std::int64_t> adapterWatts = in.state ? in.state->adapterWatts : std::nullopt;
    const HeroLayout layout = chooseHeroLayout(in.rows, in.power, in.size.width, in.geometry.overflows);
    if (layout == HeroLayout::verticalCompact) {
        drawVerticalCompact(frame, in.size, sysW, battW, adapterActual, adapterWatts, in.constants.macW);
        return layout;
    }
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
    if (layout == HeroLayout::deviceList && deviceList) {
        deviceList(frame, flow);
        return layout;
    }
    drawFlowchart(frame, flow);
    return HeroLayout::flowchart;
}

}  // namespace pelmox
