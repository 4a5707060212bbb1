/*
 * Turns a display state into the content and geometry of a small square icon. content() chooses
 * digits, mark, colour and kind of picture for a menu-bar mode, layout() computes the boxes and
 * baselines for a given side, and markPath() traces a mark inside a box such as the layout's
 * markBox. No state is kept between calls, so they can come in any order. Input that can't be
 * rounded to a whole number ends as placeholder text, and the rest is capped to at most three
 * digits.
 */
#include "ViewModels/MenuBar/TrayIconPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr std::string_view unknownNumber = "--";
constexpr std::int64_t largestNumber = 999;

}  // namespace

TrayMark TrayIconPresenter::mark(PowerPhase phase) {
    switch (phase) {
        case PowerPhase::charging:
        case PowerPhase::trickleCharge:
            return TrayMark::bolt;
        case PowerPhase::draining:
        case PowerPhase::supplementing:
            return TrayMark::down;
        case PowerPhase::onHold:
        case PowerPhase::chargeLimitHold:
        case PowerPhase::thermalHold:
            return TrayMark::pause;
        case PowerPhase::full:
        case PowerPhase::bootSurge:
            return TrayMark::check;
        case PowerPhase::noBattery:
            return TrayMark::dash;
    }
    // The switch has no default, so a compiler with switch warnings on can point out a phase
    // without a mark. A value that matches no case ends here.
    return TrayMark::dash;
}

std::string TrayIconPresenter::number(const DisplayState& state) {
    if (state.phase == PowerPhase::noBattery) return std::string(unknownNumber);
    // The sign goes before rounding, so -12.4 W shows as 12; the direction of flow is told by the
    // mark.
    const auto rounded = roundedInteger<std::int64_t>(std::fabs(static_cast<double>(state.smoothedWattage)));
    if (!rounded) return std::string(unknownNumber);
    return std::to_string(std::min(*rounded, largestNumber));
}

std::string TrayIconPresenter::percentNumber(const DisplayState& state) {
    if (state.phase == PowerPhase::noBattery) return std::string(unknownNumber);
    // Unlike the watts, the sign is kept here: -3 is clamped to 0 rather than shown as 3, and 104
    // becomes 100.
    const auto rounded = roundedInteger<std::int64_t>(static_cast<double>(state.batteryPercentageRaw));
    if (!rounded) return std::string(unknownNumber);
    return std::to_string(std::clamp<std::int64_t>(*rounded, 0, 100));
}

TrayIconContent TrayIconPresenter::content(const DisplayState& state, MenuBarMode mode) {
    const TrayIconContent watts{number(state), mark(state.phase), state.wattageColor};
    const auto charge = [&state] {
        // Red is the starting colour and stays when there is no battery, the charge is not finite
        // or the gauge gives no arc colour.
        TrayIconContent picture{percentNumber(state), mark(state.phase), ThemeNSColors::red()};
        const auto percent = static_cast<double>(state.batteryPercentageRaw);
        // std::clamp lets NaN through, and a NaN level would make the content unequal even to
        // itself, so every comparison would ask for a redraw. The level stays unset instead.
        if (state.phase != PowerPhase::noBattery && std::isfinite(percent)) {
            picture.level = std::clamp(percent / 100, 0.0, 1.0);
            // The gauge's colours: green above half, orange above a fifth, red below.
            if (const auto arc = BatteryIconPresenter::batteryGauge(percent).arcColor) picture.color = *arc;
        }
        return picture;
    };
    const auto gauge = [&state](BatteryIconPresenter::Gauge value) {
        // The number is left empty and the dash only fills its field.
        TrayIconContent picture{{}, TrayMark::dash, state.wattageColor, TrayPicture::gauge};
        picture.gauge = std::move(value);
        return picture;
    };
    switch (mode) {
        case MenuBarMode::wattage:
            return watts;
        case MenuBarMode::minimal: {
            TrayIconContent alone = watts;
            // Only the kind of picture changes. The mark stays in the copy, so a change of mark at
            // the same watts still compares unequal.
            alone.picture = TrayPicture::number;
            return alone;
        }
        case MenuBarMode::percentage:
            return charge();
        case MenuBarMode::automatic:
            switch (state.phase) {
                case PowerPhase::onHold:
                case PowerPhase::chargeLimitHold:
                case PowerPhase::thermalHold:
                case PowerPhase::full:
                case PowerPhase::bootSurge:
                    return charge();
                // Charging, draining and supplementing phases land here, and so does noBattery,
                // whose watts read as the placeholder.
                default:
                    return watts;
            }
        case MenuBarMode::gaugeBattery:
            return gauge(BatteryIconPresenter::batteryGauge(static_cast<double>(state.batteryPercentageRaw)));
        case MenuBarMode::gaugePowerIn:
            return gauge(BatteryIconPresenter::powerInGauge(state.systemPowerInData));
    }
    return watts;
}

