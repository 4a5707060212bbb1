#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// The one typographic voice of the dashboard's cards and the hero header: a metric row (icon,
// label, right-aligned value), the headline number of a card with its subtitle and status chip,
// the small upper-case eyebrow caption and the faint divider between rows. Lengths in points;
// fonts are base sizes that follow the text scale, except the headline's number, which applies
// the settings' text-scale multiplier itself. No Qt.

// How a value reads: neutral values keep their own colour.
enum class MetricStatus { neutral, good, warn, bad };

// Green, yellow and red of the theme; none for neutral. The same token in both appearances.
std::optional<Color> metricStatusColor(MetricStatus status);

enum class MetricHeadlineSize { compact, display, remaining };

// The number's size before the text scale: 24, 56 and 36 points.
double metricHeadlinePointSize(MetricHeadlineSize size);
// Letter spacing of the number: 0, -2.24 and -0.72 points.
double metricHeadlineKerning(MetricHeadlineSize size);

// The dashboard's text colours (primary, secondary and tertiary of the desktop theme, each by
// appearance).
namespace MetricColors {
const Color& primaryText();
const Color& secondaryText();
const Color& tertiaryText();
}  // namespace MetricColors

namespace MetricRowStyle {

inline constexpr double spacing = 10;
inline constexpr double minimumHeight = 22;
inline constexpr double iconWidth = 18;
inline constexpr double wrappedIconTopPadding = 3;
inline constexpr double minimumGap = 8;  // between label and value
inline constexpr double iconOpacity = 0.85;
inline constexpr int wrappedValueLines = 3;
inline constexpr FontSpec iconFont{14, FontWeight::semibold};
inline constexpr FontSpec labelFont{13};

FontSpec valueFont(bool mono);
// A status other than neutral wins over `valueColor`; without either, the primary text colour.
Color valueColor(MetricStatus status, const std::optional<Color>& valueColor);
// `iconTint`, else the secondary text colour at iconOpacity.
Color iconColor(const std::optional<Color>& iconTint);

}  // namespace MetricRowStyle

// The number's font as the headline asks for it, already at its scaled size.
struct MetricNumberFont {
    double pointSize = 24;
    FontWeight weight = FontWeight::semibold;
    FontDesign design = FontDesign::rounded;
    // The optional "JetBrainsMono-Medium" face; the system face of `design` when false.
    bool customFace = false;
    double kerning = 0;

    bool operator==(const MetricNumberFont&) const = default;
};

namespace MetricHeadlineStyle {

inline constexpr std::string_view customFaceName = "JetBrainsMono-Medium";
inline constexpr double rowSpacing = 8;  // number, spacer, subtitle
inline constexpr double minimumScaleFactor = 0.6;
inline constexpr double paddingTop = 2;
inline constexpr double paddingBottom = 2;
inline constexpr double paddingSides = 6;
inline constexpr double borderCornerRadius = 4;
inline constexpr double borderWidth = 0.5;
inline constexpr double borderOpacity = 0.25;  // of the secondary text colour
inline constexpr double chipSpacing = 6;
inline constexpr double chipDotDiameter = 6;
inline constexpr double chipGlowRadius = 4;
inline constexpr double chipFillOpacity = 0.14;
inline constexpr double chipStrokeOpacity = 0.35;

// Compact numbers: the system's rounded design at 24 × m points, semibold; the others: the custom
// face at size × m when it is installed, else the system's monospaced design, medium weight.
// Every number has monospaced digits.
MetricNumberFont numberFont(MetricHeadlineSize size, double textScaleMultiplier, bool customFaceAvailable);
double stackSpacing(MetricHeadlineSize size);
FontSpec subtitleFont(MetricHeadlineSize size);
FontSpec chipFont(MetricHeadlineSize size);
// `chipColor`, else the electric-blue accent.
Color chipColor(const std::optional<Color>& chipColor);
// The number's colour: `accent`, else the primary text colour.
Color numberColor(const std::optional<Color>& accent);

}  // namespace MetricHeadlineStyle

namespace EyebrowStyle {

inline constexpr FontSpec font{9.5, FontWeight::bold, FontDesign::standard, false, 2};
inline constexpr double paddingSides = 4;
inline constexpr double paddingVertical = 2;
inline constexpr double borderCornerRadius = 3;
inline constexpr double borderWidth = 0.5;
inline constexpr double borderOpacity = 0.35;  // of the tertiary text colour

}  // namespace EyebrowStyle

namespace MetricDividerStyle {

inline constexpr double thickness = 1;
inline constexpr double padding = 2;  // above and below
inline constexpr double opacity = 0.06;

// White in the dark appearance, black in the light one, at `opacity`.
const Color& color();

}  // namespace MetricDividerStyle
}  // namespace pelmox
