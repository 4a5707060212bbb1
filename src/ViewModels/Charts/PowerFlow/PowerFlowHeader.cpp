/*
 * Builds the chart's top row from the last readings in the model's memoised series and from the
 * bus readings of its inputs. Net, power in and load come first in that order, and the bus cell is
 * appended only when a voltage or a current is known. Nothing is cached here.
 */
#include "ViewModels/Charts/PowerFlow/PowerFlowHeader.h"

#include <cmath>

#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Charts/ChartScale.h"

namespace pelmox {
namespace {

constexpr const char* kFlowDash = "\u2014";

// The colour follows the model's hold band while the text is rounded, so 1.6 W reads "+2 W" in the
// holding colour.
PowerFlowHeader::Cell flowNetCell(const PowerFlowChartModel& model) {
    const auto& net = model.derived().net;
    return {"NET", net.empty() ? kFlowDash : PowerFlowHeader::formatValue(net.back(), true),
            model.netColor(), 1, std::nullopt, std::nullopt};
}

PowerFlowHeader::Cell flowWattCell(const char* caption, double watts, const Color& color) {
    return {caption, ChartScale::wholeNumber(watts), color, 1, "W", std::nullopt};
}

// The voltage alone fills the value: with only a current known, the dash stays at 0.4 opacity.
PowerFlowHeader::Cell flowBusCell(const PowerFlowChartInputs& inputs) {
    PowerFlowHeader::Cell cell{"BUS", kFlowDash, SystemColors::primary(), 0.4, std::nullopt, std::nullopt};
    if (inputs.systemVoltageMv) {
        // Dividing by 1000.0 keeps the fraction: 20100 mV becomes 20.1.
        cell.value = formatFixed(*inputs.systemVoltageMv / 1000.0, 1);
        cell.valueOpacity = 0.88;
        cell.unit = "V";
    }
    if (!inputs.compact && inputs.systemCurrentMa) {
        cell.detail = std::to_string(*inputs.systemCurrentMa) + " mA";
    }
    return cell;
}

}  // namespace

std::string PowerFlowHeader::formatValue(double watts, bool signedValue) {
    const auto rounded = roundedInteger<long long>(watts);
    if (!rounded) return kFlowDash;
    // The sign is chosen after rounding; a minus comes from the number's own text.
    return (signedValue && *rounded >= 0 ? "+" : "") + std::to_string(*rounded) + " W";
}

PowerFlowHeader PowerFlowHeader::of(const PowerFlowChartModel& model) {
    const auto& flow = model.derived();
    double powerIn = 0;  // the last reading there is
    // Searches backwards past absent readings, so 12 W followed by an absent one still shows 12.
    // Load takes its last sample as it is, with absent counting as 0.
    for (auto it = flow.powerIn.rbegin(); it != flow.powerIn.rend(); ++it) {
        if (*it) {
            powerIn = **it;
            break;
        }
    }
    const double load = flow.load.empty() ? 0 : std::abs(flow.load.back().value_or(0.0));
    PowerFlowHeader header;
    header.cells = {flowNetCell(model), flowWattCell("POWER IN", powerIn, ThemeColors::blue()),
                    flowWattCell("LOAD", load, ThemeColors::orange())};
    const auto& inputs = model.inputs();
    if (inputs.systemCurrentMa || inputs.systemVoltageMv) header.cells.push_back(flowBusCell(inputs));
    return header;
}

}  // namespace pelmox
