#pragma once

#include <optional>

namespace pelmox {

// One sample of per-component power of the system on chip, in watts.
struct ComponentPower {
    double ecpuWatts = 0;
    double pcpuWatts = 0;
    double gpuWatts = 0;
    double aneWatts = 0;
    double dramWatts = 0;
    // False when the CPU and DRAM counters did not advance for this sample; GPU and neural-engine
    // figures are still valid then.
    bool cpuAndMemoryAvailable = true;

    static const ComponentPower zero;

    // ecpu + pcpu + gpu + ane + dram, in that order, whatever the flag says.
    double totalWatts() const;
    std::optional<double> measuredECPUWatts() const;
    std::optional<double> measuredPCPUWatts() const;
    std::optional<double> measuredDRAMWatts() const;
    // ecpu + pcpu; the CPU package power handed to the process sampler.
    std::optional<double> measuredCPUWatts() const;
    std::optional<double> measuredTotalWatts() const;

    bool operator==(const ComponentPower&) const = default;
};

// Watts of the measured power rails; absent when the rail does not exist or could not be read.
struct SystemPowerRails {
    std::optional<double> systemTotalWatts;       // "PSTR"
    std::optional<double> batteryWatts;           // "PPBR", a magnitude
    std::optional<double> dcInWatts;              // "PDTR"
    std::optional<double> thunderboltLeftWatts;   // "PU1R"
    std::optional<double> thunderboltRightWatts;  // "PU2R"
    std::optional<double> pdBrightnessWatts;      // "PDBR"

    // The consumers the component figures leave out: left + right bus + backlight, absent as 0.
    double breakoutConsumerWatts() const;
    bool isEmpty() const;

    bool operator==(const SystemPowerRails&) const = default;
};

}  // namespace pelmox
