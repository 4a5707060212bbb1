#pragma once

#include <cstddef>

#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"
#include "ViewModels/Hero/HeroPicture.h"

namespace pelmox {

// The hero card's sizes, in points: the flowchart's height for the rows each side needs, the
// device list's, and the least the card is given (also the model's floor: a laptop 320, any
// other Mac 380).
struct HeroHeights {
    double flowchart = 0;
    double list = 0;  // 0 without a wired device
    double minimum = 0;

    bool operator==(const HeroHeights&) const = default;
};
HeroHeights heroHeights(PerSideRows estimate, bool hasDisplayHub, std::size_t rowCount, MacModel model,
                        const HeroConstants& constants);

// The compact picture's charger, 42-point gap and Mac (36 + 42 + 170) with 12 points above and
// below: it is never cut at the flowchart's height.
inline constexpr double heroCompactPictureHeight = 272;

// The picture's height: the flowchart's, or the list's when the flowchart overflows and the list
// is taller, and at least the compact picture's when that is drawn.
double heroContentHeight(const HeroHeights& heights, bool overflows, HeroLayoutKind layout = HeroLayoutKind::flowchart);

// The header's and the picture's column widths for a card `width` wide: 35 and 65 per cent of
// what the 36-point gap between them leaves. A header whose cards need more (`headerNeeds`: the
// Mac's name and the carbon badge at their full width) takes it, up to half of that room, so
// that its texts are not cut; the picture has the rest.
struct HeroColumns {
    double header = 0;
    double canvas = 0;

    bool operator==(const HeroColumns&) const = default;
};
HeroColumns heroColumns(double width, double headerNeeds = 0);

// The card's padding: 28 points left and right, 14 above and below.
inline constexpr double heroHorizontalPadding = 28;
inline constexpr double heroVerticalPadding = 14;
inline constexpr double heroColumnSpacing = 36;

}  // namespace pelmox
