#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Devices/DeviceTopology.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"

namespace pelmox {

// The compact list of the peripherals attached to the Mac: each port's device tree walked depth
// first (a device, then the devices behind it), then the wireless devices. Each row carries a
// symbol, the name, a battery chip, the port's label on the port's first device and a speed
// badge, and is spoken as one element. Derived afresh from one topology; no state.
//
// Names come from the devices themselves (USB descriptors, Bluetooth names): outside text that
// views show as plain text only.
class DeviceTopologyList {
  public:
    struct Row {
        std::string id;  // the node's id
        int depth = 0;   // 0 on a port or wireless; one more per hub level
        DeviceNode node;  // without its children, which follow as rows of their own
        std::optional<std::string> portLabel;  // on the first device of each port only
        bool operator==(const Row&) const = default;
    };

    struct BatteryChip {
        std::string symbol;
        Color color;       // of the symbol and the text alike
        std::string text;  // "82%"
        bool operator==(const BatteryChip&) const = default;
    };

    // Layout, in points, and fonts before scaling.
    static constexpr double horizontalPadding = 16;
    static constexpr double rowSpacing = 4;
    static constexpr double itemSpacing = 8;
    static constexpr double treeMarkWidth = 8;
    static constexpr double symbolWidth = 14;
    static constexpr double minimumSpacer = 4;
    static constexpr double chipSpacing = 3;
    static constexpr double emptyVerticalPadding = 4;
    static constexpr std::string_view treeMark = "└";
    static constexpr FontSpec treeMarkFont{11, FontWeight::regular, FontDesign::monospaced};
    static constexpr double treeMarkOpacity = 0.5;
    static constexpr FontSpec symbolFont{11, FontWeight::medium};
    static constexpr FontSpec nameFont{12};
    static constexpr double nameOpacity = 0.9;
    static constexpr FontSpec chipSymbolFont{10};
    static constexpr FontSpec chipTextFont{10, FontWeight::regular, FontDesign::monospaced};
    static constexpr FontSpec portLabelFont{10, FontWeight::regular, FontDesign::monospaced};
    static constexpr double portLabelOpacity = 0.7;
    static constexpr FontSpec badgeFont{10, FontWeight::regular, FontDesign::monospaced};
    static constexpr std::string_view emptySymbol = "cable.connector.slash";
    static constexpr std::string_view emptyText = "No external devices";
    static constexpr FontSpec emptyFont{12};

    explicit DeviceTopologyList(const DeviceTopology& topology);

    const std::vector<Row>& rows() const { return rows_; }
    // No port device and no wireless device: only the "No external devices" line shows.
    bool isEmpty() const { return rows_.empty(); }

    // The leading padding of a row's tree mark: depth × 12 − 8 (rows of depth 0 have none).
    static double treeMarkPadding(int depth);
    // The icon hint, else a symbol by name ("display", "keyboard", ...), else the type's.
    static std::string symbolFor(const DeviceNode& node);
    // Blue for displays, the secondary colour for hubs, else a strong foreground.
    static Color iconColor(const DeviceNode& node);
    // "Bluetooth" for a wireless device, the USB generation by speed, none for an unknown speed.
    static std::optional<std::string> speedBadge(const DeviceNode& node);
    static BatteryChip batteryChip(std::int64_t percent);
    // The badge's fill: the secondary colour at 0.18 in dark and 0.12 in light.
    static Color badgeFill();
    // "<name>, <port N | port unknown | wireless>, <badge | USB connection>[, battery N%]".
    static std::string accessibilityLabel(const Row& row, const std::optional<std::string>& badge);

  private:
    void append(const DeviceNode& node, int depth, std::optional<std::string> portLabel);

    std::vector<Row> rows_;
};

}  // namespace pelmox
