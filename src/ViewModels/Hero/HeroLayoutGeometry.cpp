#include "ViewModels/Hero/HeroLayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Hero/PortAssignment.h"

namespace pelmox {
namespace {

// (from − W) ÷ divisor clamped to 0 … 1; not a number counts as 1.
double flowchartWidthBlend(double from, double width, double divisor) {
    const double t = (from - width) / std::max(1.0, divisor);
    if (std::isnan(t)) return 1;
    return std::clamp(t, 0.0, 1.0);
}

const char* heroFlagText(bool flag) { return flag ? "true" : "false"; }

ExtentArgs flowchartExtentArgs(const HeroPowerFlags& power, double cable, const FlowchartScale& scale,
                               bool verticalDisplayChildren) {
    return {power.connected, power.powerViaDisplay, cable, scale.adW, scale.macW, scale.monitorW, 0,
            scale.nameBudget, verticalDisplayChildren};
}

// Where the drawing's pieces stand before any shift, with the sizes shrunk by the factor that
// fits a drawing wider than the canvas.
struct ShiftLayout {
    FlowchartScale size;  // its name budget is never shrunk
    double cable = 0;
    bool adapter = false;
    bool vertical = false;  // display children stacked under their display
    double macLeft = 0;
    double macRight = 0;
    double cableEnd = 0;    // of the cables right of the Mac
    double rightDockX = 0;  // where a right dock's cable starts
};

ShiftLayout shiftLayout(const FlowchartGeometry& geometry, const HeroPowerFlags& power, double width) {
    const FlowchartScale& scale = geometry.scale;
    ShiftLayout at{scale, geometry.cableLength};
    double extent = geometry.extent;
    if (geometry.facts.displayChildren && extent > width - 24) {
        extent = measureHorizontalExtent(geometry.facts, flowchartExtentArgs(power, at.cable, scale, true));
        at.vertical = true;
    }
    if (width - 24 < extent) {
        const double s = std::max((width - 24) / extent, 0.5);
        for (double* size : {&at.size.adW, &at.size.macW, &at.size.monitorW, &at.cable, &at.size.gap}) *size *= s;
    }
    at.adapter = power.adapter();
    at.macLeft = at.adapter ? at.cable + at.size.adW + 10 : 40;
    at.macRight = at.macLeft + at.size.macW;
    at.cableEnd = at.macRight + at.cable;
    at.rightDockX = geometry.facts.displayHub ? at.cableEnd + at.size.monitorW : at.macRight;
    return at;
}

// The weighted centre of adapter, Mac, monitor, peripheral column and docks; none without
// weight.
std::optional<double> shiftCentre(const ShiftLayout& at, const FlowchartRowFacts& facts) {
    struct Piece {
        double cx;
        double w;
    };
    std::vector<Piece> pieces;
    if (at.adapter) pieces.push_back({at.size.adW / 2 + 10, at.size.adW});
    pieces.push_back({at.macLeft + at.size.macW / 2, at.size.macW});
    if (facts.displayHub) pieces.push_back({at.cableEnd + at.size.monitorW / 2, at.size.monitorW});
    if (facts.topLevelNonDisplayHubs >= 1) {
        pieces.push_back({at.cableEnd + at.size.gap, 40.0 * facts.topLevelNonDisplayHubs});
    }
    if (facts.dockLeft) pieces.push_back({at.macLeft - at.cable - 19, 78});
    if (facts.dockRight) pieces.push_back({at.cable + at.rightDockX + 19, 78});
    double weighted = 0;
    double weights = 0;
    for (const Piece& piece : pieces) {
        weighted += piece.cx * piece.w;
        weights += piece.w;
    }
    if (!(weights > 0)) return std::nullopt;
    return weighted / weights;
}

double drawingLeftEdge(const ShiftLayout& at, const FlowchartRowFacts& facts, double nameBudget) {
    double left = at.adapter ? 10 : at.macLeft;
    if (facts.dockLeft) {
        left = std::min(left, at.macLeft - at.cable - 38);
        return std::min(left, at.vertical ? at.macLeft - at.cable - 19 - 100
                                          : at.macLeft - at.size.gap - (at.cable + 38) - 140);
    }
    // Devices on left ports reach a cable and a name beyond the Mac, as the extent counts them;
    // without this a laptop whose USB-C ports are all on the left is shifted until its devices
    // leave the canvas.
    if (facts.leftPlain) left = std::min(left, at.macLeft - at.cable - nameBudget);
    return left;
}

double drawingRightEdge(const ShiftLayout& at, const FlowchartRowFacts& facts) {
    const double monitorRight = at.cableEnd + at.size.monitorW;
    double right = at.macRight;
    if (!facts.displayHub) {
        if (facts.topLevelNonDisplayHubs >= 1) right = at.macRight + 440;
    } else {
        right = std::max(at.macRight, at.vertical ? monitorRight : monitorRight + 390);
    }
    if (!facts.dockRight) return right;
    const double beyondDock = at.vertical ? at.cable + at.rightDockX + 19 + 100
                                          : at.cable + 38 + at.size.gap + at.rightDockX + 140;
    return std::max({right, at.cable + at.rightDockX + 38, beyondDock});
}

// Centres the drawing's weight on the canvas, keeping both edges 12 points inside it; a drawing
// wider than the canvas gets its left edge 12 points in.
double flowchartTargetShift(const FlowchartGeometry& geometry, const HeroPowerFlags& power, double width) {
    const ShiftLayout at = shiftLayout(geometry, power, width);
    const std::optional<double> centre = shiftCentre(at, geometry.facts);
    if (!centre) return 0;
    const double low = 12 - drawingLeftEdge(at, geometry.facts, geometry.scale.nameBudget);
    const double high = (width - 12) - drawingRightEdge(at, geometry.facts);
    if (low > high) return low;
    return std::clamp(width / 2 - *centre, low, high);
}

// A monitor with `slots` ports and a row of devices above and below it: the above row at least
// 34 below the top with its lane, 42 above the screen, the below row 60 under it, and a
// label's room under each.
double displayHubHeight(std::int64_t slots, double S) {
    const double screen = std::max(120.0, static_cast<double>(slots - 1) * S + S + 52) - 22;
    constexpr double aboveScreen = 94;  // the row above, its lane and label, clear of the top edge
    constexpr double belowScreen = 94;  // the row below and its label, clear of the bottom edge
    return screen + aboveScreen + belowScreen;
}

}  // namespace

bool adapterShouldBeVisible(const std::optional<PowerState>& state, PowerPhase phase) {
    if (!state) return false;
    const bool input = state->systemPowerIn_W || state->adapterActualWatts || state->adapterWatts;
    return input && phase != PowerPhase::draining;
}

HeroPowerFlags heroPowerFlags(bool connected, bool hub, std::optional<ConnectionType> connection) {
    bool viaCable = false;
    if (connection) {
        switch (*connection) {
            case ConnectionType::thunderbolt5:
            case ConnectionType::thunderbolt4:
            case ConnectionType::thunderbolt3:
            case ConnectionType::usbCPD:
            case ConnectionType::usbC:
                viaCable = true;
                break;
            case ConnectionType::magsafe3:
            case ConnectionType::unknown:
                break;
        }
    }
    return {connected, hub, connected && hub && viaCable, viaCable};
}

HeroPowerFlags heroPowerFlags(bool connected, const HeroRows& rows, std::optional<ConnectionType> connection,
                              std::optional<std::int64_t> chargingPort) {
    HeroPowerFlags flags = heroPowerFlags(connected, hasDisplayHub(rows), connection);
    if (!chargingPort || !flags.powerViaDisplay) return flags;
    // A charger on a port of its own is drawn where it is, whatever display feeds devices.
    flags.powerViaDisplay = std::any_of(rows.begin(), rows.end(), [&](const HeroRow& row) {
        return row.depth == 0 && row.portId == *chargingPort && row.isDisplayHub();
    });
    return flags;
}

std::optional<std::int64_t> chargingPortOf(const DisplayState& display) {
    if (!display.diagnostics || !display.diagnostics->adapterInfo) return std::nullopt;
    return display.diagnostics->adapterInfo->chargingPort;
}

FlowchartScale flowchartScale(double width, const HeroConstants& constants) {
    const double a = constants.macW + constants.monitorW + 642;
    const double b = constants.macW + constants.monitorW + 432;
    FlowchartScale scale;
    scale.t1 = flowchartWidthBlend(a, width, a - b);
    scale.t2 = flowchartWidthBlend(b, width, b - 776);
    scale.adW = 72 - 16 * scale.t2;
    scale.macW = constants.macW - (constants.macW - 200) * scale.t2;
    scale.monitorW = constants.monitorW - (constants.monitorW - 160) * scale.t2;
    scale.nameBudget = 250 - 70 * scale.t1;
    scale.gap = 140 - 80 * scale.t1;
    return scale;
}

PerSideRows perSideRowEstimate(const HeroRows& rows, const PortSideMap& portSides, bool chargerLeft,
                               const HeroConstants& constants) {
    std::int64_t displays = 0;
    PerSideRows estimate;
    for (const HeroRow& display : rows) {
        if (display.depth != 0 || !display.isDisplayHub()) continue;
        const auto children = std::count_if(rows.begin(), rows.end(), [&](const HeroRow& row) {
            return row.depth == 1 && row.parentDisp == display.node.id;
        });
        const ExternalDisplay model = detectExternalDisplay(display.node.name);
        const std::int64_t reserved = isKnown(model) ? downstreamPortCount(model) : 1;
        const std::int64_t slots = std::max<std::int64_t>(children, reserved);
        displays += slots;
        if (slots >= 2) estimate.displayHeight = std::max(estimate.displayHeight, displayHubHeight(slots, constants.S));
    }
    for (const HeroRow& row : rows) {
        if (row.isDisplayHub() || row.parentDisp) continue;
        ++(portIsLeft(row.portId, portSides) ? estimate.left : estimate.right);
    }
    if (chargerLeft) estimate.left *= 2;
    estimate.right = std::max(displays, estimate.right);
    return estimate;
}

double effectiveCableLength(const FlowchartRowFacts& facts, double width, const HeroPowerFlags& power,
                            const HeroConstants& constants) {
    const bool leftPlain = facts.leftPlain && !facts.dockLeft;
    const bool rightPlain = facts.rightPlain && !facts.dockRight && !power.hub;
    const int docks = (facts.dockLeft ? 1 : 0) + (facts.dockRight ? 1 : 0);
    int cables = power.hub ? (power.adapter() ? 2 : 1) : (power.adapter() ? 1 : 0);
    cables += 2 * docks + (leftPlain ? 1 : 0) + (rightPlain ? 1 : 0);
    if (cables == 0) return constants.cableLengthMax;
    const double fixed = 234 + (power.adapter() ? 72 : 0) + (power.hub ? 180 : 0) + 318.0 * docks +
                         (leftPlain ? 280 : 0) + (rightPlain ? 280 : 0);
    const double share = std::max(width - fixed, 0.0) / cables;
    return std::max(std::min(share, constants.cableLengthMax), constants.cableLengthMin);
}

FlowchartGeometry computeFlowchart(const HeroRows& rows, const PortLayout& layout,
                                   const HeroPowerFlags& power, double width,
                                   const HeroConstants& constants) {
    // The layout never offers such a width; a number keeps every result finite.
    if (!std::isfinite(width)) width = 0;
    FlowchartGeometry geometry;
    geometry.portSides = drawnSideMap(rows, layout, power.plug());
    geometry.rowEstimate = perSideRowEstimate(rows, geometry.portSides, power.adapter(), constants);
    geometry.facts = flowchartRowFacts(rows, geometry.portSides);
    geometry.scale = flowchartScale(width, constants);
    geometry.cableLength = effectiveCableLength(geometry.facts, width, power, constants);
    geometry.extent = measureHorizontalExtent(
        geometry.facts, flowchartExtentArgs(power, geometry.cableLength, geometry.scale, false));
    // A dock beside a display on the same side of the Mac would stand on the monitor (both
    // start one cable beyond the Mac) and its cable would run through the monitor's: the device
    // list shows both whole instead.
    const bool dockBesideDisplay = geometry.facts.displayHub && geometry.facts.dockRight;
    geometry.overflows = !rows.empty() && (width - 24 < geometry.extent || dockBesideDisplay);
    geometry.targetShift = flowchartTargetShift(geometry, power, width);
    return geometry;
}

bool flowchartOverflows(const HeroRows& rows, const PortLayout& layout, const HeroPowerFlags& power,
                        double width, const HeroConstants& constants) {
    return computeFlowchart(rows, layout, power, width, constants).overflows;
}

double computeTargetShift(const HeroRows& rows, const PortLayout& layout, const HeroPowerFlags& power,
                          double width, const HeroConstants& constants) {
    return computeFlowchart(rows, layout, power, width, constants).targetShift;
}

std::int64_t widthBucket(double width) {
    return truncatedInteger<std::int64_t>(std::trunc(width / 10) * 10).value_or(0);
}

std::string layoutFingerprint(const HeroPowerFlags& power, std::string_view topologyKey, double width) {
    std::string fingerprint;
    fingerprint.reserve(topologyKey.size() + 40);
    fingerprint.append(heroFlagText(power.connected)).append("|");
    fingerprint.append(heroFlagText(power.hub)).append("|");
    fingerprint.append(heroFlagText(power.powerViaDisplay)).append("|");
    fingerprint.append(topologyKey).append("|");
    fingerprint.append(std::to_string(widthBucket(width)));
    return fingerprint;
}

std::string_view stripSize(std::string_view fingerprint) {
    const auto bar = fingerprint.rfind('|');
    return bar == std::string_view::npos ? fingerprint : fingerprint.substr(0, bar);
}

}  // namespace pelmox
