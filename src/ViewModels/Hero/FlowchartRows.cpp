/*
 * Turns the ordered device rows into heights around the Mac's middle, in passes that build on each
 * other. Ports of displays and docks come first, then the nested rows that hang on them; the band
 * these fill is measured, and top-level devices go around it or on the middle. A last pass pushes
 * crowded top-level rows apart. The passes share one FlowchartRowLayout: rowY holds the heights,
 * while placed marks rows that a later pass must leave alone. Parents are expected before their
 * descendants in the rows, since children are looked for further down the list.
 */
#include "ViewModels/Hero/FlowchartRows.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Models/Devices/DeviceTopology.h"
#include "ViewModels/Hero/HeroDeviceRules.h"
#include "ViewModels/Hero/RowSelection.h"

namespace pelmox {
namespace {

constexpr double rowsSeparation = 0.9;  // × pitch between rows beside the Mac on one side

std::vector<double> centredSlots(std::size_t n, double cy, double pitch) {
    std::vector<double> slots;
    slots.reserve(n);
    for (std::size_t k = 0; k < n; ++k) slots.push_back(centredSlotY(k, cy, n, pitch));
    return slots;
}

// Height and mark are set together here; a hub waiting for its place beside the charger is the
// exception, marked first and given its height later.
void placeRow(FlowchartRowLayout& layout, std::size_t row, double y) {
    layout.rowY.set(row, y);
    layout.placed.set(row, true);
}

void spreadOnMiddle(FlowchartRowLayout& layout, const std::vector<std::size_t>& rows, double cy, double pitch) {
    for (std::size_t k = 0; k < rows.size(); ++k) placeRow(layout, rows[k], centredSlotY(k, cy, rows.size(), pitch));
}

void addDisplaySlots(FlowchartRowLayout& layout, const HeroRows& rows, std::size_t index, double cy, double pitch) {
    const HeroRow& display = rows[index];
    DisplaySlots slots;
    for (std::size_t i = index + 1; i < rows.size(); ++i) {
        // The depth check keeps out devices further down the chain that name the same display as
        // their parent.
        if (rows[i].parentDisp == display.node.id && rows[i].depth == display.depth + 1) {
            slots.directChildRowIdxs.push_back(i);
        }
    }
    const std::size_t children = slots.directChildRowIdxs.size();
    const ExternalDisplay model = detectExternalDisplay(display.node.name);
    // A known display shows its free ports too: four ports with two children give four slots. The
    // count never falls below the number of children, so a display with children has at least one
    // slot and n - 1 is a valid index later.
    const std::size_t n = isKnown(model) ? std::max<std::size_t>(downstreamPortCount(model), children)
                                         : std::max<std::size_t>(children, 1);
    slots.slotYs = centredSlots(n, cy, pitch);
    layout.displays[display.node.id] = std::move(slots);
}

// A top-level hub that is no dock, stacked with its descendants on the middle.
void stackHub(FlowchartRowLayout& layout, const HeroRows& rows, std::size_t index, double cy, double pitch) {
    std::vector<std::size_t> stack{index};
    // Descendants follow their hub directly, so the next row of depth 0 ends the stack.
    for (std::size_t i = index + 1; i < rows.size() && rows[i].depth != 0; ++i) stack.push_back(i);
    if (stack.size() >= 2) spreadOnMiddle(layout, stack, cy, pitch);
}

// The slot of a display's j-th child: its USB port number where both have location ids, else its
// position; a taken slot gives way to the next free one below, or is shared when none is free.
std::size_t displayChildSlot(const HeroRow& display, const HeroRow& child, std::size_t j, std::size_t n,
                             const std::vector<bool>& taken) {
    std::size_t preferred = std::min(j, n - 1);
    if (display.node.locationID && child.node.locationID) {
        if (const auto port = portIndex(*child.node.locationID, *display.node.locationID)) {
            // Port numbers count from 1 and slots from 0, and numbers outside the range go to the
            // nearest end. With four slots, port 2 prefers slot 1, and port 7 prefers slot 3.
            preferred =
                static_cast<std::size_t>(std::clamp<std::int64_t>(*port - 1, 0, static_cast<std::int64_t>(n) - 1));
        }
    }
    // The search goes downwards and stops at the last slot without trying those above: if slots 2
    // and 3 of four are taken, a child preferring 2 shares it even when slot 0 is free.
    std::size_t slot = preferred;
    while (taken[slot] && slot < n - 1) ++slot;
    return taken[slot] ? preferred : slot;
}

void placeDisplayChildren(FlowchartRowLayout& layout, const HeroRows& rows) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto found = layout.displays.find(rows[index].node.id);
        if (!rows[index].isDisplayHub() || found == layout.displays.end()) continue;
        const DisplaySlots& slots = found->second;
        std::vector<bool> taken(slots.slotYs.size(), false);
        for (std::size_t j = 0; j < slots.directChildRowIdxs.size(); ++j) {
            const std::size_t child = slots.directChildRowIdxs[j];
            const std::size_t slot = displayChildSlot(rows[index], rows[child], j, slots.slotYs.size(), taken);
            taken[slot] = true;
            placeRow(layout, child, slots.slotYs[slot]);
            layout.rowToPort.set(child, slots.slotYs[slot]);
        }
    }
}

