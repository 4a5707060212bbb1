#pragma once

#include <optional>
#include <string>

#include "Models/UUID.h"

namespace pelmox {

// One busy process of one scan of the top-process sampler.
struct TopProcess {
    UUID id = UUID::random();  // fresh for every row of every scan
    std::string name;          // display name: a last path component
    double cpuUsage = 0;       // % of one core since the previous scan; may exceed 100
    // Share of the CPU package power; absent without a package reading or a positive total.
    std::optional<double> estimatedWatts;
};

// One AI agent of one scan: the sum over the processes attributed to it.
struct AIAgentUsage {
    std::string agentId;
    double cpuPercent = 0;
    std::optional<double> estimatedWatts;  // absent as for TopProcess
    int processCount = 0;

    bool operator==(const AIAgentUsage&) const = default;
};

}  // namespace pelmox
