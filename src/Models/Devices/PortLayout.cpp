/*
 * Supplies the drawing size and charging ability of each port kind, and works out from them where
 * a layout is charged. Side and position come from the same canCharge test, so they agree with
 * each other.
 */
#include "Models/Devices/PortLayout.h"

#include <algorithm>

namespace pelmox {
namespace {

struct KindRow {
    std::string_view name;
    double width;
    double height;
    bool canCharge;
};

const KindRow& rowFor(PortSpec::Kind kind) {
    // In the order of PortSpec::Kind, whose value is the index; columns are name, width, height
    // and canCharge.
    static constexpr KindRow rows[] = {
        {"magsafe", 4, 9, true}, {"usbC", 4, 8, true},      {"hdmi", 5, 10, false}, {"ethernet", 5, 8, false},
        {"sdCard", 3, 8, false}, {"headphone", 3, 3, false}, {"usbA", 5, 6, false},
    };
    return rows[static_cast<int>(kind)];
}

bool anyCanCharge(const std::vector<PortSpec>& ports) {
    return std::any_of(ports.begin(), ports.end(), [](const PortSpec& p) { return p.canCharge(); });
}

}  // namespace

double PortSpec::width() const { return rowFor(kind).width; }
double PortSpec::height() const { return rowFor(kind).height; }
bool PortSpec::canCharge() const { return rowFor(kind).canCharge; }

PortLayout::Side PortLayout::chargingPortSide() const {
    return anyCanCharge(left) ? Side::left : Side::right;
}

double PortLayout::chargingPortPosition() const {
    // A left edge with only a headphone jack and a right edge starting with USB-C at 0.28 gives
    // the right side and 0.28.
    const auto& ports = chargingPortSide() == Side::left ? left : right;
    auto found = std::find_if(ports.begin(), ports.end(), [](const PortSpec& p) { return p.canCharge(); });
    // Only reached when neither edge can charge, since the left side is chosen only if it has such
    // a port.
    return found == ports.end() ? 0.35 : found->position;
}

std::string_view caseName(PortSpec::Kind kind) { return rowFor(kind).name; }

std::string_view caseName(PortLayout::Side side) { return side == PortLayout::Side::left ? "left" : "right"; }

}  // namespace pelmox
