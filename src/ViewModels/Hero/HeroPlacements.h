#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Models/Devices/PortLayout.h"

namespace pelmox {

// The per-frame tables that the hero's flowchart fills while it places devices, and that the
// port, row and side rules read. Coordinates are canvas points, y growing downwards.

// A display drawn as a monitor.
struct MonitorPlacement {
    double lx = 0;  // left edge
    double cy = 0;  // vertical centre
    double rx = 0;  // right edge
    double screenTopY = 0;
    double screenBottomY = 0;
    std::vector<double> portYs;  // its downstream ports, top to bottom
    std::int64_t depth = 0;      // of the display's row

    bool operator==(const MonitorPlacement&) const = default;
};

// A hub drawn as a dock plate beside the Mac.
struct DockPos {
    double lx = 0;
    double rx = 0;
    double cy = 0;
    std::vector<double> slotYs;
    PortLayout::Side side = PortLayout::Side::right;
    std::int64_t portId = 0;

    bool operator==(const DockPos&) const = default;
};

using MonitorMap = std::map<std::string, MonitorPlacement>;  // by the display's device id
using DockMap = std::map<std::string, DockPos>;              // by the hub's device id
using PortSideMap = std::map<std::int64_t, PortLayout::Side>;  // by Mac port id
using PortYMap = std::map<std::int64_t, double>;               // by Mac port id

// A table keyed by row index; an index never set holds nothing.
template <typename T>
class RowTable {
  public:
    const T* find(std::size_t row) const {
        return row < values_.size() && values_[row] ? &*values_[row] : nullptr;
    }
    bool contains(std::size_t row) const { return find(row) != nullptr; }
    void set(std::size_t row, T value) {
        if (row >= values_.size()) values_.resize(row + 1);
        values_[row] = std::move(value);
    }
    void clear() { values_.clear(); }  // keeps the storage

  private:
    std::vector<std::optional<T>> values_;
};

using RowYMap = RowTable<double>;                // y of a row drawn beside the Mac
using SideByRow = RowTable<PortLayout::Side>;    // side chosen for each earlier row
using PlacedRows = RowTable<bool>;               // rows already placed around a hub (set: true)

}  // namespace pelmox
