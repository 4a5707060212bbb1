/*
 * Places the Mac's body and draws it in layers, with the body first because the later layers lie
 * on it.
 */
#include "ViewModels/Hero/MacPicture.h"

#include <algorithm>

#include "ViewModels/Hero/MacBody.h"
#include "ViewModels/Hero/MacInternals.h"

namespace pelmox {

CanvasRect macBodyRect(CanvasSize canvas, double macW) {
    // The floor applies below a width of 250: 210 gives 142.8, so the height is 170.
    const double height = std::max(0.68 * macW, 170.0);
    return {(canvas.width - macW) / 2, (canvas.height - height) / 2, macW, height};
}

double chargingPortY(MacModel model, CanvasRect body) {
    return body.y + body.height * portLayout(model).chargingPortPosition();
}

void drawMacPicture(HeroFrame& frame, CanvasRect body, double sysW, double battW) {
    drawMacBody(frame.canvas(), frame.model, body);
    drawMacInternals(frame, body, sysW, frame.display.batteryPercentageRaw, frame.display.phase, battW);
    drawMacPorts(frame.text, portLayout(frame.model), body, {chargingPortY(frame.model, body)});
}

}  // namespace pelmox
