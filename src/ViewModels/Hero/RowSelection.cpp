/*
 * Holds the stateless tests and lookups behind the hero's flowchart. The left and right root-row
 * rules share standsBesideMac and then split on the port's side; right is the negation of left, so
 * a row that passes the shared test lands on exactly one side. monitorsRightOf returns pointers
 * into the caller's map, which must outlive them and keep its entries in place.
 */
#include "ViewModels/Hero/RowSelection.h"

#include <algorithm>

namespace pelmox {
namespace {

std::optional<PortLayout::Side> rowPortSide(std::size_t row, const HeroRows& rows, const PortSideMap& sides) {
    const auto found = sides.find(rows[row].portId);
    if (found == sides.end()) return std::nullopt;
    return found->second;
}

// Shared by the two root-row rules: the row may stand beside the Mac at all.
bool standsBesideMac(std::size_t row, const HeroRows& rows, const RowYMap& rowY) {
    return !rows[row].isDisplayHub() && rowY.contains(row) && !rows[row].parentDisp;
}

}  // namespace

double centredSlotY(std::size_t i, double c, std::size_t n, double pitch) {
    // With n = 3, pitch = 40 and c = 100 the slots are 60, 100 and 140. The casts come before the
    // subtraction because an unsigned 0 - 1 would wrap.
    return c + (static_cast<double>(i) - (static_cast<double>(n) - 1) / 2) * pitch;
}

std::optional<std::int64_t> locationIdForDevice(const HeroRows& rows, std::string_view deviceId) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const HeroRow& row) { return row.node.id == deviceId; });
    if (found == rows.end()) return std::nullopt;
    return found->node.locationID;
}

bool isUnplacedRow(std::size_t row, const PlacedRows& placed) { return !placed.contains(row); }

bool isLeftPortRow(std::size_t row, const HeroRows& rows, const PortSideMap& sides) {
    // An empty optional never equals a value, so a port without a recorded side compares as not
    // left.
    return rowPortSide(row, rows, sides) == PortLayout::Side::left;
}

bool isRightPortRow(std::size_t row, const HeroRows& rows, const PortSideMap& sides) {
    return !isLeftPortRow(row, rows, sides);
}

std::optional<std::size_t> leftRootRowIndex(std::size_t row, const HeroRows& rows,
                                            const RowYMap& rowY, const PortSideMap& sides) {
    if (!standsBesideMac(row, rows, rowY) || !isLeftPortRow(row, rows, sides)) return std::nullopt;
    return row;
}

std::optional<std::size_t> rightRootRowIndex(std::size_t row, const HeroRows& rows,
                                             const RowYMap& rowY, const PortSideMap& sides) {
    if (!standsBesideMac(row, rows, rowY) || !isRightPortRow(row, rows, sides)) return std::nullopt;
    return row;
}

bool rowYAscending(std::size_t a, std::size_t b, const RowYMap& rowY) {
    const double* ya = rowY.find(a);
    const double* yb = rowY.find(b);
    // Equal heights give false both ways, also for a row without a y against one at 0, as a strict
    // ordering for sorting requires.
    return (ya ? *ya : 0) < (yb ? *yb : 0);
}

std::vector<double> monitorLeftEdges(const std::vector<const MonitorPlacement*>& monitors) {
    std::vector<double> edges;
    edges.reserve(monitors.size());
    for (const MonitorPlacement* monitor : monitors) edges.push_back(monitor->lx - 20);
    return edges;
}

bool hasLeftDock(const DockMap& docks) {
    return std::any_of(docks.begin(), docks.end(),
                       [](const auto& dock) { return dock.second.side == PortLayout::Side::left; });
}

std::vector<const MonitorPlacement*> monitorsRightOf(const MonitorMap& monitors, double x) {
    std::vector<const MonitorPlacement*> right;
    for (const auto& [id, monitor] : monitors) {
        // Binding by reference matters here: the pointer must name the map's own entry, not a copy
        // that dies with the iteration.
        if (monitor.lx > x) right.push_back(&monitor);
    }
    return right;
}

}  // namespace pelmox
