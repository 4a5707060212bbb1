#pragma once

#include <cstddef>

#include "Models/Devices/MacModel.h"
#include "ViewModels/Hero/HeroConstants.h"
#include "ViewModels/Hero/HeroLayoutGeometry.h"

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

// The picture's height: the flowchart's, or the list's when the flowchart overflows and the list
// is taller.
double heroContentHeight(const HeroHeights& heights, bool overflows);

// The header's and the picture's column widths for a card `width` wide: 35 and 65 per cent of
// what the 36-point gap between them leaves.
struct HeroColumns {
    double header = 0;
    double canvas = 0;

    bool operator==(const HeroColumns&) const = default;
};
HeroColumns heroColumns(double width);

// The card's padding: 28 points left and right, 14 above and below.
inline constexpr double heroHorizontalPadding = 28;
inline constexpr double heroVerticalPadding = 14;
inline constexpr double heroColumnSpacing = 36;

}  // namespace pelmox
