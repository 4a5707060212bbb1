#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Models/History/HistoricalValueQuality.h"
#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// One stored power reading. Power in W (battery power positive while charging), percent 0-100,
// °C, seconds. No equality, no identity.
struct PowerSample {
    PowerSample() = default;

    // Field-wise in declaration order: the first fifteen are always given, the rest may be left
    // at their defaults.
    PowerSample(WallTime timestamp, double wattage, double batteryPct, std::optional<double> ecpuW,
                std::optional<double> pcpuW, std::optional<double> gpuW, std::optional<double> aneW,
                std::optional<double> dramW, std::optional<double> systemLoadW,
                std::optional<double> powerInW, std::optional<double> wallPowerW,
                std::int64_t thermalState, bool isCharging, bool externalConnected,
                std::optional<double> temperatureC,
                std::optional<double> observedDurationS = std::nullopt,
                HistoricalValueQuality componentQuality = HistoricalValueQuality::unavailable,
                HistoricalValueQuality systemPowerQuality = HistoricalValueQuality::unavailable,
                HistoricalValueQuality wallEstimateQuality = HistoricalValueQuality::unavailable,
                std::optional<std::string> componentRejectionReason = std::nullopt,
                std::optional<double> systemTotalW = std::nullopt,
                std::optional<double> batteryRailW = std::nullopt,
                std::optional<double> dcInW = std::nullopt,
                std::optional<double> thunderboltLeftW = std::nullopt,
                std::optional<double> thunderboltRightW = std::nullopt,
                std::optional<double> pdBrightnessW = std::nullopt, bool precededByGap = false)
        : timestamp(timestamp),
          wattage(wattage),
          batteryPct(batteryPct),
          ecpuW(ecpuW),
          pcpuW(pcpuW),
          gpuW(gpuW),
          aneW(aneW),
          dramW(dramW),
          systemLoadW(systemLoadW),
          powerInW(powerInW),
          wallPowerW(wallPowerW),
          thermalState(thermalState),
          isCharging(isCharging),
          externalConnected(externalConnected),
          temperatureC(temperatureC),
          observedDurationS(observedDurationS),
          componentQuality(componentQuality),
          systemPowerQuality(systemPowerQuality),
          wallEstimateQuality(wallEstimateQuality),
          componentRejectionReason(std::move(componentRejectionReason)),
          systemTotalW(systemTotalW),
          batteryRailW(batteryRailW),
          dcInW(dcInW),
          thunderboltLeftW(thunderboltLeftW),
          thunderboltRightW(thunderboltRightW),
          pdBrightnessW(pdBrightnessW),
          precededByGap(precededByGap) {}

    WallTime timestamp;
    double wattage = 0;
    double batteryPct = 0;
    std::optional<double> ecpuW;
    std::optional<double> pcpuW;
    std::optional<double> gpuW;
    std::optional<double> aneW;
    std::optional<double> dramW;
    std::optional<double> systemLoadW;
    std::optional<double> powerInW;
    std::optional<double> wallPowerW;
    std::int64_t thermalState = 0;  // 0 nominal, 1 fair, 2 serious, 3 critical
    bool isCharging = false;
    bool externalConnected = false;
    std::optional<double> temperatureC;  // absent when the reading gave no positive temperature
    // Seconds since the previously stored reading when that lies in (0, 300] s.
    std::optional<double> observedDurationS;
    HistoricalValueQuality componentQuality = HistoricalValueQuality::unavailable;
    HistoricalValueQuality systemPowerQuality = HistoricalValueQuality::unavailable;
    HistoricalValueQuality wallEstimateQuality = HistoricalValueQuality::unavailable;
    std::optional<std::string> componentRejectionReason;
    std::optional<double> systemTotalW;
    std::optional<double> batteryRailW;
    std::optional<double> dcInW;
    std::optional<double> thunderboltLeftW;
    std::optional<double> thunderboltRightW;
    std::optional<double> pdBrightnessW;
    // In memory only, never stored: more than 300 s lie between this sample and the previous
    // one of its series (also when samples in between were dropped by downsampling).
    bool precededByGap = false;
};

}  // namespace pelmox
