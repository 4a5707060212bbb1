/*
 * Supplies the dashboard's colour tokens and works out how many backdrop dots cover a view. Each
 * token is a function-local static, built on the first call and returned by reference from then
 * on. Backgrounds, borders and dots give their light and dark values directly, while the text
 * colours join two existing DashboardColors.
 */
#include "ViewModels/Dashboard/DashboardTheme.h"

#include <algorithm>

#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

// The light variant of `light` and the dark variant of `dark`.
Color byAppearance(const char* name, const Color& light, const Color& dark) {
    return Color(name, light.light(), dark.dark());
}

}  // namespace

const Color& DashboardCardStyle::background() {
    static const Color color("dashboardCardBackground", RGBAColor{0.91, 0.925, 0.949, 1},
                             RGBAColor{0.082, 0.102, 0.141, 1});
    return color;
}

const Color& DashboardCardStyle::border() {
    static const Color color("dashboardCardBorder", RGBAColor::fromWhite(0, 0.07), RGBAColor::fromWhite(1, 0.06));
    return color;
}

const Color& DashboardCardStyle::title() {
    static const Color color =
        byAppearance("dashboardCardTitle", DashboardColors::textPrimaryLight(), DashboardColors::textPrimaryDark());
    return color;
}

const Color& DashboardCardStyle::secondaryText() {
    static const Color color = byAppearance("dashboardSecondaryText", DashboardColors::textSecondaryLight(),
                                            DashboardColors::textSecondaryDark());
    return color;
}

// Returns by value, because the colour may come from the caller's optional or from the shared
// token.
Color DashboardCardStyle::icon(const std::optional<Color>& accent) { return accent.value_or(secondaryText()); }

const Color& DashboardBackdrop::dotColor() {
    static const Color color("dashboardDot", RGBAColor::fromWhite(0), RGBAColor::fromWhite(1));
    return color;
}

DashboardBackdrop::DotCounts DashboardBackdrop::dotCounts(double width, double height) {
    // Indices 0 through Int(length / 24) + 1, both ends included; no view is a million dots long.
    const auto count = [](double length) {
        // For a length of 100, 100 / 24 is cut to 4, the last index is 5 and six dots result; zero
        // or a negative length gives two. Clamping comes before the conversion to keep huge
        // lengths within int.
        const int last = clampedTruncatedInteger<int>(std::clamp(length, 0.0, 1e6 * dotSpacing) / dotSpacing) + 1;
        return last + 1;
    };
    return {count(width), count(height)};
}

}  // namespace pelmox
