/*
 * Resolves the colours, fonts and spacing of metric rows, headlines and dividers from a status, a
 * headline size and optional overrides. A row value's colour goes through metricStatusColor first
 * and then falls back to the caller's colour or the primary text. Headline fonts start from the
 * size tables, with compact styled apart from the two larger sizes. The colours built here are
 * created once and handed out by reference.
 */
#include "ViewModels/Dashboard/MetricStyle.h"

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardTheme.h"

namespace pelmox {

// No colour for neutral is a signal, not a failure: it lets valueColor move on to its next choice.
std::optional<Color> metricStatusColor(MetricStatus status) {
    switch (status) {
        case MetricStatus::neutral:
            return std::nullopt;
        case MetricStatus::good:
            return ThemeColors::green();
        case MetricStatus::warn:
            return ThemeColors::yellow();
        case MetricStatus::bad:
            return ThemeColors::red();
    }
    return std::nullopt;
}

double metricHeadlinePointSize(MetricHeadlineSize size) {
    switch (size) {
        case MetricHeadlineSize::compact:
            return 24;
        case MetricHeadlineSize::display:
            return 56;
        case MetricHeadlineSize::remaining:
            return 36;
    }
    return 24;
}

// The values are tied to metricHeadlinePointSize: -2.24 is 4 % of 56 points and -0.72 is 2 % of
// 36. Changing a point size calls for a new value here.
double metricHeadlineKerning(MetricHeadlineSize size) {
    switch (size) {
        case MetricHeadlineSize::compact:
            return 0;
        case MetricHeadlineSize::display:
            return -2.24;
        case MetricHeadlineSize::remaining:
            return -0.72;
    }
    return 0;
}

const Color& MetricColors::primaryText() { return DashboardCardStyle::title(); }

const Color& MetricColors::secondaryText() { return DashboardCardStyle::secondaryText(); }

const Color& MetricColors::tertiaryText() {
    // Joins the light half of one theme colour with the dark half of another into a single colour
    // that follows the appearance.
    static const Color color("dashboardTertiaryText", DashboardColors::textTertiaryLight().light(),
                             DashboardColors::textTertiaryDark().dark());
    return color;
}

FontSpec MetricRowStyle::valueFont(bool mono) { return {14, FontWeight::medium, FontDesign::standard, mono}; }

Color MetricRowStyle::valueColor(MetricStatus status, const std::optional<Color>& valueColor) {
    // A status outranks the caller's colour: a bad row stays red even when valueColor is set.
    if (auto byStatus = metricStatusColor(status)) return *byStatus;
    return valueColor.value_or(MetricColors::primaryText());
}

Color MetricRowStyle::iconColor(const std::optional<Color>& iconTint) {
    // A given tint is used as it is; iconOpacity fades just the default colour.
    return iconTint ? *iconTint : withOpacity(MetricColors::secondaryText(), iconOpacity);
}

MetricNumberFont MetricHeadlineStyle::numberFont(MetricHeadlineSize size, double textScaleMultiplier,
                                                 bool customFaceAvailable) {
    const double points = metricHeadlinePointSize(size) * textScaleMultiplier;
    const double kerning = metricHeadlineKerning(size);
    // Compact passes false for the custom face even when one is available, so it stays with the
    // rounded design.
    if (size == MetricHeadlineSize::compact) {
        return {points, FontWeight::semibold, FontDesign::rounded, false, kerning};
    }
    return {points, FontWeight::medium, FontDesign::monospaced, customFaceAvailable, kerning};
}

double MetricHeadlineStyle::stackSpacing(MetricHeadlineSize size) {
    return size == MetricHeadlineSize::compact ? 4 : 8;
}

FontSpec MetricHeadlineStyle::subtitleFont(MetricHeadlineSize size) {
    if (size == MetricHeadlineSize::compact) return {12};
    return {13, FontWeight::regular, FontDesign::monospaced};
}

FontSpec MetricHeadlineStyle::chipFont(MetricHeadlineSize size) {
    // The last number is 4 % of the font size in both cases: 0.48 for 12 points and 0.44 for 11.
    if (size == MetricHeadlineSize::compact) return {12, FontWeight::semibold, FontDesign::standard, false, 0.48};
    return {11, FontWeight::semibold, FontDesign::standard, false, 0.44};
}

Color MetricHeadlineStyle::chipColor(const std::optional<Color>& chipColor) {
    return chipColor.value_or(DashboardColors::electricBlue());
}

Color MetricHeadlineStyle::numberColor(const std::optional<Color>& accent) {
    return accent.value_or(MetricColors::primaryText());
}

const Color& MetricDividerStyle::color() {
    // Black in light mode and white in dark mode at the same opacity, so the line contrasts with
    // either background.
    static const Color color("metricDivider", RGBAColor::fromWhite(0, opacity), RGBAColor::fromWhite(1, opacity));
    return color;
}

}  // namespace pelmox
