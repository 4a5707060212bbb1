/*
 * Holds the fixed colour list for energy consumers, built on first use and then shared by
 * reference.
 */
#include "ViewModels/Charts/Energy/EnergyChartPalette.h"

#include "Utilities/ThemeColors.h"

namespace pelmox::EnergyChartPalette {

const std::vector<Color>& colors() {
    static const std::vector<Color> palette{ThemeColors::green(),  ThemeColors::blue(),
                                            ThemeColors::yellow(), ThemeColors::purple(),
                                            ThemeColors::orange(), ThemeColors::teal()};
    return palette;
}

// Wraps around: with six colours, index 6 is green again.
const Color& color(std::size_t index) { return colors()[index % colors().size()]; }

}  // namespace pelmox::EnergyChartPalette