struct Band {
    double minY;
    double maxY;
};

// The band of everything placed so far, the dock slots and the middle.
Band placedBand(const FlowchartRowLayout& layout, const HeroRows& rows, double cy) {
    // Starting from the middle gives a band of no height when nothing is placed, so outside rows
    // still have something to stand around.
    Band band{cy, cy};
    const auto widen = [&](double y) {
        band.minY = std::min(band.minY, y);
        band.maxY = std::max(band.maxY, y);
    };
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (const double* y = layout.rowY.find(row)) widen(*y);
    }
    for (const auto& [id, hub] : layout.hubs) {
        for (const double y : hub.slotYs) widen(y);
    }
    return band;
}

// Rows that alternate outside the band, a pitch further each pair: right-side rows above first,
// left-side ones below first, as the charger's wattage pill sits above its cable.
void placeOutsideBand(FlowchartRowLayout& layout, const std::vector<std::size_t>& list, Band band, double pitch,
                      bool belowFirst) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        // Integer division gives both rows of a pair the same step. With a band from 100 to 200, a
        // pitch of 40 and the first row above, four rows land at 60, 240, 20 and 280.
        const double step = pitch * static_cast<double>(k / 2);
        const bool below = (k % 2 == 0) == belowFirst;
        placeRow(layout, list[k], below ? band.maxY + pitch + step : band.minY - pitch - step);
    }
}

// Rows that stand together on one side of the charger: a device, or a hub with its one child.
struct RowUnit {
    std::vector<std::size_t> rows;
    double cutout = 0;
};

// Units beside the charger: above the band those whose cutout is above the charger's port,
// the nearest cutout nearest the band; below it the others likewise.
void placeBesideCharger(FlowchartRowLayout& layout, std::vector<RowUnit> units, Band band, double pitch,
                        double chargerY) {
    // Units with equal cutouts keep the order they were added in. The sort must come before the
    // loop, which keeps pointers into this vector.
    std::stable_sort(units.begin(), units.end(), [](const RowUnit& a, const RowUnit& b) { return a.cutout < b.cutout; });
    double below = band.maxY;
    std::vector<const RowUnit*> above;
    for (const RowUnit& unit : units) {
        if (unit.cutout < chargerY) {
            above.push_back(&unit);
            continue;
        }
        for (const std::size_t row : unit.rows) placeRow(layout, row, below += pitch);
    }
    double top = band.minY;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        // Units are stacked upwards, but the rows within one still read downwards, a hub above its
        // child. With the band's top at 100 and a pitch of 40, a unit of two moves top to 20 and
        // stands at 20 and 60; a single device after it goes to -20.
        top -= pitch * static_cast<double>((*it)->rows.size());
        for (std::size_t k = 0; k < (*it)->rows.size(); ++k) {
            placeRow(layout, (*it)->rows[k], top + pitch * static_cast<double>(k));
        }
    }
}

bool hasLeftDock(const FlowchartRowLayout& layout) {
    return std::any_of(layout.hubs.begin(), layout.hubs.end(),
                       [](const auto& hub) { return hub.second.side == PortLayout::Side::left; });
}

// Every row of the group must have a height already, as the lookups are dereferenced unchecked.
// The highest row stays and the others move only down, each measured from its neighbour's new
// height: at a pitch of 40, rows at 100, 110 and 120 end at 100, 136 and 172.
void separate(FlowchartRowLayout& layout, std::vector<std::size_t> group, double pitch) {
    std::stable_sort(group.begin(), group.end(),
                     [&](std::size_t a, std::size_t b) { return rowYAscending(a, b, layout.rowY); });
    const double gap = rowsSeparation * pitch;
    for (std::size_t k = 1; k < group.size(); ++k) {
        const double previous = *layout.rowY.find(group[k - 1]);
        if (*layout.rowY.find(group[k]) < previous + gap) layout.rowY.set(group[k], previous + gap);
    }
}

}  // namespace

