#pragma once

#include <cstddef>
#include <vector>

#include "Platform/Values/Color.h"

namespace pelmox {

// The colours of the energy charts' consumers, shared by the line chart and its bars so a
// consumer keeps its colour in both: green, blue, yellow, purple, orange, teal of ThemeColors.
namespace EnergyChartPalette {

const std::vector<Color>& colors();
// Colour i, taken modulo the palette's length.
const Color& color(std::size_t index);

}  // namespace EnergyChartPalette
}  // namespace pelmox
