#pragma once

#include <optional>
#include <string_view>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// The dashboard's look apart from the cards' bodies: the card frame, the backdrop's dot grid,
// the divider under the hero and the toolbar's controls. Lengths in points; fonts are base sizes
// that follow the text scale. Colours are tokens with a light and a dark variant (the window
// itself is always dark).

namespace DashboardCardStyle {

inline constexpr double cornerRadius = 12;
inline constexpr double padding = 18;
inline constexpr double headerSpacing = 8;   // badge, title, accessory
inline constexpr double contentSpacing = 12; // header to body
inline constexpr double badgeSide = 24;
inline constexpr double badgeCornerRadius = 6;
inline constexpr double badgeFillOpacity = 0.12;
inline constexpr double borderWidth = 0.5;
inline constexpr FontSpec titleFont{14, FontWeight::semibold};
inline constexpr FontSpec badgeFont{16, FontWeight::semibold};
// The body of a card whose own body is not built: a value that cannot be shown yet.
inline constexpr std::string_view placeholderText = "\u2014";
inline constexpr FontSpec placeholderFont{22, FontWeight::semibold};

const Color& background();
const Color& border();
const Color& title();
// The badge's symbol and fill: the card's accent, else the secondary text colour.
Color icon(const std::optional<Color>& accent);
const Color& secondaryText();

}  // namespace DashboardCardStyle

namespace DashboardBackdrop {

inline constexpr double dotSpacing = 24;
inline constexpr double dotDiameter = 1.5;
inline constexpr double dotOpacity = 0.12;

// White in the dark appearance, black in the light one; drawn at dotOpacity.
const Color& dotColor();

// Dots are centred on every grid point from the top-left corner, one column and one row past
// the far edges: 100 × 50 points hold 6 columns and 4 rows of dots.
struct DotCounts {
    int columns = 0;
    int rows = 0;
    bool operator==(const DotCounts&) const = default;
};
DotCounts dotCounts(double width, double height);

}  // namespace DashboardBackdrop

namespace DashboardChrome {

// The hairline between the hero and the cards.
inline constexpr double heroBottomPadding = 16;
inline constexpr double dividerOpacity = 0.25;
inline constexpr double dividerHorizontalPadding = 28;
inline constexpr double dividerBottomPadding = 28;

// The toolbar's row of controls.
inline constexpr double toolbarSpacing = 10;
inline constexpr double toolbarPadding = 16;
inline constexpr double controlHeight = 32;
inline constexpr double controlBorderRadius = 6;
inline constexpr double controlBorderOpacity = 0.35;
inline constexpr double controlBorderWidth = 0.5;
inline constexpr FontSpec toolbarSymbolFont{13, FontWeight::medium};

// The settings sheet.
inline constexpr double sheetMinimumWidth = 380;
inline constexpr double sheetIdealWidth = 440;
inline constexpr double sheetMinimumHeight = 520;
inline constexpr double sheetIdealHeight = 640;

}  // namespace DashboardChrome

// The marks of a card drag and the motion of every reorder.
namespace DashboardReorderStyle {

inline constexpr double springResponse = 0.34;
inline constexpr double springDamping = 0.78;
// The dragged card keeps its cell but is not seen (not 0: it stays a drop target).
inline constexpr double draggedOpacity = 0.001;
// The dashed outline in the dragged card's cell: secondaryLabel at placeholderOpacity.
inline constexpr double placeholderCornerRadius = 12;
inline constexpr double placeholderInset = 2;
inline constexpr double placeholderLineWidth = 2;
inline constexpr double placeholderDash = 6;
inline constexpr double placeholderGap = 4;
inline constexpr double placeholderOpacity = 0.6;
// The outline of the hovered card: ThemeColors::blue at dropTargetOpacity.
inline constexpr double dropTargetCornerRadius = 8;
inline constexpr double dropTargetLineWidth = 2;
inline constexpr double dropTargetOpacity = 0.5;
// The drag's picture of the card.
inline constexpr double previewMaximumWidth = 320;
inline constexpr double previewMaximumHeight = 240;
inline constexpr double previewCornerRadius = 12;

}  // namespace DashboardReorderStyle

// Applying a layout preset: the cards spring to the preset's order.
namespace DashboardPresetStyle {

inline constexpr double springResponse = 0.34;
inline constexpr double springDamping = 0.78;

}  // namespace DashboardPresetStyle

// The developer's sandbox panel moves in from the window's trailing edge and out again.
namespace DashboardSandboxPanelStyle {

inline constexpr double slideSeconds = 0.2;

}  // namespace DashboardSandboxPanelStyle
}  // namespace pelmox
