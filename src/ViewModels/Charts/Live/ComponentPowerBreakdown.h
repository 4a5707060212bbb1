#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/Power/ComponentPower.h"
#include "Platform/Values/Color.h"

namespace pelmox {

struct DisplayState;

// What the host hands the live component breakdown, all from the view model's latest values.
struct ComponentPowerInputs {
    std::optional<ComponentPower> componentPower;  // none before the first reading
    std::optional<double> averageWatts;            // rolling mean of the system total, W
    std::optional<double> systemConsumption_W;     // used when the rails give no system total
    double sessionEnergy_Wh = 0;
    std::optional<double> lifetimeEnergy_Wh;  // none while it loads
    std::optional<SystemPowerRails> systemPowerRails;
    std::optional<bool> batteryIsCharging;  // none when not known
    bool batteryInstalled = true;  // false on a Mac without a battery: no battery row

    bool operator==(const ComponentPowerInputs&) const = default;
};

// The inputs every host passes: the display state's component reading, average, consumption,
// energies and rails and whether the Mac has a battery, with the battery's charge direction.
ComponentPowerInputs componentPowerInputs(const DisplayState& state, std::optional<bool> batteryIsCharging);

// The live breakdown of the latest per-component reading: a thin bar of each component's share
// of the system total, one row per component and per broken-out rail, four summary rows and,
// when the rails report them, the power coming in and going into or out of the battery. Every
// row and the bar carry a fixed tip. Before the first reading only the waiting message shows.
// Derived afresh from its inputs; a value type with no state.
class ComponentPowerBreakdown {
  public:
    // One component or rail: its row and its bar segment.
    struct Component {
        std::string label;
        double watts = 0;
        Color color;
        std::string tip;
        bool operator==(const Component&) const = default;
    };

    // One label-and-value row; spoken as "<label>, <value>".
    struct Row {
        std::string label;
        std::string value;
        std::string tip;
        std::string accessibilityLabel() const { return label + ", " + value; }
        bool operator==(const Row&) const = default;
    };

    // A piece of the bar, in points from the bar's left edge.
    struct Segment {
        double x = 0;
        double width = 0;
        Color color;
        bool operator==(const Segment&) const = default;
    };

    // Layout, in points.
    static constexpr double horizontalInset = 16;
    static constexpr double stackSpacing = 10;
    static constexpr double rowSpacing = 3;
    static constexpr double barHeight = 5;
    static constexpr double barCornerRadius = 3;
    static constexpr double segmentCornerRadius = 1.5;
    static constexpr double segmentSpacing = 1;
    static constexpr double minimumSegmentWidth = 2;
    static constexpr double dotDiameter = 7;
    static constexpr double dividerHeight = 1;
    static constexpr double dividerOpacity = 0.18;

    static constexpr std::string_view barTip =
        "Each segment's width is that component's share of current System Total.";

    // The waiting message.
    static constexpr std::string_view emptySymbol = "cpu";
    static constexpr std::string_view emptyTitle = "Waiting for component power data…";
    static constexpr std::string_view emptyDetail =
        "Per-component readings sample every 5 seconds on Apple Silicon.";

    explicit ComponentPowerBreakdown(ComponentPowerInputs inputs);

    const ComponentPowerInputs& inputs() const { return inputs_; }
    // No reading yet: the waiting message instead of everything else.
    bool showsEmptyState() const { return !inputs_.componentPower.has_value(); }

    // The CPU and SoC watts plus the broken-out rails (0 without a reading).
    double measuredWatts() const { return measured_; }
    // The rails' or the reading's system total, never below what was measured.
    std::optional<double> systemTotalWatts() const { return systemTotal_; }
    // What the measured rows leave of the system total; only with CPU and memory readings.
    std::optional<double> otherWatts() const { return other_; }
    // What the bar's full width stands for: the system total, else the measured watts.
    double barTotalWatts() const { return systemTotal_.value_or(measured_); }
    // Only when the bar total is above 0.
    bool showsBar() const;

    const std::vector<Component>& components() const { return components_; }
    // The segments of a bar `width` points wide, in list order; they may reach past its right
    // edge, where the bar's rounded clip cuts them.
    std::vector<Segment> barSegments(double width) const;

    // The component rows, in list order: compact watts with two decimals.
    std::vector<Row> componentRows() const;
    // "System Total", "Average", "Session", "Lifetime".
    std::vector<Row> summaryRows() const;
    // "DC In" and the battery row, each when its rail is read (the battery row never on a Mac
    // without a battery); empty (and no divider) otherwise.
    std::vector<Row> flowRows() const;

  private:
    ComponentPowerInputs inputs_;
    double measured_ = 0;
    std::optional<double> systemTotal_;
    std::optional<double> other_;
    std::vector<Component> components_;
};

}  // namespace pelmox
