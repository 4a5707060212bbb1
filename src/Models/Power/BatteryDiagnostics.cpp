/*
 * Derives verdicts, ratios and short texts from battery and charger figures that the structs
 * already hold, without changing them. Cell imbalance rests on one shared deviation test, applied
 * with a different tolerance to voltages and resistances. Pack age and high-charge share both
 * start from the operating hours and give no value when there are too few.
 */
#include "Models/Power/BatteryDiagnostics.h"

#include <cmath>
#include <numeric>

#include "Models/Devices/USBPDVendorLookup.h"
#include "Platform/Values/NumberText.h"
#include "Platform/Values/NumericConversion.h"

namespace pelmox {
namespace {

template <typename T>
bool deviatesFromMean(const std::vector<T>& values, double tolerance) {
    if (values.empty()) return false;
    const double mean =
        static_cast<double>(std::accumulate(values.begin(), values.end(), T{0})) /
        static_cast<double>(values.size());
    // The negated form also turns away a NaN mean, along with zero and negative ones, before it is
    // used as a divisor.
    if (!(mean > 0)) return false;
    for (const auto value : values) {
        // The deviation is relative to the mean: voltages 4.0, 4.0 and 3.4 average 3.8, and 0.4 /
        // 3.8 is about 0.105, above the 0.05 tolerance.
        if (std::abs(static_cast<double>(value) - mean) / mean > tolerance) return true;
    }
    return false;
}

constexpr double hoursPerYear = 8766;  // 365.25 days

}  // namespace

bool CellHealth::isImbalanced() const {
    return deviatesFromMean(voltages, 0.05) || deviatesFromMean(resistances, 0.2);
}

std::optional<std::string> LifetimeStats::packAgeDescription() const {
    if (totalOperatingHours < 1) return std::nullopt;
    const double years = static_cast<double>(totalOperatingHours) / hoursPerYear;
    if (years < 1) {
        // 4383 hours are 0.5 years, which gives 6 months.
        const auto months = clampedRoundedInteger<std::int64_t>(years * 12);
        return "≈" + std::to_string(months) + " mo";
    }
    return "≈" + formatFixed(years, 1) + " yr";
}

std::optional<double> LifetimeStats::highSocShare() const {
    if (totalOperatingHours < 1 || timeAtHighSocHours < 1) return std::nullopt;
    return static_cast<double>(timeAtHighSocHours) / static_cast<double>(totalOperatingHours);
}

std::string USBPDProfile::displayText() const {
    return formatFixed(static_cast<double>(maxVoltage_mV) / 1000, 0) + "V/" +
           formatFixed(static_cast<double>(maxCurrent_mA) / 1000, 1) + "A";
}

std::optional<std::string> AdapterInfo::vendorName() const {
    // Zero counts as no identifier, so it never reaches the vendor table and sourceLabel() falls
    // through to its last text.
    if (!chargerVendorID || *chargerVendorID == 0) return std::nullopt;
    return USBPDVendorLookup::name(*chargerVendorID);
}

std::string AdapterInfo::sourceLabel() const {
    if (isAppleSource) return "Apple";
    return vendorName().value_or("Third-Party");
}

std::optional<std::string> AdapterInfo::pdRevisionText(std::optional<std::int64_t> code) {
    if (!code) return std::nullopt;
    switch (*code) {
        case 1: return "PD 2.0";
        case 2: return "PD 3.0";
        case 3: return "PD 3.1";
        default: return std::nullopt;
    }
}

}  // namespace pelmox
