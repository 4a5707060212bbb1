#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/ComponentPower/ComponentPowerChartModel.h"

namespace pelmox {

// The component power chart's header: the instrument strip of live cells (TOTAL, one per
// component series, one per measured rail), the AVG / SESSION / LIFETIME row and the DC IN /
// BATT row, as texts and flags the widgets show. Computed afresh from the model at each refresh;
// the isolation it reflects is the model's. Values that are not finite numbers read "—".
namespace ComponentPowerStrip {

inline constexpr const char* dash = "\u2014";
inline constexpr double dimmedOpacity = 0.4;
inline constexpr double focusFillOpacity = 0.14;

// A component or rail cell of the strip.
struct Cell {
    std::string id;       // the series id, or the rail cell's
    std::string caption;  // the series label upper-cased, or the rail label as given
    std::optional<double> value;  // watts; absent when unknown
    double total = 1;             // the watts the share is measured against, never 0
    Color color = SystemColors::primary();
    bool dimmed = false;
    bool focused = false;
    bool isolates = false;  // a component cell: a click toggles its isolation
    std::string help;       // the hover help text
    bool operator==(const Cell&) const = default;
};

// A label, its value and its info tip, as the stat and directional rows show them.
struct StatItem {
    std::string label;
    std::string value;
    std::string tip;
    bool operator==(const StatItem&) const = default;
};

// A rail total was read, or else a consumption was derived: only then is "other" offered.
bool hasTrustworthyTotal(const ComponentPowerChartModel& model);
// The system total, raised to 0.0001 when at or below it.
double cellTotal(const ComponentPowerChartModel& model);
// The cells after TOTAL, left to right: the series in their order ("other" only with a
// trustworthy total), then the rail cells.
std::vector<Cell> cells(const ComponentPowerChartModel& model);
// The TOTAL cell's help text.
std::string totalHelp(const ComponentPowerChartModel& model);

// The isolation after a click on the cell of `id`: none when `id` is isolated, else `id`.
std::optional<std::string> toggledIsolation(const std::optional<std::string>& isolated,
                                            const std::string& id);

// "12 W" at 10 W and more, "9.5 W" below; "—" when not finite.
std::string totalText(double watts);
// "12" at 10 W and more, "9.5" below; "—" when not finite.
std::string valueText(double watts);
// The share of `value` (absent as 0) in `total`, within 0...1; 0 for a total of 0 or less.
double shareFraction(std::optional<double> value, double total);
// "25%": the share in whole percent.
std::string percentText(double fraction);
// The cell's value row: the number, "W", and the percent unless the total is 0 or less.
struct ValueTexts {
    std::string number;
    std::optional<std::string> percent;
    bool operator==(const ValueTexts&) const = default;
};
ValueTexts valueTexts(double value, double total);

// AVG, SESSION and LIFETIME.
std::vector<StatItem> secondaryRow(const ComponentPowerChartInputs& inputs);
// "BATT", "BATT ↑" while charging, "BATT ↓" while not.
std::string batteryFlowLabel(std::optional<bool> charging);
// DC IN and BATT, each only while its rail was read (BATT never on a Mac without a battery);
// empty when the row is absent.
std::vector<StatItem> directionalRow(const ComponentPowerChartInputs& inputs);

}  // namespace ComponentPowerStrip
}  // namespace pelmox