FlowchartRowLayout layoutFlowchartRows(const HeroRows& rows, double cy, double pitch, const PortSideMap& portSides,
                                       const std::optional<ChargerBeside>& charger) {
    FlowchartRowLayout layout;
    // A port without a known cutout counts as on the middle.
    const auto cutoutOf = [&](std::int64_t port) {
        if (!charger) return cy;
        const auto found = charger->cutouts.find(port);
        return found == charger->cutouts.end() ? cy : found->second;
    };
    std::vector<RowUnit> besideCharger;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].isDisplayHub()) addDisplaySlots(layout, rows, index, cy, pitch);
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const HeroRow& row = rows[index];
        if (row.depth != 0 || !row.isHubWithChildren() || row.isDisplay()) continue;
        std::vector<std::size_t> children = directChildrenOfTopLevelRow(rows, index);
        if (children.size() < 2) {
            if (charger && isLeftPortRow(index, rows, portSides)) {
                // Stacked on the middle it would stand on the charger.
                RowUnit unit{{index}, cutoutOf(row.portId)};
                for (std::size_t i = index + 1; i < rows.size() && rows[i].depth != 0; ++i) unit.rows.push_back(i);
                // Marked now so that the collecting pass below skips these rows; their heights
                // come from placeBesideCharger. Until then they have none, so the band does not
                // grow around them.
                for (const std::size_t r : unit.rows) layout.placed.set(r, true);
                besideCharger.push_back(std::move(unit));
            } else {
                stackHub(layout, rows, index, cy, pitch);
            }
            continue;
        }
        const auto side = portSides.find(row.portId);
        // The initialisers run in this order, so the children are counted before the list is moved
        // away.
        HubSlots slots{.slotYs = centredSlots(children.size(), cy, pitch),
                       .directChildRowIdxs = std::move(children),
                       .side = side == portSides.end() ? PortLayout::Side::right : side->second,
                       .portId = row.portId};
        layout.hubs[row.node.id] = std::move(slots);
    }

    // Docks and display hubs are in neither list and get no height of their own; only their
    // children do.
    std::vector<std::size_t> topLevel, deeper;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (layout.placed.contains(index) || rows[index].isDisplayHub()) continue;
        if (rows[index].depth > 0) {
            deeper.push_back(index);
        } else if (!isDock(rows, index)) {
            topLevel.push_back(index);
        }
    }
    placeDisplayChildren(layout, rows);
    for (const auto& [id, hub] : layout.hubs) {
        for (std::size_t j = 0; j < hub.directChildRowIdxs.size(); ++j) {
            const double y = hub.slotYs[std::min(j, hub.slotYs.size() - 1)];
            placeRow(layout, hub.directChildRowIdxs[j], y);
            layout.rowToPort.set(hub.directChildRowIdxs[j], y);
        }
    }
    // The list was collected before the children of displays and docks were placed. Without this
    // they would be spread on the middle again and lose their slots.
    std::erase_if(deeper, [&](std::size_t row) { return layout.placed.contains(row); });
    spreadOnMiddle(layout, deeper, cy, pitch);

    std::vector<std::size_t> left, right;
    for (const std::size_t row : topLevel) (isLeftPortRow(row, rows, portSides) ? left : right).push_back(row);
    // Measured after the nested rows and before the top-level devices, so rows on the right do not
    // push those on the left further out.
    const Band band = placedBand(layout, rows, cy);
    placeOutsideBand(layout, right, band, pitch, false);
    // On the middle a left device would stand on the charger or among a left dock's devices.
    if (charger) {
        for (const std::size_t row : left) besideCharger.push_back({{row}, cutoutOf(rows[row].portId)});
        placeBesideCharger(layout, std::move(besideCharger), band, pitch, charger->portY);
    } else if (hasLeftDock(layout)) {
        placeOutsideBand(layout, left, band, pitch, true);
    } else {
        spreadOnMiddle(layout, left, cy, pitch);
    }

    // Nested rows stay out of the groups and keep the heights of their slots. The check for a
    // height leaves out docks, and separate relies on it.
    std::vector<std::size_t> leftGroup, rightGroup;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].depth != 0 || rows[row].isDisplayHub() || !layout.rowY.contains(row)) continue;
        (isLeftPortRow(row, rows, portSides) ? leftGroup : rightGroup).push_back(row);
    }
    separate(layout, std::move(leftGroup), pitch);
    separate(layout, std::move(rightGroup), pitch);
    return layout;
}

}  // namespace pelmox
