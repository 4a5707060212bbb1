#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Charts/PowerFlow/PowerFlowChartModel.h"

namespace pelmox {

// The cells of the power flow chart's top row: the battery's net power, the power coming in, the
// load and, when the host knows either bus reading, the system's input bus. Texts that are not a
// finite number read "—".
struct PowerFlowHeader {
    struct Cell {
        std::string caption;  // "NET", "POWER IN", "LOAD", "BUS"
        std::string value;    // in the value font
        Color valueColor;
        double valueOpacity = 1;
        std::optional<std::string> unit;    // "W" or "V", after the value on its baseline
        std::optional<std::string> detail;  // the bus current, on a line of its own
        bool operator==(const Cell&) const = default;
    };

    std::vector<Cell> cells;

    static PowerFlowHeader of(const PowerFlowChartModel& model);
    bool operator==(const PowerFlowHeader&) const = default;

    // The watts rounded half away from zero and " W"; a "+" before 0 and more when `signed`.
    // 12.4 signed gives "+12 W", −0.3 signed "+0 W", −5.5 "-6 W".
    static std::string formatValue(double watts, bool signedValue);
};

}  // namespace pelmox
