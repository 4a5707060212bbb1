#pragma once

#include <cstddef>

namespace pelmox {

// The fixed sizes of the dashboard hero, in points, as the dashboard builds it.
struct HeroConstants {
    double S = 40;  // row pitch of the drawing, also its row height
    double cableLengthMax = 120;
    double cableLengthMin = 52;
    double macW = 210;      // the drawn Mac in the flowchart
    double monitorW = 180;  // a drawn external monitor
    double listRowH = 30;   // one row of the device list
    double listModeMacBand = 230;
    double listModeChrome = 20;
    double wirelessHeaderBlock = 32;
    double wirelessRowH = 24;
    double wirelessBottomPad = 12;
    double wirelessCompactHeight = 42;  // the one-line wireless summary

    // The wireless cluster with `count` devices.
    double wirelessClusterHeight(std::size_t count) const {
        return wirelessHeaderBlock + wirelessRowH * static_cast<double>(count) + wirelessBottomPad;
    }
};

}  // namespace pelmox
