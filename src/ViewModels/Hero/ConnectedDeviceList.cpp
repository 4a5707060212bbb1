/*
 * Builds each line from both ends: connector, symbol and name go from the left, indented by depth,
 * while speed badge and battery level go from the right edge inwards. A cursor holds the free
 * right edge after each of these, and the name gets the space that remains.
 */
#include "ViewModels/Hero/ConnectedDeviceList.h"

#include <algorithm>
#include <string>

#include "ViewModels/Drawing/ScaledFont.h"
#include "ViewModels/Hero/HeroDeviceText.h"
#include "ViewModels/Hero/HeroPalette.h"
#include "ViewModels/Hero/HubChildren.h"
#include "ViewModels/Hero/SpeedBadge.h"

namespace pelmox {
namespace {

constexpr double firstRowOffset = 22;
constexpr double indentPerLevel = 16;
constexpr double connectorOffset = 10;
constexpr double symbolOffset = 8;
constexpr double nameOffset = 22;
constexpr double minNameWidth = 40;
constexpr double itemGap = 8;

void drawListRow(HeroFrame& frame, const HeroRow& row, double left, double right, double y) {
    HeroCanvasText& text = frame.text;
    const DeviceNode& node = row.node;
    const double x0 = left + indentPerLevel * static_cast<double>(row.depth);
    if (row.depth > 0) {
        text.txt("\u2514", 11, FontWeight::regular, HeroPalette::textTertiary(), {x0 - connectorOffset, y},
                 TextAnchor::leading);
    }
    text.drawIcon(sfSymbolForUSBDevice(node), {x0 + symbolOffset, y}, 14, deviceIconColor(node));
    // With a speed badge 40 wide and `right` at 300, the cursor moves to 252. With an unknown
    // speed it stays at 300 and the battery level takes the edge.
    double cursor = right;
    if (node.speed != USBDevice::USBSpeed::unknown) {
        cursor = right - (drawSpeedBadge(text, node, right, y, TextAnchor::trailing) + itemGap);
    }
    // This call returns a left edge, not a width as the badge does, so just the gap is subtracted.
    if (node.batteryLevel) cursor = drawListBatteryChip(frame, *node.batteryLevel, cursor, y) - itemGap;
    const double nx = x0 + nameOffset;
    // The name keeps at least 40 points even when deep nesting or the items on the right leave
    // less, and may then reach under them.
    text.txt(abbreviate(node.name), 13, FontWeight::regular,
             node.isHub() ? HeroPalette::textSecondary() : HeroPalette::textPrimary(), {nx, y}, TextAnchor::leading,
             std::max(cursor - nx, minNameWidth), 18);
}

}  // namespace

void drawConnectedDeviceList(HeroFrame& frame, const HeroRows& rows, double left, double right, double top,
                             double rowH) {
    frame.text.txt("CONNECTED", 10, FontWeight::semibold, HeroPalette::textTertiary(), {left, top},
                   TextAnchor::leading);
    double y = top + firstRowOffset;
    for (const HeroRow& row : rows) {
        drawListRow(frame, row, left, right, y);
        y += rowH;
    }
}

double drawListBatteryChip(HeroFrame& frame, std::int64_t percent, double rightX, double y) {
    HeroCanvasText& text = frame.text;
    const std::string value = std::to_string(percent);
    // The text scale sets the font size, so entries measured at different scales need different
    // keys.
    const std::string key = "listbatt|" + value + '|' + keyFlag(text.dark()) + '|' + keyNumber(text.textScale());
    const std::string label = value + '%';
    const CanvasFont font{
        .pixelSize = 10 * text.textScale(), .weight = FontWeight::regular, .design = FontDesign::monospaced};
    const HeroTextEntry& entry = text.resolved(key, label, font, 60, 14);
    // Clamped before narrowing, so that a huge 64-bit value cannot change sign or size in the
    // conversion to `int`. The label still shows the value as given.
    const int level = static_cast<int>(std::clamp<std::int64_t>(percent, -1000, 1000));
    text.draw(label, entry, {rightX - entry.width, y - entry.height / 2, entry.width, entry.height},
              HeroPalette::batteryColor(level));
    return rightX - entry.width;
}

}  // namespace pelmox
