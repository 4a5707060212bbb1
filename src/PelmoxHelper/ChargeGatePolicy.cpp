/*
 * Turns a limit, a battery reading, a band width and the adapter state into one of four charging
 * actions, without keeping state, and gives each action a printable name.
 */
#include "PelmoxHelper/ChargeGatePolicy.h"

#include <algorithm>

namespace pelmox {

ChargeGatePolicy::Action ChargeGatePolicy::action(std::int64_t target, std::optional<std::int64_t> capacity,
                                                  std::int64_t sailingBand, std::optional<bool> externalConnected) {
    if (target < 20 || target > 100) return Action::hold;
    if (target == 100) return Action::returnToSystem;
    if (externalConnected != true || !capacity) return Action::hold;
    // Capping the band at target - 1 keeps the resume threshold at 1 or higher: target 20 with
    // band 20 uses 19, so charging resumes only at 0 %.
    const std::int64_t band = std::min(std::clamp<std::int64_t>(sailingBand, 1, 20), target - 1);
    if (*capacity >= target) return Action::pause;
    if (*capacity < target - band) return Action::resume;
    return Action::hold;
}

std::string_view ChargeGatePolicy::name(Action action) {
    switch (action) {
        case Action::returnToSystem: return "returnToSystem";
        case Action::pause: return "pause";
        case Action::resume: return "resume";
        case Action::hold: return "hold";
    }
    return "hold";
}

}  // namespace pelmox
