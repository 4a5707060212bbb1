#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/Logging/Logger.h"

namespace pelmox {

// The application's launch as a list of named steps run strictly in order. Each step is logged
// at debug level ("launch step: <name>") just before it runs, so the log of a run shows how far
// launch got and in which order. A gate step may end the launch; the steps after it do not run.
// Main thread only.
class LaunchSequence {
public:
    enum class Next { proceed, stop };

    explicit LaunchSequence(Logger log) : log_(std::move(log)) {}

    void add(std::string name, std::function<void()> step);
    void addGate(std::string name, std::function<Next()> step);

    // Runs the steps added so far; false when a gate stopped the launch.
    bool run();

    std::vector<std::string> names() const;

private:
    struct Step {
        std::string name;
        std::function<Next()> run;
    };

    Logger log_;
    std::vector<Step> steps_;
};

}  // namespace pelmox
