#pragma once

#include <optional>
#include <vector>

#include "Models/History/PowerSample.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"

namespace pelmox::test {

// A power flow sample `seconds` after 2026-01-01 00:00 UTC: the battery's net `wattage` and the
// power coming in, if measured.
PowerSample flowSample(double seconds, double wattage, std::optional<double> powerInW = std::nullopt,
                       bool precededByGap = false);

// One sample a minute for each net value, all with the same power in.
std::vector<PowerSample> flowSamples(const std::vector<double>& net,
                                     std::optional<double> powerInW = std::nullopt);

PowerFlowChartInputs flowInputs(const std::vector<PowerSample>& samples);

PowerFlowChartModel flowModelOf(const std::vector<PowerSample>& samples,
                                PowerFlowChartModel::Settings settings = {});

}  // namespace pelmox::test
