/*
 * Plain steps and gates are kept in one list of the same shape, so run() needs a single loop and a
 * single test for stopping.
 */
#include "App/LaunchSequence.h"

#include <utility>

namespace pelmox {

void LaunchSequence::add(std::string name, std::function<void()> step) {
    // The wrapper reports proceed for a step that returns nothing, so a plain step can end the run
    // only by throwing.
    steps_.push_back({std::move(name), [step = std::move(step)] {
                          step();
                          return Next::proceed;
                      }});
}

void LaunchSequence::addGate(std::string name, std::function<Next()> step) {
    steps_.push_back({std::move(name), std::move(step)});
}

bool LaunchSequence::run() {
    // A step must not add further steps while this loop runs, since push_back may invalidate its
    // iterators.
    for (const Step& step : steps_) {
        log_.debug("launch step: {}", step.name);
        if (step.run() == Next::stop) {
            log_.info("launch ended at step {}", step.name);
            return false;
        }
    }
    return true;
}

std::vector<std::string> LaunchSequence::names() const {
    std::vector<std::string> names;
    names.reserve(steps_.size());
    for (const Step& step : steps_) names.push_back(step.name);
    return names;
}

}  // namespace pelmox
