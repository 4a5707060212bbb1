#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// The small rules by which the hero's flowchart picks and orders the rows it draws beside the
// Mac, its hub slots and the monitors a cable must pass. Pure: they read the frame's tables.

// Slot i of n slots `pitch` apart, centred on c: one slot sits at c, two at c ∓ pitch/2.
double centredSlotY(std::size_t i, double c, std::size_t n, double pitch);

// The location identifier of the device of the first row with that id; none when no row has
// it or its device has none.
std::optional<std::int64_t> locationIdForDevice(const HeroRows& rows, std::string_view deviceId);

bool isUnplacedRow(std::size_t row, const PlacedRows& placed);

// The row's port is on the left; a port without a recorded side is not.
bool isLeftPortRow(std::size_t row, const HeroRows& rows, const PortSideMap& sides);
// The row's port is on the right or has no recorded side.
bool isRightPortRow(std::size_t row, const HeroRows& rows, const PortSideMap& sides);

// `row` when it is drawn directly beside the Mac on that side: it has a y, hangs below no
// display and is not itself a display hub (those are drawn as monitors).
std::optional<std::size_t> leftRootRowIndex(std::size_t row, const HeroRows& rows,
                                            const RowYMap& rowY, const PortSideMap& sides);
std::optional<std::size_t> rightRootRowIndex(std::size_t row, const HeroRows& rows,
                                             const RowYMap& rowY, const PortSideMap& sides);

// `a` sorts before `b` by their y; a row without one counts as 0.
bool rowYAscending(std::size_t a, std::size_t b, const RowYMap& rowY);

// 20 points left of each monitor, in order.
std::vector<double> monitorLeftEdges(const std::vector<const MonitorPlacement*>& monitors);

bool hasLeftDock(const DockMap& docks);

// The monitors whose left edge lies strictly right of x, in the map's order.
std::vector<const MonitorPlacement*> monitorsRightOf(const MonitorMap& monitors, double x);

}  // namespace pelmox
