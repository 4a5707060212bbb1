#pragma once

#include <optional>
#include <string>
#include <utility>

#include "Platform/Values/Color.h"

namespace pelmox {

// One label-and-value row of the popover's fact sections: the label on the left, the value at
// the trailing edge, one explanatory tip on the whole row. A section's presenter lists only the
// rows it shows, so a table of these is what the section shows, in order.
struct DetailRow {
    // How the value is set: `standard` is 12 pt with monospaced digits in the primary colour (or
    // `valueColor`); `profiles` is a long list, 11 pt monospaced at opacity 0.6, one line, elided.
    enum class ValueStyle { standard, profiles };

    std::string label;
    std::string value;
    std::optional<Color> valueColor;  // none: the primary colour
    std::string tip;                  // empty: the row has no tip
    // A symbol drawn just before the value (11 pt, opacity 0.5).
    std::optional<std::string> symbol;
    ValueStyle style = ValueStyle::standard;
    // A row whose value is still to come: it keeps its place in the section, shown empty, so the
    // rows below do not move when the value arrives.
    bool reserved = false;

    bool operator==(const DetailRow&) const = default;
};

// A plain row: no value colour, symbol or style.
inline DetailRow detailRow(std::string label, std::string value, std::string tip) {
    DetailRow row;
    row.label = std::move(label);
    row.value = std::move(value);
    row.tip = std::move(tip);
    return row;
}

}  // namespace pelmox
