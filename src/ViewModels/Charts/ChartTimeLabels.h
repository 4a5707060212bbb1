#pragma once

#include <span>
#include <string>
#include <vector>

#include "Platform/Concurrency/Clock.h"
#include "ViewModels/Charts/ChartTimeAxis.h"

namespace pelmox {

// The row of five time labels under the component power and power flow plots. Label i names
// the date at i / 4 of the axis, but the row is cut into five equal cells: the first label starts
// at the row's left edge, the last ends at its right edge and the middle three are centred in
// their cells, at 30, 50 and 70 % of the width.
namespace ChartTimeLabels {

enum class Anchor { leading, center, trailing };

struct Label {
    std::string text;
    double position = 0;  // fraction of the row width the anchor sits at
    Anchor anchor = Anchor::center;
    bool operator==(const Label&) const = default;
};

// Five labels, or none without stamps. The texts are CachedFormatters::axisLabel of the dates
// with the stamps' whole span (first to last, idle gaps included) choosing the format; a text
// that repeats the one shown before it is left empty (clearRepeats).
std::vector<Label> fiveLabels(const ChartTimeAxis& axis, std::span<const WallTime> timestamps);

// Empties every text equal to the last text left before it: a time label that repeats the one
// drawn before it says nothing, so no row of time labels shows one text twice in a row.
void clearRepeats(std::span<std::string* const> texts);

// The left edge of a label `textWidth` wide in a row `rowWidth` wide.
double leftEdge(const Label& label, double textWidth, double rowWidth);

}  // namespace ChartTimeLabels
}  // namespace pelmox
