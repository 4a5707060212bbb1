#pragma once

#include <optional>
#include <string>

#include "Models/Power/ComponentPower.h"
#include "Models/Power/PowerPhase.h"
#include "Platform/Values/Color.h"

namespace pelmox {

// What the host hands the live power-flow diagram.
struct PowerFlowInputs {
    std::optional<double> inputPower{};       // W drawn from the adapter; none when not known
    std::optional<double> inputRatedPower{};  // the adapter's rating, W: stands in for inputPower
    std::optional<double> systemLoad{};       // W the machine consumes
    std::optional<ComponentPower> componentPower{};  // the load when systemLoad is absent
    double batteryWattage = 0;  // W, positive while the battery charges
    PowerPhase phase = PowerPhase::draining;

    bool operator==(const PowerFlowInputs&) const = default;
};

// What the live power-flow diagram says about one reading: whether the adapter counts as
// present and what it delivers, the system's load, the battery's status and the link between
// the system and the battery, their colours and the spoken summary. Where everything goes on
// the canvas is PowerFlowScene's. A value type, derived afresh from its inputs.
class PowerFlowDiagram {
  public:
    // How a box is painted: glowing with a swelling outline, glowing with a steady one, or faint.
    enum class BoxStyle { breathing, steady, muted };
    // Which way power runs along a link, or a dashed link that carries nothing.
    enum class Flow { toSystem, toBattery, none };

    struct BatteryStatus {
        std::string text;  // under the "Battery" title
        BoxStyle style;
        bool operator==(const BatteryStatus&) const = default;
    };

    struct BatteryLink {
        std::string label;
        Color labelColor;  // opacity included
        Flow flow;
        Color color;  // of the strokes and the pulse, opacity included
        bool operator==(const BatteryLink&) const = default;
    };

    static constexpr double baseViewHeight = 90;
    static constexpr double horizontalPadding = 4;  // around the canvas, left and right

    // (1 + m) / 2 for the text-scale multiplier m: boxes follow the text scale by half.
    static double sizeScale(double textMultiplier);

    // `textMultiplier`: the multiplier of the settings' text scale.
    PowerFlowDiagram(PowerFlowInputs inputs, double textMultiplier);

    const PowerFlowInputs& inputs() const { return inputs_; }
    double textMultiplier() const { return textMultiplier_; }
    double sizeScale() const { return sizeScale(textMultiplier_); }
    // The canvas's height: the base height × sizeScale.
    double viewHeight() const { return baseViewHeight * sizeScale(); }

    // Present when a power or rating is known and the battery is not draining.
    bool adapterPresent() const;
    // False on a Mac without a battery: it shows no Battery box, no battery link and says
    // nothing of a battery.
    bool hasBattery() const { return inputs_.phase != PowerPhase::noBattery; }
    // The power drawn, else the rating; none when the adapter is absent.
    std::optional<double> adapterWatts() const;
    // The load as reported: systemLoad, else the component reading's measured total.
    std::optional<double> reportedLoad() const;
    // What the System box shows: the reported load, else the battery's magnitude.
    double load() const;

    const Color& adapterColor() const;
    const Color& systemColor() const;
    const Color& batteryColor() const;

    std::string adapterValueText() const;  // "--" when absent
    std::string adapterLinkLabel() const;  // the value signed ("+60W"); empty when absent
    std::string systemValueText() const;
    BatteryStatus batteryStatus() const;
    BatteryLink batteryLink() const;

    // "Adapter 60 watts in, system load 15 watts, battery charging at 46 watts."; without a
    // battery its part is left out.
    std::string accessibilitySummary() const;

  private:
    PowerFlowInputs inputs_;
    double textMultiplier_;
};

}  // namespace pelmox
