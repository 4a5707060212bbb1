/*
 * Turns the per-cell lists of battery readings into text rows and an overall verdict. from()
 * computes the average resistance once and hands it to row(), which marks cells well above it. The
 * verdict comes from CellHealth::isImbalanced() and not from those marks.
 */
#include "ViewModels/Popover/CellHealthPresenter.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "Platform/Values/NumberText.h"
#include "Utilities/ThemeColors.h"

namespace pelmox {
namespace {

constexpr char missingReading[] = "—";

template <typename T>
std::optional<T> at(const std::vector<T>& values, std::size_t index) {
    if (index < values.size()) return values[index];
    return std::nullopt;
}

CellHealthPresenter::Row row(const CellHealth& cells, std::size_t index, double averageResistance) {
    const std::string number = std::to_string(index + 1);
    const auto voltage = at(cells.voltages, index);
    const auto resistance = at(cells.resistances, index);
    const auto capacity = at(cells.qmax, index);
    CellHealthPresenter::Row row;
    row.label = "Cell " + number + ":";
    // The parentheses are needed because + binds tighter than the conditional. A missing reading
    // keeps its place in the text as a dash.
    row.readings = (voltage ? formatFixed(*voltage, 2) + "V" : missingReading) + " | " +
                   (resistance ? std::to_string(*resistance) + "mΩ" : missingReading) + " | " +
                   (capacity ? std::to_string(*capacity) + "mAh" : missingReading);
    // Strictly more than 1.2 times the average counts as high. For 20, 20, 20 and 40 the average
    // is 25 and the limit 30, so only the 40 is marked.
    row.highResistance = averageResistance > 0 && resistance &&
                         static_cast<double>(*resistance) > averageResistance * 1.2;
    row.tip = "Cell " + number +
              " readings: voltage (charge level), resistance (health indicator — lower is "
              "better), and capacity.";
    row.accessibilityLabel = "Cell " + number;
    // Unlike the visible text, the accessibility label leaves out missing readings.
    if (voltage) row.accessibilityLabel += ", " + formatFixed(*voltage, 2) + " volts";
    if (resistance) row.accessibilityLabel += ", " + std::to_string(*resistance) + " milliohms";
    if (capacity) row.accessibilityLabel += ", " + std::to_string(*capacity) + " milliamp hours";
    if (row.highResistance) row.accessibilityLabel += ", high resistance";
    return row;
}

}  // namespace

CellHealthPresenter CellHealthPresenter::from(const CellHealth& cells) {
    // The longest list sets the row count, so no reading is dropped when the lists differ in
    // length.
    const std::size_t count =
        std::max({cells.voltages.size(), cells.resistances.size(), cells.qmax.size()});
    // Zero stands for no resistances and switches off the high mark in row().
    const double averageResistance =
        cells.resistances.empty()
            ? 0
            : std::accumulate(cells.resistances.begin(), cells.resistances.end(), 0.0) /
                  static_cast<double>(cells.resistances.size());
    CellHealthPresenter presenter;
    for (std::size_t index = 0; index < count; ++index) {
        presenter.rows.push_back(row(cells, index, averageResistance));
    }
    const bool imbalanced = cells.isImbalanced();
    presenter.verdict = imbalanced ? "Imbalanced ⚠" : "Balanced ✓";
    presenter.verdictColor = imbalanced ? ThemeColors::orange() : ThemeColors::green();
    return presenter;
}

}  // namespace pelmox
