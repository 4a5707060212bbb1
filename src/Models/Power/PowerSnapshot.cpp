/*
 * Converts the raw integer readings of a snapshot into watts, percentages and degrees, computed
 * afresh on each call. Operands become double before any arithmetic, so products cannot overflow
 * an integer and quotients keep their fraction. A missing optional reading stays missing.
 */
#include "Models/Power/PowerSnapshot.h"

namespace pelmox {
namespace {

std::optional<double> thousandths(std::optional<std::int64_t> value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value) / 1000;
}

}  // namespace

double PowerSnapshot::rawWattage() const {
    // Millivolts times milliamperes are microwatts: 12000 mV at -1500 mA gives -18 W, the sign
    // coming from the current.
    return static_cast<double>(voltage_mV) * static_cast<double>(instantAmperage_mA) / 1'000'000;
}

double PowerSnapshot::batteryPercentage() const {
    if (maxCapacity_mAh <= 0) return 0;
    return static_cast<double>(currentCapacity_mAh) / static_cast<double>(maxCapacity_mAh) * 100;
}

double PowerSnapshot::batteryHealth() const {
    // Guards the division; 0 therefore also stands for an unknown design capacity.
    if (designCapacity_mAh <= 0) return 0;
    return static_cast<double>(nominalCapacity_mAh) / static_cast<double>(designCapacity_mAh) * 100;
}

double PowerSnapshot::temperature_C() const { return static_cast<double>(temperature_cC) / 100; }

std::optional<double> PowerSnapshot::systemPowerIn_W() const { return thousandths(systemPowerIn_mW); }

std::optional<double> PowerSnapshot::systemLoad_W() const { return thousandths(systemLoad_mW); }

std::optional<double> PowerSnapshot::wallPowerEstimate_W() const {
    return thousandths(wallPowerEstimate_mW);
}

std::optional<double> PowerSnapshot::adapterActualWatts() const {
    // Both readings are needed for a product.
    if (!adapterCurrent_mA || !adapterVoltage_mV) return std::nullopt;
    return static_cast<double>(*adapterCurrent_mA) * static_cast<double>(*adapterVoltage_mV) /
           1'000'000;
}

}  // namespace pelmox
