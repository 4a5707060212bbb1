/*
 * Picks one of three pictures for the hero and paints it. The drawing function passes the rows,
 * power, width and overflow flag to the chooser, then hands the matching painter what it reads.
 * The kind is decided once per call, so the returned value is the one that was painted.
 */
#include "ViewModels/Hero/HeroCanvas.h"

#include "ViewModels/Hero/DeviceListLayout.h"
#include "ViewModels/Hero/VerticalCompact.h"

namespace pelmox {

HeroLayoutKind chooseHeroLayout(const HeroRows& rows, const HeroPowerFlags& power, double width,
                                bool flowchartOverflows) {
    // Needs empty rows, so it cannot take a canvas from the list: one wired device at width 400
    // fails here and goes on to the overflow test.
    if (power.connected && !power.powerViaDisplay && !power.hub && rows.empty() && width < 480) {
        return HeroLayoutKind::verticalCompact;
    }
    // Without rows an overflowing flowchart stays a flowchart, as the list would have no devices
    // to show.
    if (!rows.empty() && flowchartOverflows) return HeroLayoutKind::deviceList;
    return HeroLayoutKind::flowchart;
}

HeroLayoutKind drawHeroCanvas(HeroFrame& frame, const FlowchartFrameInputs& in) {
    const HeroLayoutKind kind = chooseHeroLayout(in.rows, in.power, in.size.width, in.geometry.overflows);
    switch (kind) {
        case HeroLayoutKind::verticalCompact:
            drawVerticalCompact(frame, in.size, in.sysW, in.battW, in.adapterActual, in.adapterWatts,
                                in.constants.macW, in.power.plug().onUSBC);
            break;
        case HeroLayoutKind::deviceList:
            drawMacWithDeviceList(frame, {.rows = in.rows,
                                          .size = in.size,
                                          .power = in.power,
                                          .sysW = in.sysW,
                                          .battW = in.battW,
                                          .adapterActual = in.adapterActual,
                                          .adapterWatts = in.adapterWatts,
                                          .constants = in.constants});
            break;
        case HeroLayoutKind::flowchart:
            drawFlowchart(frame, in);
            break;
    }
    return kind;
}

}  // namespace pelmox
