/*
 * Derives ancestry from a flat list in which a row's parent is implied by order and depth.
 * findParentRowIdx takes one step back, dockAncestorId repeats it until depth 0, and sideForRow
 * uses it to inherit a side, which works only when parents are handled before their children.
 */
#include "ViewModels/Hero/RowAncestry.h"

namespace pelmox {

std::optional<std::size_t> findParentRowIdx(const HeroRows& rows, std::size_t child) {
    const std::int64_t depth = rows[child].depth;
    if (child < 1 || depth < 1) return std::nullopt;
    // Visits child - 1 down to 0 without wrapping the unsigned index. With depths 0, 1, 2, 1 and
    // child 3, rows 2 and 1 are passed over and row 0 is returned.
    for (std::size_t i = child; i-- > 0;) {
        if (rows[i].depth == depth - 1) return i;
    }
    return std::nullopt;
}

std::optional<std::string> dockAncestorId(std::int64_t depth, std::size_t index, const HeroRows& rows,
                                          const DockMap& docks) {
    if (depth == 0) return std::nullopt;
    std::size_t ancestor = index;
    // Each step moves to an earlier row exactly one level shallower, so the loop ends.
    while (rows[ancestor].depth > 0) {
        const auto parent = findParentRowIdx(rows, ancestor);
        if (!parent) return std::nullopt;
        ancestor = *parent;
    }
    const std::string& id = rows[ancestor].node.id;
    if (!docks.contains(id)) return std::nullopt;
    return id;
}

PortLayout::Side sideForRow(const HeroRows& rows, std::size_t index,
                            const std::optional<std::string>& dockAncestor, const RowSideContext& frame) {
    const HeroRow& row = rows[index];
    // Having a parent display is not enough: when that monitor is not in the frame's map, the
    // later rules decide.
    if (row.parentDisp && frame.monitors.contains(*row.parentDisp)) return PortLayout::Side::right;
    if (dockAncestor) {
        if (const auto dock = frame.docks.find(*dockAncestor); dock != frame.docks.end()) return dock->second.side;
    }
    if (const auto parent = findParentRowIdx(rows, index)) {
        if (const PortLayout::Side* side = frame.sideByRow.find(*parent)) return *side;
    }
    if (row.depth != 0) return PortLayout::Side::right;
    if (const auto port = frame.portSides.find(row.portId); port != frame.portSides.end()) return port->second;
    return PortLayout::Side::right;
}

}  // namespace pelmox
