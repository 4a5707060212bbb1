#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Models/Devices/PortLayout.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroFrame.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// Where the device-list layout puts its pieces on a canvas, in points.
struct DeviceListGeometry {
    bool adapterShown = false;
    double adW = 0;  // the charger's width, 0 without it
    double gap = 0;  // between the charger and the Mac, 0 without it
    CanvasRect mac;
    double columnLeft = 0;  // the content column holds the charger, the Mac and the list
    double columnWidth = 0;
    CanvasPoint chargingPort;  // where the power cable ends, 2 points inside the Mac's edge
    double listTop = 0;        // the centre line of the list's caption

    CanvasPoint adapterCentre() const { return {columnLeft + adW / 2, mac.y + mac.height / 2}; }
    CanvasPoint cableStart() const { return {columnLeft + adW + 2, mac.y + mac.height / 2}; }
    // The wattage pill of size `pill`: 16 points above the higher of the cable's two ends,
    // halfway along it, but wholly left of the Mac and inside the canvas, and above the
    // charger's box where it reaches over it.
    CanvasPoint pillCentre(CanvasSize pill) const {
        const CanvasPoint start = cableStart();
        double x = std::min((start.x + chargingPort.x) / 2, mac.x - 4 - pill.width / 2);
        x = std::max(x, pill.width / 2 + 2);
        double y = std::min(start.y, chargingPort.y) - 16;
        const double adapterTop = mac.y + mac.height / 2 - adW / 4;
        if (x - pill.width / 2 < columnLeft + adW) y = std::min(y, adapterTop - 4 - pill.height / 2);
        return {x, y};
    }
};

// The Mac centred with its list below it (the block of the Mac, 18 points, the caption's 22
// and `rowCount` rows centred vertically, its top at 20 at least), the charger left of the Mac
// when it is shown.
// The cable ends at the layout's charging port, or at the charger's USB-C port (`chargerOnUSBC`,
// chargerCutout).
DeviceListGeometry deviceListGeometry(CanvasSize size, std::size_t rowCount, bool adapterShown,
                                      const PortLayout& layout, const HeroConstants& constants,
                                      bool chargerOnUSBC = false);

// What one device-list frame draws from.
struct DeviceListInputs {
    const HeroRows& rows;
    CanvasSize size;
    HeroPowerFlags power;
    double sysW = 0;
    double battW = 0;                                         // positive while charging
    std::optional<double> adapterActual = std::nullopt;       // W coming in
    std::optional<std::int64_t> adapterWatts = std::nullopt;  // the charger's rating
    HeroConstants constants = {};
};

// The hero when the flowchart does not fit: the charger (only when power comes in through it)
// joined to the charging port by a pulsing cable with its wattage ("+61W": the measured input,
// else the rating, else 0), the Mac with its internals, and below them every wired device in a
// list. Nothing is drawn outside the canvas: a list longer than the canvas is cut at its edge.
void drawMacWithDeviceList(HeroFrame& frame, const DeviceListInputs& in);

}  // namespace pelmox