// At 22 points: digits on rows 1–12, the mark in the 7-point square at the bottom left, the bar
// to its right. Larger sides scale the same picture.
TrayIconLayout TrayIconPresenter::layout(double side) {
    // Scale against the 22-point design: a side of 44 gives 2. Most sizes are rounded after
    // scaling to stay whole; the halo is not scaled and stays 1 point wide.
    const double k = side / standardSide;
    TrayIconLayout l;
    l.side = side;
    l.haloWidth = 1;
    l.digitHeight = std::round(11 * k);
    l.numberBaseline = 1 + l.digitHeight;
    l.numberWidth = side - 2 * l.haloWidth;
    const double markSide = std::round(7 * k);
    l.markBox = {l.haloWidth, side - l.haloWidth - markSide, markSide, markSide};
    const double barHeight = std::round(3 * k);
    const double barLeft = l.markBox.x + markSide + std::round(2 * k);
    // At 22 points the mark box is at (1, 14) with side 7, so the bar starts at 1 + 7 + 2 = 10,
    // sits at 14 + (7 - 3) / 2 = 16 and is 22 - 1 - 10 = 11 wide.
    l.bar = {barLeft, l.markBox.y + (markSide - barHeight) / 2, side - l.haloWidth - barLeft, barHeight};
    l.aloneDigitHeight = std::round(14 * k);
    l.aloneBaseline = std::round((side + l.aloneDigitHeight) / 2);
    // The arc's outer edge and its outline touch the sides; the needle's hub sits low.
    l.gaugeLineWidth = std::round(3 * k);
    // Half the line width comes off because a stroke is centred on its radius: 11 - 1 - 1.5 = 8.5
    // at 22 points. The centre is then at 11 + 4.25 = 15.25 from the top.
    l.gaugeRadius = side / 2 - l.haloWidth - l.gaugeLineWidth / 2;
    l.gaugeCenter = {side / 2, side / 2 + l.gaugeRadius / 2};
    l.needleLength = l.gaugeRadius - l.gaugeLineWidth;
    l.needleWidth = std::round(2 * k);
    return l;
}

CanvasPath TrayIconPresenter::markPath(TrayMark mark, CanvasRect b) {
    CanvasPath path;
    // Maps fractions of the box to points, with y growing downwards: in a box at (1, 14) with side
    // 7, (0.5, 0.95) becomes (4.5, 20.65).
    const auto at = [&b](double fx, double fy) { return CanvasPoint{b.x + fx * b.width, b.y + fy * b.height}; };
    const auto polygon = [&](std::initializer_list<std::pair<double, double>> points) {
        bool first = true;
        for (const auto& [fx, fy] : points) {
            if (first) {
                path.moveTo(at(fx, fy));
                first = false;
            } else {
                path.lineTo(at(fx, fy));
            }
        }
        path.close();
    };
    switch (mark) {
        case TrayMark::bolt:
            polygon({{0.62, 0}, {0.1, 0.58}, {0.45, 0.58}, {0.36, 1}, {0.9, 0.4}, {0.55, 0.4}});
            break;
        case TrayMark::down:
            polygon({{0, 0.2}, {1, 0.2}, {0.5, 0.95}});
            break;
        case TrayMark::pause:
            // Two bars of 0.3 with a gap of 0.2 between them and a margin of 0.1 on either side
            // keep the sign centred.
            path.addRect({b.x + 0.1 * b.width, b.y, 0.3 * b.width, b.height});
            path.addRect({b.x + 0.6 * b.width, b.y, 0.3 * b.width, b.height});
            break;
        case TrayMark::check:
            polygon({{0, 0.55}, {0.18, 0.38}, {0.4, 0.6}, {0.82, 0.1}, {1, 0.28}, {0.4, 0.95}});
            break;
        case TrayMark::dash:
            path.addRect({b.x, b.y + 0.35 * b.height, b.width, 0.3 * b.height});
            break;
    }
    return path;
}

}  // namespace pelmox
