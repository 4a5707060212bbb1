#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Dashboard/MetricStyle.h"

namespace pelmox {

// What a metric row shows: a symbol, a label and the value at the trailing edge. No Qt.
struct MetricRowContent {
    std::string icon;  // a symbol name (SymbolIcon)
    std::string label;
    std::string value;
    std::optional<Color> iconTint = std::nullopt;
    std::optional<Color> valueColor = std::nullopt;
    MetricStatus status = MetricStatus::neutral;
    bool mono = true;
    bool wraps = false;

    bool operator==(const MetricRowContent&) const = default;
};

// What a card's headline shows: the big number, an optional subtitle and status chip.
struct MetricHeadlineContent {
    std::string primary;  // already formatted
    std::optional<std::string> subtitle = std::nullopt;
    std::optional<std::string> chip = std::nullopt;
    std::optional<Color> chipColor = std::nullopt;
    std::optional<Color> accent = std::nullopt;
    MetricHeadlineSize size = MetricHeadlineSize::compact;

    bool operator==(const MetricHeadlineContent&) const = default;
};

// One item under a metric card's headline: a row, a divider, or the charger's USB-PD profile
// line (its text in `profiles`).
struct MetricCardItem {
    enum class Kind { row, divider, profiles };
    Kind kind = Kind::row;
    MetricRowContent row;
    std::string profiles;

    static MetricCardItem divider() { return {Kind::divider, {}, {}}; }
    static MetricCardItem of(MetricRowContent row) { return {Kind::row, std::move(row), {}}; }
    static MetricCardItem profileLine(std::string text) { return {Kind::profiles, {}, std::move(text)}; }

    bool operator==(const MetricCardItem&) const = default;
};

// A card made of a headline followed by rows, dividers and at most one profile line.
struct MetricCardContent {
    MetricHeadlineContent headline;
    std::vector<MetricCardItem> items;

    // The rows alone, in order (tests, accessibility).
    std::vector<MetricRowContent> rows() const;

    bool operator==(const MetricCardContent&) const = default;
};

}  // namespace pelmox
