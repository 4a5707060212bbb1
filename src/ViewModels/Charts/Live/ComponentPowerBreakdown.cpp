/*
 * Breaks the machine's power into components for a bar and three groups of rows. The constructor
 * does the arithmetic once: it sums the measured watts, picks a system total no lower than that
 * sum, derives the remainder and lists the components in display order. The other methods only
 * scale or format those results, so the bar and the rows agree, and a new reading needs a new
 * object.
 */
#include "ViewModels/Charts/Live/ComponentPowerBreakdown.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Models/CachedFormatters.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox {
namespace {

constexpr const char* cpuTip =
    "Processor cores (efficiency + performance). Efficiency cores handle light background work; "
    "performance cores run demanding tasks like compilation and video export.";
constexpr const char* gpuTip =
    "Graphics processor — screen rendering, video decode/encode, compute shaders, and Metal "
    "workloads.";
constexpr const char* aneTip =
    "Apple Neural Engine (ANE) — dedicated accelerator for on-device machine learning: Siri, "
    "Live Text, photo search, and Core ML models.";
constexpr const char* ramTip =
    "DRAM — temporary memory actively in use by apps and the kernel. Power scales with "
    "bandwidth, not capacity.";
constexpr const char* leftTip =
    "Power delivered to devices on the left-side Thunderbolt/USB-C bus, from the SMC's PU1R "
    "rail. Reads 0 W when nothing is connected.";
constexpr const char* rightTip =
    "Power delivered to devices on the right-side Thunderbolt/USB-C bus, from the SMC's PU2R "
    "rail. Reads 0 W when nothing is connected.";
constexpr const char* backlightTip =
    "Display backlight power (Power Delivery Brightness), from the SMC's PDBR rail. Scales with "
    "screen brightness.";
constexpr const char* otherTip =
    "Everything still outside the measured rails — SSD, Wi-Fi/Bluetooth, and board + regulator "
    "losses. Computed as System Total minus the SoC rails and the broken-out "
    "Thunderbolt/backlight rails above.";

constexpr const char* totalTip =
    "Whole-machine power draw right now — the component rows above (including Other) added up. "
    "Same figure as the hero \"SYSTEM\" readout.";
constexpr const char* averageTip =
    "Rolling 60-sample mean of System Total (whole-machine consumption). Smooths the very-recent "
    "signal so you can see sustained draw without the tick-by-tick jitter.";
constexpr const char* sessionTip =
    "Watt-hours the whole machine has drawn since Pelmox launched. Trapezoidal integration over "
    "live consumption samples — resets on relaunch.";
constexpr const char* lifetimeTip =
    "Watt-hours the whole machine has drawn across every sample Pelmox has ever persisted. "
    "Integrated from the `power_samples` history table; updates when the dashboard opens.";
constexpr const char* dcInTip =
    "Power the adapter is delivering to the logic board right now (SMC PDTR rail). Runs above "
    "System Total by the board's voltage-regulation losses, plus any power going into the "
    "battery.";
constexpr const char* batteryTip =
    "Power flowing to or from the battery (SMC PPBR rail). Positive into the pack while "
    "charging, out of it while running on battery.";

// Marks a value that is absent, as distinct from a measured 0 W.
constexpr const char* missingValue = "—";

std::string compactWatts(double watts) { return CachedFormatters::wattageCompact(watts, 2, false); }

// The larger of the two; a reading that is not a number gives way to the other.
double larger(double reading, double measured) {
    // The NaN test is needed because any comparison with NaN is false, which would let the bad
    // reading through. A reading of 9.5 against 10 measured gives 10.
    return std::isnan(reading) || reading < measured ? measured : reading;
}

// A rail row shows only above its threshold; a missing rail or rail set shows none.
std::optional<double> railAbove(const std::optional<SystemPowerRails>& rails,
                                std::optional<double> SystemPowerRails::*rail, double threshold) {
    // The member pointer lets one function serve each rail; both the rail set and the single rail
    // may be absent.
    if (!rails || !((*rails).*rail)) return std::nullopt;
    const double watts = *((*rails).*rail);
    // Written as a negated comparison so that NaN is hidden too. A value equal to the threshold
    // does not show.
    if (!(watts > threshold)) return std::nullopt;
    return watts;
}

}  // namespace

