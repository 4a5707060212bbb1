#pragma once

#include "Platform/Values/Color.h"

namespace pelmox {

// The application's named colours, each with a light and a dark variant. Made once on first use;
// safe from any thread.
namespace ThemeColors {

const Color& green();
const Color& red();
const Color& blue();
const Color& orange();
const Color& yellow();
const Color& teal();
const Color& purple();
const Color& forecast();
const Color& beige();
const Color& gold();
const Color& silver();
const Color& rust();

}  // namespace ThemeColors

// The colours of menu-bar and display-state drawing: the same values as the view colours.
namespace ThemeNSColors {

using ThemeColors::beige;
using ThemeColors::blue;
using ThemeColors::green;
using ThemeColors::orange;
using ThemeColors::red;
using ThemeColors::yellow;
const Color& pink();

}  // namespace ThemeNSColors

// The dashboard window's colours. The text colours are fixed; the dashboard picks the light or
// dark one by its own colour scheme.
namespace DashboardColors {

const Color& windowBackground();
const Color& electricBlue();
const Color& textPrimaryDark();
const Color& textPrimaryLight();
const Color& textSecondaryDark();
const Color& textSecondaryLight();
const Color& textTertiaryDark();
const Color& textTertiaryLight();

}  // namespace DashboardColors
}  // namespace pelmox
