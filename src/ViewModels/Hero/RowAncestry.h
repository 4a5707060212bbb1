#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Models/Devices/PortLayout.h"
#include "ViewModels/Hero/HeroPlacements.h"
#include "ViewModels/Hero/HeroRow.h"

namespace pelmox {

// A row's place in the device tree, and the side of the Mac it is drawn on. Row indexes passed
// in are valid indexes of `rows`.

// The nearest earlier row one level shallower: the parent in a depth-first list. None for the
// first row and for top-level rows, and when no such row precedes it.
std::optional<std::size_t> findParentRowIdx(const HeroRows& rows, std::size_t child);

// The id of the row's top-level ancestor when that ancestor is drawn as a dock; none for a
// top-level row, and when the chain of parents breaks off.
std::optional<std::string> dockAncestorId(std::int64_t depth, std::size_t index, const HeroRows& rows,
                                          const DockMap& docks);

// What the side choice reads of the frame besides the row.
struct RowSideContext {
    const MonitorMap& monitors;
    const DockMap& docks;
    const SideByRow& sideByRow;  // sides already chosen for earlier rows of the frame
    const PortSideMap& portSides;
};

// The first rule that applies: below a drawn monitor, right; below a dock, the dock's side; the
// parent's side when it was chosen; any other nested row, right; a top-level row, its port's
// side, else right. The caller records the result for the row, so its children inherit it.
PortLayout::Side sideForRow(const HeroRows& rows, std::size_t index,
                            const std::optional<std::string>& dockAncestor, const RowSideContext& frame);

}  // namespace pelmox