// The values are matched by position, so their order must follow the struct's fields. Several
// neighbours are plain or optional doubles, and swapping two of them could still compile.
ComponentPowerInputs componentPowerInputs(const DisplayState& state, std::optional<bool> batteryIsCharging) {
    return {state.componentPower,   state.componentPowerAvg_W, state.systemConsumption_W,
            state.sessionEnergy_Wh, state.lifetimeEnergy_Wh,   state.systemPowerRails,
            batteryIsCharging,      state.phase != PowerPhase::noBattery};
}

ComponentPowerBreakdown::ComponentPowerBreakdown(ComponentPowerInputs inputs)
    : inputs_(std::move(inputs)) {
    // Without a reading the sums run on zero watts, while `inputs_` keeps the empty optional that
    // the waiting message depends on. Read the member here, since the parameter has been moved
    // from.
    const ComponentPower power = inputs_.componentPower.value_or(ComponentPower::zero);
    const auto& rails = inputs_.systemPowerRails;
    const double cpu = power.ecpuWatts + power.pcpuWatts;
    // The SoC sum counts the processor and memory whatever the reading says of them.
    const double soc = cpu + power.gpuWatts + power.aneWatts + power.dramWatts;
    // The broken-out rails join the measured sum so that their power is not counted again in the
    // remainder.
    measured_ = soc + (rails ? rails->breakoutConsumerWatts() : 0);
    // The rails' own total takes precedence over the reading's consumption. With neither, the
    // total stays empty and the bar falls back to the measured sum.
    if (rails && rails->systemTotalWatts) {
        systemTotal_ = larger(*rails->systemTotalWatts, measured_);
    } else if (inputs_.systemConsumption_W) {
        systemTotal_ = larger(*inputs_.systemConsumption_W, measured_);
    }
    const bool measuredCpu = power.cpuAndMemoryAvailable;
    // A total of 20 W with 14.5 W measured leaves 5.5 W. Without CPU and memory readings the
    // remainder would silently contain their power, so none is given.
    if (systemTotal_ && measuredCpu) other_ = std::max(0.0, *systemTotal_ - measured_);

    // The order of these additions is the order of both the rows and the bar segments. GPU and
    // Neural Engine are listed even at 0 W; CPU and RAM need their readings.
    if (measuredCpu) components_.push_back({"CPU", cpu, ThemeColors::blue(), cpuTip});
    components_.push_back({"GPU", power.gpuWatts, ThemeColors::purple(), gpuTip});
    components_.push_back({"Neural Engine", power.aneWatts, ThemeColors::silver(), aneTip});
    if (measuredCpu) components_.push_back({"RAM", power.dramWatts, ThemeColors::rust(), ramTip});
    if (auto w = railAbove(rails, &SystemPowerRails::thunderboltLeftWatts, 0.05)) {
        components_.push_back({"Thunderbolt L", *w, ThemeColors::teal(), leftTip});
    }
    if (auto w = railAbove(rails, &SystemPowerRails::thunderboltRightWatts, 0.05)) {
        components_.push_back({"Thunderbolt R", *w, ThemeColors::teal(), rightTip});
    }
    if (auto w = railAbove(rails, &SystemPowerRails::pdBrightnessWatts, 0.01)) {
        components_.push_back({"Display Backlight", *w, ThemeColors::gold(), backlightTip});
    }
    // Tests for a value, not for a non-zero one, so a remainder of 0 W still gets its row.
    if (other_) components_.push_back({"Other", *other_, ThemeColors::beige(), otherTip});
}

