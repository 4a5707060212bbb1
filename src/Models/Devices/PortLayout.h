#pragma once

#include <string_view>
#include <vector>

namespace pelmox {

// One port along an edge of the Mac, as the dashboard's hero canvas draws it.
struct PortSpec {
    enum class Kind { magsafe, usbC, hdmi, ethernet, sdCard, headphone, usbA };

    Kind kind = Kind::usbC;
    double position = 0;  // place along the edge, 0...1 of its length

    // The drawing size in points; the canvas centres the rectangle on `position`.
    double width() const;
    double height() const;
    // Whether the Mac can be charged through this kind of port (MagSafe, USB-C).
    bool canCharge() const;

    bool operator==(const PortSpec&) const = default;
};

// The ports along the left and right edges of a Mac family, each list in increasing position.
struct PortLayout {
    enum class Side { left, right };

    std::vector<PortSpec> left;
    std::vector<PortSpec> right;

    // `left` when the left edge has a port that can charge, else `right` (also when `left` is
    // empty).
    Side chargingPortSide() const;
    // The position of the first chargeable port on that side; 0.35 when it has none.
    double chargingPortPosition() const;

    bool operator==(const PortLayout&) const = default;
};

std::string_view caseName(PortSpec::Kind kind);
std::string_view caseName(PortLayout::Side side);

}  // namespace pelmox
