/*
 * Sizes the hero card from row counts and widths, without drawing: heroHeights gives the candidate
 * heights, heroContentHeight picks the picture's from them, and heroColumns splits the width.
 */
#include "ViewModels/Hero/HeroBodyLayout.h"

#include <algorithm>

namespace pelmox {

HeroHeights heroHeights(PerSideRows estimate, bool hasDisplayHub, std::size_t rowCount, MacModel model,
                        const HeroConstants& constants) {
    // At least four rows are reckoned with, so a nearly empty flowchart keeps its height. With S
    // at 40 that is 208, raised to 220, or 232 with a display hub.
    const double est = static_cast<double>(std::max<std::int64_t>({estimate.left, estimate.right, 4}));
    HeroHeights heights;
    heights.flowchart = hasDisplayHub ? std::max(constants.S * est + 48 + 24, 200.0)
                                      : std::max(constants.S * est + 48, 220.0);
    heights.flowchart = std::max(heights.flowchart, estimate.displayHeight);
    const double modelMinimum = isLaptop(model) ? 320 : 380;
    heights.list = rowCount == 0 ? 0
                                 : constants.listModeMacBand + constants.listRowH * static_cast<double>(rowCount) +
                                       constants.listModeChrome;
    heights.minimum = std::max({heights.flowchart, modelMinimum, heights.list});
    return heights;
}

double heroContentHeight(const HeroHeights& heights, bool overflows, HeroLayoutKind layout) {
    const double height = overflows ? std::max(heights.flowchart, heights.list) : heights.flowchart;
    return layout == HeroLayoutKind::verticalCompact ? std::max(height, heroCompactPictureHeight) : height;
}

HeroColumns heroColumns(double width, double headerNeeds) {
    const double available = std::max(width - heroColumnSpacing, 0.0);
    // A card 836 wide leaves 800: the header gets 280 by default, 350 if it needs 350, and 400 if
    // it needs 500.
    const double header = std::max(0.35 * available, std::min(headerNeeds, 0.5 * available));
    return {header, available - header};
}

}  // namespace pelmox