bool ComponentPowerBreakdown::showsBar() const { return barTotalWatts() > 0; }

// Lays the segments from left to right. On a 200-point bar for 20 W, 10 W takes 100 points from 0;
// 0.1 W would take 1 point, is raised to 2 and starts at 101; the next starts at 104.
std::vector<ComponentPowerBreakdown::Segment> ComponentPowerBreakdown::barSegments(double width) const {
    std::vector<Segment> segments;
    const double total = barTotalWatts();
    // The negated comparisons turn away NaN as well as zero and negative values, so the division
    // below has a positive divisor.
    if (!(total > 0) || !(width > 0)) return segments;
    double x = 0;
    for (const auto& component : components_) {
        // Skipped before the minimum width applies, or a component at 0 W would still show as a
        // sliver.
        if (!(component.watts > 0)) continue;
        // An infinite reading over an infinite total gives NaN, which the finite test below also
        // catches.
        double share = component.watts * width / total;
        // An infinite share still ends at the bar's edge.
        if (!std::isfinite(share)) share = width;
        // Neither the widening nor the spacing is taken back from other segments, so the sum can
        // exceed the bar's width.
        const double segmentWidth = std::max(minimumSegmentWidth, share);
        segments.push_back({x, segmentWidth, component.color});
        x += segmentWidth + segmentSpacing;
    }
    return segments;
}

// Components at 0 W keep their row here, although the bar leaves them out.
std::vector<ComponentPowerBreakdown::Row> ComponentPowerBreakdown::componentRows() const {
    std::vector<Row> rows;
    for (const auto& component : components_) {
        rows.push_back({component.label, compactWatts(component.watts), component.tip});
    }
    return rows;
}

std::vector<ComponentPowerBreakdown::Row> ComponentPowerBreakdown::summaryRows() const {
    const bool measuredCpu = inputs_.componentPower && inputs_.componentPower->cpuAndMemoryAvailable;
    std::string total = missingValue;
    if (systemTotal_) {
        total = compactWatts(*systemTotal_);
    } else if (measuredCpu) {
        // The measured sum stands for the total only when CPU and memory were read; otherwise it
        // would present a partial sum as the whole machine.
        total = compactWatts(measured_);
    }
    // Absence reads differently by row: a dash for the average, a loading text for the lifetime
    // energy. The session energy is not optional, so it starts from a real 0.
    return {
        {"System Total", total, totalTip},
        {"Average", inputs_.averageWatts ? compactWatts(*inputs_.averageWatts) : missingValue, averageTip},
        {"Session", CachedFormatters::energy(inputs_.sessionEnergy_Wh), sessionTip},
        {"Lifetime",
         inputs_.lifetimeEnergy_Wh ? CachedFormatters::energy(*inputs_.lifetimeEnergy_Wh) : "Loading…",
         lifetimeTip},
    };
}

std::vector<ComponentPowerBreakdown::Row> ComponentPowerBreakdown::flowRows() const {
    std::vector<Row> rows;
    const auto& rails = inputs_.systemPowerRails;
    if (!rails) return rows;
    if (rails->dcInWatts) rows.push_back({"DC In", compactWatts(*rails->dcInWatts), dcInTip});
    // The rail alone is not enough: a battery value on a machine without a battery gets no row.
    if (rails->batteryWatts && inputs_.batteryInstalled) {
        std::string label = "Battery";
        // The wording comes from the charge flag, not from the rail's sign, and an unknown flag
        // leaves the plain label.
        if (inputs_.batteryIsCharging) label = *inputs_.batteryIsCharging ? "Battery (charging)" : "Battery (draining)";
        // Signed as the rail reads it: a negative value keeps its minus sign.
        rows.push_back({std::move(label), compactWatts(*rails->batteryWatts), batteryTip});
    }
    return rows;
}

}  // namespace pelmox
